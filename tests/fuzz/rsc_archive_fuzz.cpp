// Opens the input as the data archive of a game-data folder and reads every entry, through the
// archive and through the store.
// sample-world: .rsc

#include "content/resource_store.h"
#include "content/rsc_archive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The archive is opened by path, so each input goes through a file of this process's own. The
// path is never destroyed, so the exit handler that removes the folder can still use it.
const std::filesystem::path& scratchDir() {
    static const std::filesystem::path* const dir = [] {
        auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("kavel-rsc-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDir(), ec);
        });
        return path;
    }();
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = scratchDir() / "kv-data.rsc";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            std::abort();
        }
    }

    kavel::RscArchive archive;
    const bool opened = archive.open(path.string());
    if (!opened && (archive.file || !archive.entries.empty())) {
        std::abort();
    }
    for (uint32_t i = 0; i < archive.entries.size(); ++i) {
        const kavel::RscEntry& entry = archive.entries[i];
        if (archive.readEntry(i).size() != entry.size) {
            std::abort();
        }
        const int found = archive.findEntry(entry.name);
        if (found < 0 || static_cast<uint32_t>(found) > i) {
            std::abort();
        }
    }

    kavel::ResourceStore store;
    if (store.open(scratchDir().string()) != opened) {
        std::abort();
    }
    std::vector<uint8_t> out;
    for (const kavel::RscEntry& entry : store.dataArchive.entries) {
        if (!store.read(entry.name, out) && !out.empty()) {
            std::abort();
        }
    }
    return 0;
}
