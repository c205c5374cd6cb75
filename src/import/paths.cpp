/*
 * Works out the way from one path to another from their text alone. Two paths with a long drive
 * prefix lose it first, then the leading elements they share are skipped, each folder left in the
 * base becomes "..", and the rest of the path is appended. Elements are compared as spelled, so
 * links are not followed.
 */
#include "import/paths.h"

#include <string>

namespace kavel {

namespace {

// A drive letter is an ASCII letter whatever locale the process runs in.
bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool hasLongDrivePrefix(const std::string& text) {
    return text.size() >= 6 && text.compare(0, 4, "\\\\?\\") == 0 && isDriveLetter(text[4]) && text[5] == ':';
}

std::string dropLongDrivePrefix(const std::string& text) {
    // Skips the 4 prefix characters, the letter and the colon, then the separators:
    // "\\?\C:\games\data" becomes the relative "games\data".
    size_t start = 6;
    while (start < text.size() && (text[start] == '\\' || text[start] == '/')) {
        ++start;
    }
    return text.substr(start);
}

} // namespace

std::filesystem::path lexicallyRelativePath(const std::filesystem::path& path, const std::filesystem::path& base) {
    std::filesystem::path a = path;
    std::filesystem::path b = base;
    const std::string pathText = path.string();
    const std::string baseText = base.string();
    if (hasLongDrivePrefix(pathText) && hasLongDrivePrefix(baseText)) {
        // Dropping two different drives would relate files that share nothing.
        if ((pathText[4] | 0x20) != (baseText[4] | 0x20)) {
            return {};
        }
        a = dropLongDrivePrefix(pathText);
        b = dropLongDrivePrefix(baseText);
    }
    if (a.root_name() != b.root_name() || a.is_absolute() != b.is_absolute() ||
        a.has_root_directory() != b.has_root_directory()) {
        return {};
    }
    auto ai = a.begin();
    auto bi = b.begin();
    while (ai != a.end() && bi != b.end() && *ai == *bi) {
        ++ai;
        ++bi;
    }
    // Counts the folders to climb. From base /a/b/c to /a/d, b and c remain, so back is 2 and the
    // result ../../d. Below zero the base climbs out through folders whose names are unknown.
    int back = 0;
    for (; bi != b.end(); ++bi) {
        if (*bi == "..") {
            --back;
        } else if (!bi->empty() && *bi != ".") {
            ++back;
        }
    }
    if (back < 0) {
        return {};
    }
    std::filesystem::path result;
    for (int i = 0; i < back; ++i) {
        result /= "..";
    }
    for (; ai != a.end(); ++ai) {
        result /= *ai;
    }
    // Equal paths give ".", since an empty result means failure.
    if (result.empty()) {
        return ".";
    }
    return result;
}

} // namespace kavel
