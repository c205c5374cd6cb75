/*
 * Two archives, an optional intro film and seven music files are read from the archive folder and
 * written out as two disc forms. The ISO image is built first and serves twice, as a file of its
 * own and as the data for the bin/cue pair. Old output is removed only after all input has been
 * read and checked, so bad input leaves the earlier discs in place.
 */
#include "sample_world/sample_discs.h"

#include "content/pcm.h"
#include "content/wav.h"
#include "writers/cue_writer.h"
#include "writers/iso_writer.h"
#include "writers/rsc_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace kavel {

namespace {

// An unopened file gives nullopt, while an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

bool writeSampleWorldDiscs(const std::filesystem::path& archivesDir, const std::filesystem::path& outDir,
                           std::string& error) {
    const auto data = readFile(archivesDir / "kv-data.rsc");
    const auto slides = readFile(archivesDir / "Kv-slide.rsc");
    if (!data || !slides) {
        error = "Cannot read the sample archives in " + archivesDir.string();
        return false;
    }
    std::optional<std::vector<uint8_t>> intro;
    // File names may be case-sensitive, so three spellings are tried and the first that opens is
    // kept. A missing intro is no error: the ISO writer then gets a null pointer.
    for (const char* name : {"Intro.avi", "INTRO.AVI", "intro.avi"}) {
        if (!intro) {
            intro = readFile(archivesDir / name);
        }
    }
    const std::vector<uint8_t> iso = writeGameDiscIso(*data, *slides, intro ? &*intro : nullptr);

    std::vector<CueAudioTrack> tracks;
    // Track 1 is the data track, so the music starts at 2.
    for (int number = 2; number <= 8; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "music/track%02d.wav", number);
        const auto wav = readFile(archivesDir / name);
        PcmData pcm;
        if (!wav || !parseWav(*wav, pcm) || pcm.sampleRate != 44100 || pcm.channels != 2 || pcm.bitsPerSample != 16) {
            error = "Sample music is not CD audio: " + (archivesDir / name).string();
            return false;
        }
        // No pregaps: each track's WAV file is then the archive form's file byte for byte.
        tracks.push_back({number, std::move(pcm.bytes), 0});
    }
    BinCueOptions options;
    options.binName = "kavel.bin";
    const BinCue disc = writeBinCue(iso, tracks, options);

    std::error_code ec;
    std::filesystem::remove_all(outDir / "disc-iso", ec);
    std::filesystem::remove_all(outDir / "disc-bincue", ec);
    const std::vector<uint8_t> cue(disc.cue.begin(), disc.cue.end());
    if (!writeBinaryFile(outDir / "disc-iso" / "kavel.iso", iso) ||
        !writeBinaryFile(outDir / "disc-bincue" / "kavel.bin", disc.bin) ||
        !writeBinaryFile(outDir / "disc-bincue" / "kavel.cue", cue)) {
        error = "Cannot write the sample discs in " + outDir.string();
        return false;
    }
    return true;
}

} // namespace kavel
