#pragma once

// The user files live beside the executable: preferences, the save slot, the score table. An
// older installation kept them under the XDG folders or the home folder; start-up copies them
// into place when they are missing here.

#include <filesystem>
#include <string>
#include <system_error>

namespace kavel {

// The folder of the running executable: the parent of "/proc/self/exe"'s target, else SDL's base
// path, else ".".
std::string executableDirectory();
// The same rule over another link, so the fallbacks can be exercised.
std::string executableDirectoryFrom(const std::filesystem::path& selfLink);

std::string pathBesideExecutable(const std::string& fileName);
std::string defaultOptionsPath();
std::string defaultSaveSlotPath();

// "$XDG_CONFIG_HOME/kavel26/options.cfg", "$HOME/.config/kavel26/options.cfg" or "options.cfg".
std::string olderOptionsPath();
// "$XDG_DATA_HOME/kavel26/slot1.kvs", "$HOME/.local/share/kavel26/slot1.kvs" or "saves/slot1.kvs".
std::string olderSaveSlotPath();

bool isRegularFile(const std::string& path, std::error_code& error);

// Copies source to target unless target exists (as any kind of entry) or source does not, through
// a temporary file beside target, so the target appears whole or not at all. A failure prints one
// line and leaves both as they were; the next start tries again.
void copyUserFileIfMissing(const std::string& source, const std::string& target);

// Start-up's copies: the options file and the save slot when they are the default ones beside the
// executable, and always the score table.
void copyOlderUserFiles(const std::string& optionsPath, const std::string& saveFilePath, bool loadSaveGiven);

} // namespace kavel
