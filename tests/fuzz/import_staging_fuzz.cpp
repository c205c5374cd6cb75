// fuzz-link: kavel_import
// The import's record lines and its recovery scan over an import root laid out by the input
// (folder_input.h): every file's record line is at most 64 bytes and one line; recovery removes
// only what interrupted imports leave (marked staging folders, temporary records holding their
// own fingerprint, intro leftovers in a published import) and never follows a link out of the
// root, so every other file of the root survives it.

#include "fuzz/folder_input.h"
#include "import/fingerprint.h"
#include "import/staging.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::file_type ownType(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && status.type() != fs::file_type::not_found) {
        kavel::fuzzfolder::setupFailed("cannot query", path, ec);
    }
    return status.type();
}

// The first line of at most the first 64 bytes, as the import writes and reads its text files.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(kavel::kMaxRecordBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text.substr(0, text.find('\n'));
}

uint64_t fileSize(const fs::path& path) {
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    if (ec) {
        kavel::fuzzfolder::setupFailed("cannot size", path, ec);
    }
    return size;
}

// A staging folder this program made: its marker is valid, or it is empty, or it holds only an
// empty marker. A folder of that name that anyone else made is left alone.
bool isOwnStaging(const kavel::fuzzfolder::Tree& tree, const fs::path& folder) {
    const fs::path marker = folder / kavel::kStagingMarkerName;
    const bool markerIsFile = ownType(marker) == fs::file_type::regular;
    if (markerIsFile && firstLine(marker) == kavel::kStagingMarkerText) {
        return true;
    }
    size_t entries = 0;
    for (const fs::path& path : tree.made) {
        entries += path.parent_path() == folder ? 1 : 0;
    }
    return entries == 0 || (entries == 1 && markerIsFile && fileSize(marker) == 0);
}

// A temporary record that is empty or holds the fingerprint its name carries.
bool isOwnRecord(const fs::path& file, const std::string& name) {
    if (fileSize(file) > kavel::kMaxTemporaryRecordSize) {
        return false;
    }
    if (fileSize(file) == 0) {
        return true;
    }
    const std::string prefix = name.rfind(".receipt-", 0) == 0 ? ".receipt-" : ".selected-";
    const std::string line = firstLine(file);
    return kavel::isFingerprintText(line) && name.rfind(prefix + line + "-", 0) == 0;
}

bool isIntroLeftover(const std::string& name) {
    const std::string prefix = ".intro-";
    return name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// What recovery may remove, decided on the tree before it runs.
std::set<fs::path> removable(const kavel::fuzzfolder::Tree& tree) {
    std::set<fs::path> result;
    for (const fs::path& path : tree.made) {
        const std::string name = path.filename().string();
        const fs::file_type type = ownType(path);
        if (path.parent_path() == tree.root) {
            if (type == fs::file_type::directory && kavel::isGeneratedTempName(name, ".import-") &&
                isOwnStaging(tree, path)) {
                result.insert(path);
                for (const fs::path& inside : tree.made) {
                    if (inside.parent_path() == path) {
                        result.insert(inside);
                    }
                }
            } else if (type == fs::file_type::regular &&
                       (kavel::isGeneratedTempName(name, ".receipt-") ||
                        kavel::isGeneratedTempName(name, ".selected-")) &&
                       isOwnRecord(path, name)) {
                result.insert(path);
            }
        } else if (type == fs::file_type::regular && isIntroLeftover(name) &&
                   kavel::isFingerprintText(path.parent_path().filename().string())) {
            result.insert(path);
        }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzfolder::Tree tree = kavel::fuzzfolder::makeTree("staging", data, size);
    for (const fs::path& path : tree.made) {
        std::string line = "untouched";
        if (kavel::readRecordLine(path, line) &&
            (line.size() > kavel::kMaxRecordBytes || line.find('\n') != std::string::npos)) {
            __builtin_trap();
        }
    }
    const std::set<fs::path> mayGo = removable(tree);
    try {
        kavel::recoverInterruptedImport(tree.root, {});
    } catch (const std::exception&) {
        // The import reports a failed scan as its error.
    }
    if (ownType(tree.outside / "keep") != fs::file_type::regular) {
        __builtin_trap();
    }
    for (const fs::path& path : tree.made) {
        if (ownType(path) == fs::file_type::not_found && mayGo.count(path) == 0) {
            __builtin_trap();
        }
    }
    return 0;
}
