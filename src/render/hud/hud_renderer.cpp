// The HUD record's moves and its clear: texture names travel with their banks, and a moved-from
// record holds none, so that clearing it can never delete what the new owner draws with.

#include "render/hud/hud_renderer.h"

#include "render/gfx.h"

#include <utility>

namespace kavel {

namespace {

// Moves a container and leaves the source empty (a moved-from standard container need not be).
template <typename T>
void take(T& to, T& from) {
    to = std::move(from);
    from.clear();
}

// Leaves the bank as if never loaded: names deleted and zeroed, decoded pictures and sequences
// dropped, so it must be loaded again before it can draw. HudBank has no destructor that deletes
// textures, so a bank must pass through here before it is discarded.
void destroyBankTextures(Gfx& gfx, HudBank& bank) {
    for (const uint32_t name : bank.textures) {
        // A slot stays 0 until its picture is first drawn on its own, so zeros are common here and
        // name no texture.
        if (name != 0) {
            gfx.destroyTexture(name);
        }
    }
    bank.textures.clear();
    gfx.destroyTexture(bank.atlasTexture);
    // Zeroing the name keeps a second clear from deleting it again, when GL may already have given
    // the same number to another texture.
    bank.atlasTexture = 0;
    bank.atlasWidth = 0;
    bank.atlasHeight = 0;
    // An empty list marks the bank as not packed; places kept from the old atlas would point into
    // a deleted texture.
    bank.atlasPlaces.clear();
    bank.animation.images.clear();
    bank.animation.sequences.clear();
}

} // namespace

// The members start from their defaults, so the assignment finds no texture name here to
// overwrite.
HudBank::HudBank(HudBank&& other) noexcept {
    *this = std::move(other);
}

HudBank& HudBank::operator=(HudBank&& other) noexcept {
    // Moving a bank onto itself would make take clear the very container it had just assigned,
    // losing pictures and names.
    if (this != &other) {
        take(animation.images, other.animation.images);
        take(animation.sequences, other.animation.sequences);
        take(textures, other.textures);
        atlasTexture = std::exchange(other.atlasTexture, 0u);
        atlasWidth = std::exchange(other.atlasWidth, 0u);
        atlasHeight = std::exchange(other.atlasHeight, 0u);
        take(atlasPlaces, other.atlasPlaces);
    }
    return *this;
}

HudRenderer::HudRenderer(HudRenderer&& other) noexcept {
    *this = std::move(other);
}

// No Gfx is at hand here, so nothing is deleted: texture names this record already holds are
// simply overwritten. Call clear on a target that has drawn before assigning to it.
HudRenderer& HudRenderer::operator=(HudRenderer&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    showInfo = other.showInfo;
    language = other.language;
    resourceReader = std::move(other.resourceReader);
    // A moved-from std::function has an unspecified value; null makes it reliably test as empty.
    other.resourceReader = nullptr;
    take(mapMarkers.lifts, other.mapMarkers.lifts);
    take(mapMarkers.savingPlots, other.mapMarkers.savingPlots);
    mapMarkersBuilt = other.mapMarkersBuilt;
    // The flag has to fall with the emptied lists, or the source would present no lifts and no
    // saving plots as a finished result.
    other.mapMarkersBuilt = false;
    take(markerCache, other.markerCache);
    panelCursors = other.panelCursors;
    scrollArrowCursors = other.scrollArrowCursors;
    heldItemGeneration = other.heldItemGeneration;
    // Each animation's bankPath is a key into heldItemBanks, so the two maps must travel together.
    take(heldItemAnimations, other.heldItemAnimations);
    take(heldItemBanks, other.heldItemBanks);
    // Each bank goes through HudBank's move assignment, which zeroes the source's names; plain
    // values such as cursors and clocks are copied and stay in the source.
    coins = std::move(other.coins);
    blinkCountdownMs = other.blinkCountdownMs;
    blinkOn = other.blinkOn;
    score = std::move(other.score);
    panel = std::move(other.panel);
    vPanel = std::move(other.vPanel);
    pause = std::move(other.pause);
    failed = std::move(other.failed);
    vInventory = std::move(other.vInventory);
    menu = std::move(other.menu);
    vMenu = std::move(other.vMenu);
    cursor = std::move(other.cursor);
    vBonus = std::move(other.vBonus);
    surprise = std::move(other.surprise);
    darkZone = std::move(other.darkZone);
    circularFx = std::move(other.circularFx);
    wavePhase = other.wavePhase;
    waveLastY = other.waveLastY;
    waveActive = other.waveActive;
    effectPage = other.effectPage;
    sweepRow = other.sweepRow;
    sparkShown = other.sparkShown;
    effectSteps = other.effectSteps;
    menuRandom = other.menuRandom;
    take(menuExit.explosions, other.menuExit.explosions);
    menuExit.spawned = other.menuExit.spawned;
    menuExit.elapsedMs = other.menuExit.elapsedMs;
    menuExit.active = other.menuExit.active;
    // The source's explosions are gone, so its exit show must not go on counting as active.
    other.menuExit.active = false;
    for (size_t k = 0; k < explosionBanks.size(); ++k) {
        explosionBanks[k] = std::move(other.explosionBanks[k]);
        // The reference is moved field by field because a moved-from string may keep its text; the
        // path is cleared explicitly on the next line.
        explosionRefs[k].path = std::move(other.explosionRefs[k].path);
        other.explosionRefs[k].path.clear();
        explosionRefs[k].sequence = other.explosionRefs[k].sequence;
    }
    marqueeClockMs = other.marqueeClockMs;
    marqueeStartMs = other.marqueeStartMs;
    marqueeItem = other.marqueeItem;
    take(marqueeText, other.marqueeText);
    menuPointerCursor = other.menuPointerCursor;
    minimapWidth = other.minimapWidth;
    minimapHeight = other.minimapHeight;
    take(minimapPixels, other.minimapPixels);
    minimapTexture = std::exchange(other.minimapTexture, 0u);
    // The size must agree with the pixels, which take has just emptied.
    other.minimapWidth = 0;
    other.minimapHeight = 0;
    levelPixelWidth = other.levelPixelWidth;
    levelPixelHeight = other.levelPixelHeight;
    for (size_t k = 0; k < weaponIcons.size(); ++k) {
        weaponIcons[k] = std::move(other.weaponIcons[k]);
    }
    weaponIconCursors = other.weaponIconCursors;
    take(panelFonts, other.panelFonts);
    take(inventoryFonts, other.inventoryFonts);
    take(menuFonts, other.menuFonts);
    take(notificationFonts, other.notificationFonts);
    return *this;
}

// Can be called repeatedly: each name is zeroed once deleted and each container emptied, so a
// second call finds no old texture.
void HudRenderer::clear(Gfx& gfx) {
    markerCache.clear();
    gfx.destroyTexture(minimapTexture);
    minimapTexture = 0;
    minimapWidth = 0;
    minimapHeight = 0;
    minimapPixels.clear();
    for (HudBank* bank : {&coins, &score, &panel, &vPanel, &pause, &failed, &vInventory, &menu, &vMenu, &cursor,
                          &vBonus, &surprise, &darkZone, &circularFx}) {
        destroyBankTextures(gfx, *bank);
    }
    for (HudBank& bank : weaponIcons) {
        destroyBankTextures(gfx, bank);
    }
    for (HudBank& bank : explosionBanks) {
        destroyBankTextures(gfx, bank);
    }
    menuExit = MenuExitEffect{};
    explosionRefs = {};
    // The textures have to go before the map is emptied below, since erasing a bank would lose its
    // names without deleting them.
    for (auto& [path, bank] : heldItemBanks) {
        destroyBankTextures(gfx, bank);
    }
    heldItemAnimations.clear();
    heldItemBanks.clear();
    resourceReader = nullptr;
    mapMarkers.lifts.clear();
    mapMarkers.savingPlots.clear();
    mapMarkersBuilt = false;
    panelFonts.clear();
    inventoryFonts.clear();
    menuFonts.clear();
    notificationFonts.clear();
    effectPage = 0;
    sweepRow = 0;
    effectSteps = 0;
    sparkShown = false;
    // Back to the same starting state as a new record, so the menu's random sequence repeats after
    // every clear.
    menuRandom = NativeRandomState{kHudRandomValue, kHudRandomCounter};
    menuPointerCursor = AnimationCursorState{};
    marqueeStartMs = 0;
    marqueeClockMs = 0;
    marqueeItem = -1;
    marqueeText.clear();
}

} // namespace kavel
