#include "content/property_readers.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kavel {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void lowerAsciiInPlace(std::string& text) {
    for (char& c : text) {
        c = lowerAscii(c);
    }
}

// Numbers in content files are written with "." whatever locale the process runs in.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// The first value of the last statement of the name, or null; read in place, as the world reads
// its settings every tick.
const std::string* propertyValue(const TextNodeList& list, std::string_view name) {
    const TextNode* node = findLastNode(list, name);
    if (node != nullptr && !node->values.empty()) {
        return &node->values.front();
    }
    return nullptr;
}

} // namespace

bool namesEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

const TextNode* findLastNode(const TextNodeList& list, std::string_view name) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (namesEqualIgnoringCase(it->name, name)) {
            return &*it;
        }
    }
    return nullptr;
}

std::string propertyValueOr(const TextNodeList& list, std::string_view name, std::string fallback) {
    // Only the last statement of the name counts, even when it carries no value.
    const std::string* found = propertyValue(list, name);
    if (found != nullptr) {
        return *found;
    }
    return fallback;
}

bool readPropertyBool(const TextNodeList& list, std::string_view name, bool fallback) {
    const std::string* found = propertyValue(list, name);
    if (found == nullptr) {
        return fallback;
    }
    std::string_view value = *found;
    if (!value.empty() && value.back() == ';') {
        value.remove_suffix(1);
    }
    for (const char* word : {"true", "yes", "1"}) {
        if (namesEqualIgnoringCase(value, word)) {
            return true;
        }
    }
    for (const char* word : {"false", "no", "0"}) {
        if (namesEqualIgnoringCase(value, word)) {
            return false;
        }
    }
    return fallback;
}

float readPropertyFloat(const TextNodeList& list, std::string_view name, float fallback) {
    const std::string* found = propertyValue(list, name);
    if (found == nullptr || found->empty()) {
        return fallback;
    }
    const std::string& value = *found;
    const char* begin = value.c_str();
    char* end = nullptr;
    const locale_t locale = cLocale();
    const float result = locale != static_cast<locale_t>(0) ? strtof_l(begin, &end, locale) : std::strtof(begin, &end);
    const size_t consumed = static_cast<size_t>(end - begin);
    if (consumed == 0) {
        return fallback;
    }
    // Measured against the string's size, so an embedded NUL does not pass for the end.
    const size_t rest = value.size() - consumed;
    if (rest > 1 || (rest == 1 && value[consumed] != ';')) {
        return fallback;
    }
    if (!std::isfinite(result)) {
        return fallback;
    }
    return result;
}

const TextNode* findTypeNode(const TextNodeList& list, std::string_view word) {
    for (const TextNode& node : list) {
        if (node.words.empty() || !namesEqualIgnoringCase(node.name, "type")) {
            continue;
        }
        const std::string& first = node.words.front();
        if (first.size() != word.size()) {
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < first.size(); ++i) {
            if (lowerAscii(first[i]) != word[i]) {
                same = false;
                break;
            }
        }
        if (same) {
            return &node;
        }
    }
    return nullptr;
}

std::string readSubType(const TextNodeList& list, std::string_view path) {
    std::string value = propertyValueOr(list, "Sub-type", std::string());
    lowerAsciiInPlace(value);
    if (!value.empty()) {
        return value;
    }
    std::string folder(path);
    for (char& c : folder) {
        c = c == '\\' ? '/' : lowerAscii(c);
    }
    const size_t last = folder.rfind('/');
    if (last == std::string::npos || last == 0) {
        return std::string();
    }
    const size_t before = folder.rfind('/', last - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    return folder.substr(start, last - start);
}

const TextNodeList& textNodesOrEmpty(const SharedTextNodes& nodes) {
    static const TextNodeList empty;
    return nodes ? *nodes : empty;
}

TextNodeList::const_iterator propertyNodesEnd(const SharedTextNodes& nodes) {
    return textNodesOrEmpty(nodes).end();
}

TextNodeList& unshareTextNodes(SharedTextNodes& nodes) {
    if (nodes && nodes.use_count() == 1) {
        // use_count is a relaxed read: a copy released on another thread may still have reads in
        // flight. Taking and dropping a share is an acquire-release change of the count, which
        // orders this writer after every release of the list.
        { SharedTextNodes sync = nodes; }
        return *nodes;
    }
    nodes = nodes ? std::make_shared<TextNodeList>(*nodes) : std::make_shared<TextNodeList>();
    return *nodes;
}

} // namespace kavel
