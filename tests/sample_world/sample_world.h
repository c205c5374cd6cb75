#pragma once

// The sample world: a small, complete game-data folder in the original formats, generated
// deterministically so that anyone can run Ostra without the original disc.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kavel {

struct SampleWorld {
    // Path relative to the data folder, '/'-separated, case as written on disk.
    std::map<std::string, std::vector<uint8_t>> files;
    // Problems found while building (a name written twice, names differing only in case).
    std::vector<std::string> errors;

    void add(const std::string& path, std::vector<uint8_t> bytes);
    void addText(const std::string& path, const std::string& text);
};

// Levels, their terrain and content, the class files, the object banks the classes name, the
// demo recording and the original score table.
void addSampleLevels(SampleWorld& world);
// HUD, menu and screen pictures, fonts, effect banks such as the time warp, sounds, voices,
// music, story texts, level briefings and slides.
void addSampleMedia(SampleWorld& world);

// Both of the above; errors collects every problem found.
SampleWorld buildSampleWorld();

// The extracted form: every file loose under dir.
bool writeSampleWorldTree(const SampleWorld& world, const std::filesystem::path& dir, std::string& error);
// The archive form: kv-data.rsc and Kv-slide.rsc (the SLIDES folder) under dir, with the files
// that stay loose beside them (music/).
bool writeSampleWorldArchives(const SampleWorld& world, const std::filesystem::path& dir, std::string& error);

// Whether a file of the sample world stays loose in the archive form, and which archive holds
// it otherwise.
bool staysLooseInArchiveForm(const std::string& path);
bool belongsToSlideArchive(const std::string& path);

} // namespace kavel
