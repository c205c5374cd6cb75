#pragma once

// Fixtures of the import: small game discs in every form, import folders with their manifest, and
// the leftovers of interrupted runs, each under the exact names the import uses.

#include "writers/cue_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavel {

// The files of a small game disc: two valid archives, optionally an intro movie, and CD audio.
struct GameDiscFiles {
    std::vector<uint8_t> dataArchive;
    std::vector<uint8_t> slideArchive;
    std::vector<uint8_t> intro; // none when empty
    std::vector<CueAudioTrack> audio;
};

// Archives of a few entries, an intro of introSize bytes (0: none), and audioTracks tracks
// numbered from 2, each of audioSectors sectors of a pattern.
GameDiscFiles makeGameDiscFiles(size_t introSize = 5000, int audioTracks = 2, uint32_t audioSectors = 3);

std::vector<uint8_t> gameDiscIso(const GameDiscFiles& files);
BinCue gameDiscBinCue(const GameDiscFiles& files, const BinCueOptions& options = {});

// Writes folder/name.iso, or folder/name.bin with folder/name.cue; returns the path to give --data
// (the ISO or the CUE).
std::filesystem::path writeGameDiscIso(const std::filesystem::path& folder, const GameDiscFiles& files,
                                       const std::string& name = "game");
std::filesystem::path writeGameDiscBinCue(const std::filesystem::path& folder, const GameDiscFiles& files,
                                          const std::string& name = "game", CdDataMode mode = CdDataMode::Mode1);

// The manifest line of a file: name, size and FNV-1a 64 in decimal.
std::string manifestLine(const std::string& name, const std::vector<uint8_t>& bytes);

// kv-data.rsc and Kv-slide.rsc (and Intro.avi when the files have one) in folder, with the
// manifest ".ostra-files-v1" listing them when withManifest.
void writeImportFolder(const std::filesystem::path& folder, const GameDiscFiles& files, bool withManifest);

// A text file holding text exactly; parents created.
void writeTextFixture(const std::filesystem::path& path, const std::string& text);

// Every regular file below folder with its bytes, by '/'-separated relative name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> listTree(const std::filesystem::path& folder);

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);

} // namespace kavel
