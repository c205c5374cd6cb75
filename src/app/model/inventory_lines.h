#pragma once

// The lines of the inventory list (code parts, keys, weapons with their ammunition), its scroll
// position and the rows of the information screen.

#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

struct ActorState;
struct CarriedItem;

inline constexpr int32_t kHudLanguageFrench = 2;
// Code lines show at most this many parts.
inline constexpr int32_t kMaxCodeParts = 64;

struct InventoryLine {
    std::string text;    // empty for a separator
    int32_t weaponSlot = -1; // the actor's weapon slot the line shows, -1 for any other line
    bool separator = false;
    const CarriedItem* carried = nullptr; // the item whose picture the line shows; points into the actor
};

// The inventory overlay of the application.
struct InventoryScroll {
    bool open = false;
    bool pausedBefore = false;
    int64_t firstLine = 0;

    // Moves the first line by delta, kept within 0..max(lines - visible, 0).
    void scroll(int32_t delta, size_t lines, size_t visible);
    // Opens (pausing the game, from the first line) or closes (restoring the pause it found).
    void toggle(bool& paused);
};

// One row of the information screen.
struct InfoRow {
    std::string text;
    int32_t weaponSlot = -1; // -1 none
};

// The actor's inventory in the HUD language (2 French): code lines, a separator, key lines, a
// separator, weapon lines; the single line "INVENTORY EMPTY" when nothing is listed. The lines'
// item pointers refer into the actor and live as long as its held entries are unchanged.
std::vector<InventoryLine> buildInventoryLines(const ActorState& actor, int32_t hudLanguage);

} // namespace kavel
