/*
 * Matches words against lower-case keys and resolves a named block to its children, so lookups can
 * be chained without null checks.
 */
#include "world/content_readings/property_lookups.h"

#include <cctype>

namespace kavel {

bool equalsLowercase(std::string_view text, std::string_view lowerKey) {
    if (text.size() != lowerKey.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // A negative char is undefined input for tolower, so bytes above 127 need the cast.
        const int lowered = std::tolower(static_cast<unsigned char>(text[i]));
        if (lowered != static_cast<unsigned char>(lowerKey[i])) {
            return false;
        }
    }
    return true;
}

const TextNodeList& findBlockChildren(const TextNodeList& list, std::string_view name) {
    static const TextNodeList kEmpty;
    const TextNode* node = findLastNode(list, name);
    // A found node's children stay valid only while the caller's list does.
    return node != nullptr ? node->children : kEmpty;
}

} // namespace kavel
