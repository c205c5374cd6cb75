#pragma once

// Tests only: the program writes version 41 and nothing else. A writer at an older version leaves
// out the fields that version lacked, so tests can build the payloads older files hold.

#include "persist/archive/save_archive.h"

namespace kavel {

inline SaveArchive openVersionedWriter(uint32_t version) {
    SaveArchive archive = SaveArchive::writer();
    archive.version = version;
    return archive;
}

} // namespace kavel
