/*
 * Checks level paths and level change targets as plain text, without touching the file system. The
 * characters are checked first, then each part between slashes, and the last part must carry the
 * extension.
 */
#include "content/level_path.h"

#include <algorithm>

namespace kavel {

bool isValidSavedLevelPath(std::string_view path) {
    if (path.empty() || path.size() > kLevelPathMaxBytes || path.front() == '/' ||
        path.find("//") != std::string_view::npos) {
        return false;
    }
    for (char ch : path) {
        if (ch == '\\' || ch == ':' || ch == '\0') {
            return false;
        }
    }
    size_t start = 0;
    std::string_view last;
    // Using <= gives a path that ends in a slash an empty last part, which then fails for want of
    // a dot.
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        last = path.substr(start, slash - start);
        if (last == "." || last == "..") {
            return false;
        }
        start = slash + 1;
    }
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    std::string_view extension = last.substr(dot);
    if (extension.size() != 4) {
        return false;
    }
    const auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
    return upper(extension[1]) == '3' && upper(extension[2]) == 'D' && upper(extension[3]) == 'G';
}

bool isValidTransitionTarget(std::string_view target) {
    // After a star, neither the length nor the characters are checked.
    return target.starts_with('*') || isValidSavedLevelPath(target);
}

} // namespace kavel
