#pragma once

// The import benchmarks' disc: a generated 256 MiB game disc in the real layout (archives of 64
// and 8 MiB, a 16 MiB intro and seven 24 MiB CD tracks) of noise, which no stage can shrink or
// skip, written once per process under the system's temporary folder.

#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kavel::bench_disc {

inline constexpr size_t kMiB = 1024 * 1024;

// size bytes of xorshift noise, the same for the same seed; a tail of under 8 bytes stays zero.
inline std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&bytes[i], &state, 8);
    }
    return bytes;
}

enum class DiscForms { binCue, isoAndBinCue };

struct BigDisc {
    ScopedTempDir dir;
    std::filesystem::path isoFolder = dir.path / "iso"; // written with DiscForms::isoAndBinCue only
    std::filesystem::path binFolder = dir.path / "bincue";

    BigDisc(const std::string& tag, DiscForms forms) : dir(tag) {
        GameDiscFiles files;
        files.dataArchive = writeRscArchive(std::vector<RscWriterEntry>{{"BIG.DAT", 0, noise(64 * kMiB - 64, 1)}});
        files.slideArchive = writeRscArchive(std::vector<RscWriterEntry>{{"SLIDE.DAT", 0, noise(8 * kMiB - 64, 2)}});
        files.intro = noise(16 * kMiB, 3);
        for (int track = 2; track <= 8; ++track) {
            files.audio.push_back({track, noise(24 * kMiB, static_cast<uint32_t>(track + 10)), 0});
        }
        if (forms == DiscForms::isoAndBinCue) {
            std::filesystem::create_directories(isoFolder);
            writeGameDiscIso(isoFolder, files, "game");
        }
        std::filesystem::create_directories(binFolder);
        writeGameDiscBinCue(binFolder, files, "game");
    }
};

} // namespace kavel::bench_disc
