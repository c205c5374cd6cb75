#pragma once

// The options page's own input: the edit modes (player-name entry, key, controller button and mouse
// button capture), its navigation outside them, and the step one options page up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

union SDL_Event;

namespace kavel {

struct App;

// `App::optionsEditMode` values.
inline constexpr int kOptionsEditNone = 0;
inline constexpr int kOptionsEditKey = 1;
inline constexpr int kOptionsEditButton = 2;
inline constexpr int kOptionsEditMouseFire = 3;
inline constexpr int kOptionsEditMouseThrust = 4;
inline constexpr int kOptionsEditName = 5;

// `App::optionsHeldDirections` bits: the arrow keys, and the D-pad or the left stick standing in for it.
inline constexpr int kOptionsHeldLeftKey = 1;
inline constexpr int kOptionsHeldRightKey = 2;
inline constexpr int kOptionsHeldLeftPad = 4;
inline constexpr int kOptionsHeldRightPad = 8;

inline constexpr size_t kNameEntryMaxChars = 19;
// The letters the name entry steps through, the blank first.
inline constexpr std::string_view kNameAlphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
inline constexpr uint64_t kOptionsRepeatMs = 150;

// While the options page is open every event comes here first; true when it was used. Quit,
// window and controller-added or removed events are not. A controller button press used as a key
// is rewritten in place.
bool handleOptionsInput(App& app, SDL_Event& event);
// Ends an edit mode, or goes one options page up (closing the page from the top one).
void leaveOptionsEdit(App& app);
// The value as a whole percent: 0.5 gives "50".
std::string percentText(float value);
// Whether the row at the cursor of the options page shown repeats while Left or Right is held.
bool isRepeatingOptionsRow(int pageId, int row);
// Forgets the held Left and Right and the row they repeat on.
void resetOptionsRepeat(App& app);
// The per-tick auto-repeat of a held Left or Right on a repeating row.
void repeatHeldOptionsRow(App& app);

} // namespace kavel
