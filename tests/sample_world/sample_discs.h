#pragma once

// The sample world as the user's disc: disc-iso/kavel.iso, and disc-bincue/kavel.cue with
// kavel.bin (a MODE1 data track and the music as CD audio tracks 02..08).

#include <filesystem>
#include <string>

namespace kavel {

// Reads the archive form in archivesDir and writes outDir/disc-iso and outDir/disc-bincue.
bool writeSampleWorldDiscs(const std::filesystem::path& archivesDir, const std::filesystem::path& outDir,
                           std::string& error);

} // namespace kavel
