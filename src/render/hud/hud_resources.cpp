// Loading the HUD's banks, fonts and weapon icons. Every file may have a copy in the world's own
// folder, so a world can restyle its HUD; the shared copy under COMMON is the fallback.

#include "content/font.h"
#include "content/gaf.h"
#include "content/gaf_playback.h"
#include "render/hud/hud_renderer.h"

#include <algorithm>
#include <array>

namespace kavel {

namespace {

// The position is the weapon's index in weaponIcons and weaponIconCursors, and the word completes
// the file name: index 3 gives OBJECT/ITEM/ICON-FIRE.GAF. Keep the order and fill every entry, as
// a missing one would be a null pointer in the string built from it.
constexpr std::array<const char*, kWeaponIconCount> kWeaponWords = {"GATLING", "GRENADE", "ROCKET", "FIRE",  "SAW",
                                                                    "MISSILE", "LASER",   "PULSAR", "MINE"};

// The shared copy is tried only when the reader returns false for the world's. With world "CASTLE"
// and "MENU/MENU.GAF" it asks for CASTLE/DATA/MENU/MENU.GAF, then COMMON/DATA/MENU/MENU.GAF.
bool readWorldOrCommon(const HudRenderer::LoadContext& context, const std::string& relativePath,
                       std::vector<uint8_t>& bytes) {
    return context.reader(context.world + "/DATA/" + relativePath, bytes) ||
           context.reader("COMMON/DATA/" + relativePath, bytes);
}

// Reads the fonts of a bank file into `fonts`; false when the file is unreadable, its fonts do not
// decode or fewer than `minimum` result.
bool loadFonts(const HudRenderer::LoadContext& context, const std::string& relativePath, const HudBank& bank,
               std::vector<FontGlyph>& fonts, size_t minimum) {
    std::vector<uint8_t> bytes;
    if (!context.reader || !readWorldOrCommon(context, relativePath, bytes)) {
        return false;
    }
    // The bank must already be decoded from the same file: its picture count is handed to the font
    // decoder, and an unloaded bank would give 0.
    const auto imageCount = static_cast<uint32_t>(bank.animation.images.size());
    return decodeFont(bytes, imageCount, fonts) && fonts.size() >= minimum;
}

} // namespace

// With withFont set, the fonts always go to panelFonts, whichever bank is the destination, so only
// the panel bank may ask for them.
bool HudRenderer::loadHudBank(const LoadContext& context, HudBank& destination, const std::string& relativePath,
                              bool withFont) {
    std::vector<uint8_t> bytes;
    if (!context.reader || !readWorldOrCommon(context, relativePath, bytes)) {
        context.error = "missing HUD resource: " + relativePath;
        return false;
    }
    // The large banks keep the pixels of the pictures the HUD draws only.
    int mode = kGafModeAll;
    // The mode is picked by the bank's address, not its path, so only these members get a reduced
    // mode; any other bank, weapon icons included, is decoded in full.
    if (&destination == &vPanel || &destination == &failed || &destination == &coins) {
        mode = kGafModeFirstStepOfEachSequence;
    } else if (&destination == &pause || &destination == &darkZone) {
        mode = kGafModeFirstImage;
    } else if (&destination == &score || &destination == &cursor) {
        mode = kGafModeFirstStepOfFirstSequence;
    }
    bool valid = decodeGaf(bytes, destination.animation, mode);
    if (valid && withFont) {
        const auto imageCount = static_cast<uint32_t>(destination.animation.images.size());
        valid = decodeFont(bytes, imageCount, panelFonts) && !panelFonts.empty();
    }
    if (!valid) {
        context.error = "invalid HUD resource: " + relativePath;
        return false;
    }
    // One empty slot per picture, filled at first draw. Names from an earlier load are
    // overwritten, not deleted, so clear must come before loading again.
    destination.textures.assign(destination.animation.images.size(), 0);
    return true;
}

bool HudRenderer::loadResources(const HudResourceReader& reader, const std::string& world, std::string& error) {
    resourceReader = reader;
    // The context only holds references, so a message written by loadHudBank lands directly in the
    // caller's error string.
    const LoadContext context{reader, world, error};

    struct FixedBank {
        HudBank* bank;
        const char* path;
    };
    const std::array<FixedBank, 14> banks{{
        {&vPanel, "PANEL/V-PANEL.GAF"},
        {&menu, "MENU/MENU.GAF"},
        {&vMenu, "MENU/V-MENU.GAF"},
        {&panel, "PANEL/PANEL.GAF"},
        {&pause, "MENU/PAUSE.GAF"},
        {&failed, "EXTRA/FAILED.GAF"},
        {&vInventory, "MENU/V-INVENTORY.GAF"},
        {&coins, "EXTRA/COINS.GAF"},
        {&score, "EXTRA/SCORE.GAF"},
        {&cursor, "MENU/CURSOR.GAF"},
        {&vBonus, "EXTRA/V-BONUS.GAF"},
        {&surprise, "OBJECT/ITEM/SURPRISE.GAF"},
        {&darkZone, "OBJECT/FX/DARKZONE.GAF"},
        {&circularFx, "OBJECT/FX/CIRCULAR-FX.GAF"},
    }};
    // Stops at the first failure and leaves the banks before it loaded. All fourteen must be in
    // place before the font and cursor steps below, which read their pictures and sequences.
    for (const FixedBank& entry : banks) {
        if (!loadHudBank(context, *entry.bank, entry.path, entry.bank == &panel)) {
            return false;
        }
    }

    // These files are read a second time, now for their fonts. The last argument is the fewest
    // fonts accepted: six for notifications, one for the inventory, four for the menu.
    if (!loadFonts(context, "EXTRA/V-BONUS.GAF", vBonus, notificationFonts, 6) || cursor.animation.sequences.empty()) {
        error = "invalid notification font or cursor";
        return false;
    }
    if (!loadFonts(context, "MENU/V-INVENTORY.GAF", vInventory, inventoryFonts, 1)) {
        error = "invalid inventory font";
        return false;
    }
    if (!loadFonts(context, "MENU/V-MENU.GAF", vMenu, menuFonts, 4)) {
        error = "invalid menu font";
        return false;
    }

    for (size_t weapon = 0; weapon < kWeaponIconCount; ++weapon) {
        HudBank& icon = weaponIcons[weapon];
        if (!loadHudBank(context, icon, std::string("OBJECT/ITEM/ICON-") + kWeaponWords[weapon] + ".GAF", false)) {
            return false;
        }
        // Checked before sequences[0] is used, which would be out of bounds in a file without
        // sequences.
        if (icon.animation.sequences.empty()) {
            error = "weapon icon has no animation";
            return false;
        }
        startAnimationCursor(weaponIconCursors[weapon], icon.animation.sequences[0], {});
    }

    const std::vector<GafSequence>& menuSequences = menu.animation.sequences;
    // The menu pointer uses index 7, the eighth sequence, so at least eight must exist and that
    // one needs a step to start on.
    if (menuSequences.size() < 8 || menuSequences[7].steps.empty()) {
        error = "invalid menu cursor";
        return false;
    }
    startAnimationCursor(menuPointerCursor, menuSequences[7], {});

    // A panel file may have fewer sequences than there are cursors without failing: with 20,
    // cursors 0 to 19 start and 20 to 25 keep their previous state.
    const size_t panelCount = std::min(kPanelCursorCount, panel.animation.sequences.size());
    for (size_t i = 0; i < panelCount; ++i) {
        startAnimationCursor(panelCursors[i], panel.animation.sequences[i], {});
    }
    for (size_t k = 0; k < scrollArrowCursors.size(); ++k) {
        // Arrow k plays sequence k + 1, so index 0 is skipped. A bank with two sequences starts
        // only the first arrow, and loading still succeeds.
        if (vBonus.animation.sequences.size() > k + 1) {
            startAnimationCursor(scrollArrowCursors[k], vBonus.animation.sequences[k + 1], {});
        }
    }
    return true;
}

} // namespace kavel
