#pragma once

// The original game's files by name: loose files of one game-data directory, or entries of the
// data and slide archives lying in it. After open the store is only read, and reads may run on
// several threads at once.

#include "content/rsc_archive.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavel {

inline constexpr uint64_t kMaxLooseFileSize = 0x10000000; // 256 MiB

struct ResourceStore {
    std::string root;
    std::string error;                             // the message of the last failed open
    std::map<std::string, std::string> looseFiles; // canonical name to full path
    RscArchive dataArchive;
    RscArchive slideArchive;
    bool archivesPresent = false;

    // Indexes rootPath and opens the archives found in it; on failure sets error.
    bool open(const std::string& rootPath);

    // One whole resource. False when it is absent, the name is refused or the read fails; out is
    // emptied first and stays empty on failure.
    bool read(const std::string& name, std::vector<uint8_t>& out) const;

    // True when either archive holds an entry.
    bool archivesInUse() const;
};

// The store's key for a name: upper-case ASCII, backslashes, one leading "..\" dropped, and
// "DATA\..." placed under "COMMON\".
std::string canonicalResourceName(const std::string& name);

// The whole file at path (at most 256 MiB); out is untouched on failure.
bool readLooseFile(const std::string& path, std::vector<uint8_t>& out);

} // namespace kavel
