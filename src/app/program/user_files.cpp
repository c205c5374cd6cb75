/*
 * Works out where the user files belong and brings older ones there. The default paths are built
 * from the executable's folder and the older ones from the environment; copyOlderUserFiles pairs
 * the two and passes each pair to copyUserFileIfMissing. Failures are reported on stderr and do
 * not stop the caller.
 */
#include "app/program/user_files.h"

#include "persist/atomic_file.h"

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

namespace kavel {

namespace {

namespace fs = std::filesystem;

// A variable set to an empty text counts as unset; otherwise the older paths would begin at the
// root folder.
const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void reportCopyFailure(const std::string& target, const std::string& reason) {
    std::fprintf(stderr, "Could not copy existing user file to %s: %s (original retained)\n", target.c_str(),
                 reason.c_str());
}

} // namespace

std::string executableDirectoryFrom(const fs::path& selfLink) {
    std::error_code error;
    const fs::path target = fs::read_symlink(selfLink, error);
    // A link to "/opt/game/kavel" gives "/opt/game". An unreadable link, as on a system without
    // /proc, falls through to SDL.
    if (!error) {
        return target.parent_path().string();
    }
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return ".";
    }
    // SDL allocated this text, so it is copied before SDL_free releases it.
    std::string text = base;
    SDL_free(base);
    return text;
}

std::string executableDirectory() {
    return executableDirectoryFrom("/proc/self/exe");
}

std::string pathBesideExecutable(const std::string& fileName) {
    return (fs::path(executableDirectory()) / fileName).string();
}

std::string defaultOptionsPath() {
    return pathBesideExecutable("options.cfg");
}

std::string defaultSaveSlotPath() {
    return pathBesideExecutable("slot1.kvs");
}

std::string olderOptionsPath() {
    if (const char* config = nonEmptyEnvironment("XDG_CONFIG_HOME")) {
        return std::string(config) + "/kavel26/options.cfg";
    }
    if (const char* home = nonEmptyEnvironment("HOME")) {
        return std::string(home) + "/.config/kavel26/options.cfg";
    }
    return "options.cfg";
}

std::string olderSaveSlotPath() {
    if (const char* data = nonEmptyEnvironment("XDG_DATA_HOME")) {
        return std::string(data) + "/kavel26/slot1.kvs";
    }
    if (const char* home = nonEmptyEnvironment("HOME")) {
        return std::string(home) + "/.local/share/kavel26/slot1.kvs";
    }
    return "saves/slot1.kvs";
}

bool isRegularFile(const std::string& path, std::error_code& error) {
    return fs::is_regular_file(fs::status(path, error));
}

void copyUserFileIfMissing(const std::string& source, const std::string& target) {
    std::error_code error;
    // The link itself counts: a copy never writes through a link someone left in our place.
    const fs::file_status targetStatus = fs::symlink_status(target, error);
    if (fs::exists(targetStatus)) {
        return;
    }
    // A missing target can come with the error code set too, so the type decides; other errors
    // leave it unknown whether something is there, and nothing is copied.
    if (error && targetStatus.type() != fs::file_type::not_found) {
        reportCopyFailure(target, error.message());
        return;
    }
    // Follows links, unlike the target's test, so a source link that leads nowhere counts as
    // missing and is passed over silently.
    const fs::file_status sourceStatus = fs::status(source, error);
    if (sourceStatus.type() == fs::file_type::not_found) {
        return;
    }
    if (error) {
        reportCopyFailure(target, error.message());
        return;
    }
    // Whole or not at all: a copy cut short (a full disk, a read error) must not stay in the
    // target's place, where it would block every later copy and fail every later read.
    std::string reason;
    if (!copyFileAtomically(source, target, false, reason)) {
        reportCopyFailure(target, reason);
    }
}

void copyOlderUserFiles(const std::string& optionsPath, const std::string& saveFilePath, bool loadSaveGiven) {
    // Compares the paths as text: a file chosen elsewhere is left alone and never filled from the
    // older installation.
    if (optionsPath == defaultOptionsPath()) {
        copyUserFileIfMissing(olderOptionsPath(), optionsPath);
    }
    if (!loadSaveGiven && saveFilePath == defaultSaveSlotPath()) {
        copyUserFileIfMissing(olderSaveSlotPath(), saveFilePath);
    }
    // The older score table lay beside the older save slot, so its folder is taken from that path,
    // for example "saves/kv.sco" when neither variable is set.
    const fs::path olderScores = fs::path(olderSaveSlotPath()).parent_path() / "kv.sco";
    copyUserFileIfMissing(olderScores.string(), pathBesideExecutable("kv.sco"));
}

} // namespace kavel
