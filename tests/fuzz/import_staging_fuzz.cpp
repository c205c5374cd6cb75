// fuzz-link: kavel_import
// The import's record lines and its recovery scan over an import root laid out by the input
// (folder_input.h): every file's record line is at most 64 bytes and one line; recovery removes
// only what interrupted imports leave (staging folders, temporary records, intro leftovers in a
// published import) and never follows a link out of the root.

#include "fuzz/folder_input.h"
#include "import/fingerprint.h"
#include "import/staging.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// Whether recovery may remove the entry: a generated name of a staging folder or a temporary
// record at the top, or an intro leftover inside a published import.
bool removable(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::string name = path.filename().string();
    if (path.parent_path() == root) {
        return kavel::isGeneratedTempName(name, ".import-") || kavel::isGeneratedTempName(name, ".receipt-") ||
               kavel::isGeneratedTempName(name, ".selected-");
    }
    const std::string folder = path.parent_path().filename().string();
    return kavel::isGeneratedTempName(folder, ".import-") ||
           (kavel::isFingerprintText(folder) && name.rfind(".intro-", 0) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzfolder::Tree tree = kavel::fuzzfolder::makeTree("staging", data, size);
    for (const std::filesystem::path& path : tree.made) {
        std::string line = "untouched";
        if (kavel::readRecordLine(path, line) &&
            (line.size() > kavel::kMaxRecordBytes || line.find('\n') != std::string::npos)) {
            __builtin_trap();
        }
    }
    try {
        kavel::recoverInterruptedImport(tree.root, {});
    } catch (const std::exception&) {
        // The import reports a failed scan as its error.
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tree.outside / "keep", ec)) {
        __builtin_trap();
    }
    for (const std::filesystem::path& path : tree.made) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !removable(path, tree.root)) {
            __builtin_trap();
        }
    }
    return 0;
}
