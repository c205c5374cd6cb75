// The loose-file side of the resource store over a game-data folder laid out by the input
// (folder_input.h): a store that opens reads each name to the bytes of the one file whose key it
// is, or to nothing, and never reaches through a link or above the folder.

#include "content/resource_store.h"
#include "fuzz/folder_input.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzfolder::Tree tree = kavel::fuzzfolder::makeTree("store", data, size);
    std::map<std::string, std::vector<uint8_t>> expected;
    std::vector<std::string> names;
    for (const std::filesystem::path& path : tree.made) {
        const std::string relative = path.lexically_relative(tree.root).string();
        std::string backslashed = relative;
        for (char& c : backslashed) {
            c = c == '/' ? '\\' : c;
        }
        names.insert(names.end(), {relative, backslashed, "..\\" + backslashed, "..\\..\\" + backslashed,
                                   backslashed + "\\keep", "/" + relative});
        std::error_code ec;
        const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
        if (ec) {
            kavel::fuzzfolder::setupFailed("cannot query", path, ec);
        }
        if (type != std::filesystem::file_type::regular) {
            continue;
        }
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            kavel::fuzzfolder::setupFailed("cannot read", path, std::error_code(errno, std::generic_category()));
        }
        expected[kavel::canonicalResourceName(relative)] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    kavel::ResourceStore store;
    if (!store.open(tree.root.string())) {
        if (store.error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    for (const auto& [key, path] : store.looseFiles) {
        if (path.rfind(tree.root.string() + "/", 0) != 0) {
            __builtin_trap();
        }
    }
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes;
        if (!store.read(name, bytes)) {
            if (!bytes.empty()) {
                __builtin_trap();
            }
            continue;
        }
        const auto found = expected.find(kavel::canonicalResourceName(name));
        if (found == expected.end() || found->second != bytes) {
            __builtin_trap();
        }
    }
    return 0;
}
