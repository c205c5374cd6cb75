/*
 * Collects generated files under unique names and writes them out in two forms, as a plain folder
 * tree or as two archives with a few loose files beside them. Levels and media are added to one
 * world first, and a writer then walks its sorted file map. The writers do not look at the world's
 * error list, so callers have to check it themselves.
 */
#include "sample_world/sample_world.h"

#include "content/resource_store.h"
#include "writers/rsc_writer.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace kavel {

namespace {

// toupper is undefined for negative values, so the lambda takes each character as unsigned char.
std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Archive entries use upper case and backslashes: "SLIDES/a.tga" becomes "SLIDES\A.TGA".
std::string archiveEntryName(const std::string& path) {
    std::string name = upperCase(path);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Deletes everything under dir first, so files from an earlier run cannot linger; dir must
// therefore hold nothing else. A folder that does not exist yet is no error.
bool replaceDirectory(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) {
        error = "Cannot clear " + dir.string() + ": " + ec.message();
        return false;
    }
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "Cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool writeArchive(const std::filesystem::path& path, const std::vector<RscWriterEntry>& entries, std::string& error) {
    // With no entries no archive file is created, and this counts as success.
    if (entries.empty()) {
        return true;
    }
    if (!writeBinaryFile(path, writeRscArchive(entries))) {
        error = "Cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

void SampleWorld::add(const std::string& path, std::vector<uint8_t> bytes) {
    const std::string key = canonicalResourceName(path);
    // Names are compared in canonical form because the map alone would accept two spellings of one
    // resource. On a clash the first file stays and the new one is dropped with an error.
    for (const auto& [existing, unused] : files) {
        if (canonicalResourceName(existing) == key) {
            errors.push_back("sample world names one file twice: " + existing + " and " + path);
            return;
        }
    }
    files.emplace(path, std::move(bytes));
}

void SampleWorld::addText(const std::string& path, const std::string& text) {
    add(path, std::vector<uint8_t>(text.begin(), text.end()));
}

SampleWorld buildSampleWorld() {
    SampleWorld world;
    addSampleLevels(world);
    addSampleMedia(world);
    return world;
}

bool staysLooseInArchiveForm(const std::string& path) {
    const std::string upper = upperCase(path);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    return upper.rfind("MUSIC/", 0) == 0 || upper == "INTRO.AVI";
}

bool belongsToSlideArchive(const std::string& path) {
    return upperCase(path).rfind("SLIDES/", 0) == 0;
}

bool writeSampleWorldTree(const SampleWorld& world, const std::filesystem::path& dir, std::string& error) {
    if (!replaceDirectory(dir, error)) {
        return false;
    }
    for (const auto& [path, bytes] : world.files) {
        if (!writeBinaryFile(dir / path, bytes)) {
            error = "Cannot write " + (dir / path).string();
            return false;
        }
    }
    return true;
}

bool writeSampleWorldArchives(const SampleWorld& world, const std::filesystem::path& dir, std::string& error) {
    if (!replaceDirectory(dir, error)) {
        return false;
    }
    std::vector<RscWriterEntry> data;
    std::vector<RscWriterEntry> slides;
    for (const auto& [path, bytes] : world.files) {
        if (staysLooseInArchiveForm(path)) {
            if (!writeBinaryFile(dir / path, bytes)) {
                error = "Cannot write " + (dir / path).string();
                return false;
            }
            continue;
        }
        RscWriterEntry entry{archiveEntryName(path), 0, bytes};
        (belongsToSlideArchive(path) ? slides : data).push_back(std::move(entry));
    }
    // A failure on the first archive skips the second and keeps its error text.
    return writeArchive(dir / "kv-data.rsc", data, error) && writeArchive(dir / "Kv-slide.rsc", slides, error);
}

} // namespace kavel
