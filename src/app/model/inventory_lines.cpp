/*
 * Turns an actor's codes, keys and weapons into the text lines of the inventory list and keeps the
 * list's scroll and open state. Each build starts from an empty list and only reads the actor, so
 * nothing carries over between calls. Scrolling needs the line count of the latest build to find
 * its limit. Opening and closing also write the caller's pause flag.
 */
#include "app/model/inventory_lines.h"

#include "world/records/actor_state.h"

#include <algorithm>
#include <set>

namespace kavel {

namespace {

InventoryLine separatorLine() {
    InventoryLine line;
    line.separator = true;
    return line;
}

// The address leads into the actor's own data, so pass the vector's element by reference and not a
// local copy.
const CarriedItem* carriedOf(const HeldClassEntry& entry) {
    return entry.source ? &*entry.source : nullptr;
}

// The text of part p of code n: the first such entry in the vector.
std::string_view codePartText(const std::vector<HeldClassEntry>& entries, int32_t n, int32_t p) {
    for (const HeldClassEntry& entry : entries) {
        if (entry.isCode && entry.id == n && entry.codePartId == p) {
            return entry.codeString;
        }
    }
    return "???";
}

} // namespace

void InventoryScroll::scroll(int32_t delta, size_t lines, size_t visible) {
    // The highest first line that still fills the view: 30 lines with 12 visible give 18, and 10
    // lines with 12 visible give 0.
    const int64_t last = lines > visible ? static_cast<int64_t>(std::min<size_t>(lines - visible, INT64_MAX)) : 0;
    // Saturating: a first line near the limits of its type plus a delta stays in range.
    const int64_t moved = delta > 0 && firstLine > INT64_MAX - delta   ? INT64_MAX
                          : delta < 0 && firstLine < INT64_MIN - delta ? INT64_MIN
                                                                       : firstLine + delta;
    firstLine = std::clamp<int64_t>(moved, 0, last);
}

void InventoryScroll::toggle(bool& paused) {
    if (open) {
        open = false;
        paused = pausedBefore;
        return;
    }
    open = true;
    // Must be read before paused is set, or closing would leave the game paused every time.
    pausedBefore = paused;
    paused = true;
    firstLine = 0;
}

std::vector<InventoryLine> buildInventoryLines(const ActorState& actor, int32_t hudLanguage) {
    std::vector<InventoryLine> lines;
    const std::vector<HeldClassEntry>& entries = actor.heldClasses;

    // Codes, newest entry first.
    std::vector<int32_t> codes;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // A code may have one entry for each part held. The newest entry makes the line and the
        // older ones are skipped here.
        if (!entry->isCode || std::find(codes.begin(), codes.end(), entry->id) != codes.end()) {
            continue;
        }
        codes.push_back(entry->id);
        // A count of 0 or less still gives one part.
        const int32_t parts = std::clamp(entry->codePartCount, 1, kMaxCodeParts);
        InventoryLine line;
        line.text = "Code #" + std::to_string(entry->id) + " : ";
        for (int32_t p = 1; p <= parts; ++p) {
            if (p > 1) {
                line.text += '-';
            }
            line.text += codePartText(entries, entry->id, p);
        }
        line.carried = carriedOf(*entry);
        lines.push_back(std::move(line));
    }
    if (!lines.empty()) {
        lines.push_back(separatorLine());
    }

    const std::string prefix = hudLanguage == kHudLanguageFrench ? "Clef #" : "Key #";
    std::set<int32_t> keys;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->isCode) {
            continue;
        }
        // Two entries with the same id give two lines here; the set only serves the next loop.
        keys.insert(entry->id);
        InventoryLine line;
        line.text = prefix + std::to_string(entry->id);
        line.carried = carriedOf(*entry);
        lines.push_back(std::move(line));
    }
    for (const int32_t key : actor.heldClassIds) {
        // True only for an id not yet in the set, so a key that has an entry above gets no second
        // line.
        if (keys.insert(key).second) {
            InventoryLine line;
            line.text = prefix + std::to_string(key);
            lines.push_back(std::move(line));
        }
    }
    if (!keys.empty()) {
        lines.push_back(separatorLine());
    }

    for (size_t i = 0; i < actor.weapons.size(); ++i) {
        const WeaponSlot& slot = actor.weapons[i];
        const auto stock = actor.findAmmoFor(slot);
        // A weapon without ammunition is left out, so line positions and slot numbers can differ.
        if (stock == actor.ammoStocks.end() || stock->count == 0) {
            continue;
        }
        InventoryLine line;
        line.text = slot.weaponClass + " (" + std::to_string(static_cast<uint32_t>(stock->count)) + "/" +
                    std::to_string(static_cast<uint32_t>(stock->max)) + ")";
        line.weaponSlot = static_cast<int32_t>(i);
        lines.push_back(std::move(line));
    }

    if (lines.empty()) {
        InventoryLine line;
        line.text = "INVENTORY EMPTY";
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace kavel
