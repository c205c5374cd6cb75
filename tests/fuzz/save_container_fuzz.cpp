// fuzz-link: kavel_save
// The save container: any bytes decode or are refused with a message and the output untouched; a
// decoded save encodes again and decodes to the same bytes. Mutations keep the container well
// formed (save_mutator.h), so the archive reader and the validation see payloads past the checksum.

#include "fuzz/save_mutator.h"
#include "persist/save/save_container.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::SaveData save;
    save.currentLevel = "UNTOUCHED";
    std::string error;
    if (!kavel::decodeSave(data, size, save, error)) {
        if (error.empty() || save.currentLevel != "UNTOUCHED" || !save.levels.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<uint8_t> first;
    if (!kavel::encodeSave(static_cast<const kavel::SaveData&>(save), first, error)) {
        std::abort();
    }
    kavel::SaveData again;
    std::vector<uint8_t> second;
    if (!kavel::decodeSave(first, again, error) ||
        !kavel::encodeSave(static_cast<const kavel::SaveData&>(again), second, error) || first != second) {
        std::abort();
    }
    return 0;
}
