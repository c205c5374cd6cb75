#pragma once

// A small folder tree described by fuzz input, made in a scratch folder for the targets that scan
// folders. Each entry: a kind byte, a name ended by a 0 byte, a length byte and that many content
// bytes. Kind % 4: 0 a file at the top, 1 a folder at the top, 2 a file in the last folder made
// (at the top when none), 3 a link to a folder outside the tree, in the same place. Names that
// are not one plain path component are skipped; the first of two equal names wins.

#include "fuzz/import_scratch.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace kavel::fuzzfolder {

inline constexpr size_t kMaxEntries = 32;
inline constexpr size_t kMaxNameBytes = 64;

struct Tree {
    std::filesystem::path root;    // the tree
    std::filesystem::path outside; // a folder beside it, holding "keep", that links point at
    std::vector<std::filesystem::path> made;
};

inline bool plainComponent(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos;
}

// A tree the input describes that cannot be made is a fault of this harness, never a finding of
// the target: stop loudly rather than check a tree other than the one recorded.
[[noreturn]] inline void setupFailed(const char* what, const std::filesystem::path& path, const std::error_code& ec) {
    std::fprintf(stderr, "folder_input: %s %s: %s\n", what, path.string().c_str(), ec.message().c_str());
    std::abort();
}

inline void makeFolder(const std::filesystem::path& path) {
    std::error_code ec;
    // false without an error when the folder was there already: the tree would not be fresh.
    if (!std::filesystem::create_directory(path, ec) || ec) {
        setupFailed("cannot create the folder", path, ec);
    }
}

inline void makeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        setupFailed("cannot write the file", path, std::error_code(errno, std::generic_category()));
    }
}

// Whether nothing is at path yet (a link to nowhere counts as something).
inline bool isFree(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        return true;
    }
    if (ec) {
        setupFailed("cannot query", path, ec);
    }
    return false;
}

inline Tree makeTree(const char* scratchName, const uint8_t* data, size_t size) {
    Tree tree;
    const std::filesystem::path base = fuzzimport::freshFolder(scratchName);
    tree.root = base / "root";
    tree.outside = base / "outside";
    makeFolder(tree.root);
    makeFolder(tree.outside);
    makeFile(tree.outside / "keep", reinterpret_cast<const uint8_t*>("keep"), 4);
    std::filesystem::path folder = tree.root;
    size_t at = 0;
    while (at < size && tree.made.size() < kMaxEntries) {
        const uint8_t kind = data[at++] % 4;
        std::string name;
        while (at < size && data[at] != 0) {
            name.push_back(static_cast<char>(data[at++]));
        }
        ++at;
        const size_t length = at < size ? data[at++] : 0;
        const size_t taken = at < size ? std::min(length, size - at) : 0;
        const uint8_t* content = data + at;
        at += taken;
        if (!plainComponent(name)) {
            continue;
        }
        const std::filesystem::path path = (kind == 1 ? tree.root : kind == 0 ? tree.root : folder) / name;
        if (!isFree(path)) {
            continue;
        }
        if (kind == 1) {
            makeFolder(path);
            folder = path;
        } else if (kind == 3) {
            std::error_code ec;
            std::filesystem::create_directory_symlink(tree.outside, path, ec);
            if (ec) {
                setupFailed("cannot link", path, ec);
            }
        } else {
            makeFile(path, content, taken);
        }
        tree.made.push_back(path);
    }
    return tree;
}

// One entry of the layout above.
inline void addEntry(std::vector<uint8_t>& bytes, uint8_t kind, const std::string& name, const std::string& content) {
    bytes.push_back(kind);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(content.size()));
    bytes.insert(bytes.end(), content.begin(), content.end());
}

} // namespace kavel::fuzzfolder
