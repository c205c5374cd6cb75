#pragma once

// Readers of settings in property lists: names match ignoring ASCII case, the last statement of
// a name wins, only top-level statements count.

#include "content/text_format.h"

#include <memory>
#include <string>
#include <vector>

namespace kavel {

// Shared, immutable once shared; a null pointer is an empty list.
using SharedTextNodes = std::shared_ptr<TextNodeList>;

bool namesEqualIgnoringCase(std::string_view a, std::string_view b);

const TextNode* findLastNode(const TextNodeList& list, std::string_view name);
std::string propertyValueOr(const TextNodeList& list, std::string_view name, std::string fallback);
bool readPropertyBool(const TextNodeList& list, std::string_view name, bool fallback);
float readPropertyFloat(const TextNodeList& list, std::string_view name, float fallback);
// word is lower case.
const TextNode* findTypeNode(const TextNodeList& list, std::string_view word);
std::string readSubType(const TextNodeList& list, std::string_view path);

const TextNodeList& textNodesOrEmpty(const SharedTextNodes& nodes);
TextNodeList::const_iterator propertyNodesEnd(const SharedTextNodes& nodes);
// Makes the holder the sole owner of its list (copying it when shared) and returns it.
TextNodeList& unshareTextNodes(SharedTextNodes& nodes);

} // namespace kavel
