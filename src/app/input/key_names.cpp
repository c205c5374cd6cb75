/*
 * Turns a scancode into a label, checking the range before asking SDL; a negative or nameless one,
 * such as -3, becomes "Key #-3".
 */
#include "app/input/key_names.h"

#include <SDL.h>

namespace kavel {

std::string keyDisplayName(int scancode) {
    if (scancode == 0) {
        return "Unbound";
    }
    const char* name = scancode > 0 && scancode < SDL_NUM_SCANCODES
                           ? SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode))
                           : nullptr;
    if (name == nullptr || name[0] == '\0') {
        return "Key #" + std::to_string(scancode);
    }
    return name;
}

} // namespace kavel
