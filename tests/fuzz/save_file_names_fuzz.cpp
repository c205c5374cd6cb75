// fuzz-link: kavel_save
// The names the save folders read back: a temporary file's owner, a pending save's owner and a
// history file's number. The input is one name. An owner read is a real pid (1..INT_MAX); a
// number read names the file it was read from.

#include "persist/atomic_file.h"
#include "persist/save/save_folders.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const pid_t temporary = kavel::temporaryFileOwner(name);
    if (temporary < 0 || (temporary != 0 && name.find(".tmp.") == std::string_view::npos)) {
        __builtin_trap();
    }
    const pid_t pending = kavel::pendingFileOwner(name);
    if (pending < 0 || (pending != 0 && name.rfind(".pending-", 0) != 0)) {
        __builtin_trap();
    }
    const std::optional<uint64_t> number = kavel::parseHistoryFileName(name);
    if (number && kavel::historyFileName(*number) != name) {
        __builtin_trap();
    }
    return 0;
}
