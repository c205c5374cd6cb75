#pragma once

// Small HUD data for the HUD tests: flat pictures of distinct colours, banks, fonts, a complete set
// of HUD files in memory and a reader over it.

#include "content/font.h"
#include "content/gaf.h"
#include "render/hud/hud_renderer.h"
#include "writers/gaf_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavel::test {

// Full-intensity 1-5-5-5 colours; none equals the transparent colour.
inline constexpr uint16_t kRed = 0x7C00;
inline constexpr uint16_t kGreen = 0x03E0;
inline constexpr uint16_t kBlue = 0x001F;
inline constexpr uint16_t kWhite555 = 0x7FFF;
inline constexpr uint16_t kYellow = 0x7FE0;
inline constexpr uint16_t kCyan = 0x03FF;

inline GafImage flatImage(uint32_t width, uint32_t height, uint16_t colour, int32_t xOffset = 0,
                          int32_t yOffset = 0) {
    GafImage image = gafImageFromPixels(width, height, std::vector<uint16_t>(size_t{width} * height, colour));
    image.xOffset = xOffset;
    image.yOffset = yOffset;
    return image;
}

// Sequence k shows picture k % pictures for one step of 14 ms, or `steps` steps in turn.
inline GafAnimation fixtureAnimation(size_t pictures, size_t sequences, uint32_t steps = 1) {
    GafAnimation animation;
    constexpr uint16_t kColours[] = {kRed, kGreen, kBlue, kYellow, kCyan, kWhite555};
    for (size_t i = 0; i < pictures; ++i) {
        animation.images.push_back(flatImage(4, 4, kColours[i % 6]));
    }
    for (size_t k = 0; k < sequences; ++k) {
        GafSequence sequence;
        for (uint32_t s = 0; s < steps; ++s) {
            sequence.steps.push_back(gafStep(static_cast<uint32_t>((k + s) % (pictures == 0 ? 1 : pictures)), 1));
        }
        sequence.flags = kGafSequenceLoop;
        sequence.loopTarget = 1;
        animation.sequences.push_back(sequence);
    }
    return animation;
}

inline HudBank bankOf(GafAnimation animation) {
    HudBank bank;
    bank.animation = std::move(animation);
    bank.textures.assign(bank.animation.images.size(), 0);
    return bank;
}

// A font whose characters 'A'.. map to pictures 0.. in turn.
inline FontGlyph fixtureFont(bool proportional, int32_t advance, int32_t lineHeight, uint32_t pictures) {
    FontGlyph font = makeFont(proportional, advance, lineHeight);
    for (uint32_t i = 0; i < pictures && i < 26; ++i) {
        setFontCharacter(font, 'A' + i, i);
    }
    return font;
}

inline std::vector<uint8_t> bankFile(size_t pictures, size_t sequences, size_t fonts = 0) {
    const GafAnimation animation = fixtureAnimation(pictures, sequences);
    if (fonts == 0) {
        return writeGaf(animation);
    }
    const std::vector<FontGlyph> list(fonts, fixtureFont(false, 4, 6, static_cast<uint32_t>(pictures)));
    return writeGafWithFonts(animation, list);
}

using HudFiles = std::map<std::string, std::vector<uint8_t>>;

inline const char* const kHudWeaponWords[] = {"GATLING", "GRENADE", "ROCKET", "FIRE", "SAW",
                                             "MISSILE", "LASER",   "PULSAR", "MINE"};

// Everything loadResources needs, under COMMON/DATA/, each bank with distinct counts.
inline HudFiles hudFixtureFiles() {
    const std::string d = "COMMON/DATA/";
    HudFiles files;
    files[d + "PANEL/V-PANEL.GAF"] = bankFile(2, 2);
    files[d + "MENU/MENU.GAF"] = bankFile(3, 8);
    files[d + "MENU/V-MENU.GAF"] = bankFile(3, 1, 4);
    files[d + "PANEL/PANEL.GAF"] = bankFile(4, 16, 1);
    files[d + "MENU/PAUSE.GAF"] = bankFile(2, 1);
    files[d + "EXTRA/FAILED.GAF"] = bankFile(2, 1);
    files[d + "MENU/V-INVENTORY.GAF"] = bankFile(2, 1, 1);
    files[d + "EXTRA/COINS.GAF"] = bankFile(2, 1);
    files[d + "EXTRA/SCORE.GAF"] = bankFile(2, 1);
    files[d + "MENU/CURSOR.GAF"] = bankFile(1, 1);
    files[d + "EXTRA/V-BONUS.GAF"] = bankFile(3, 3, 6);
    files[d + "OBJECT/ITEM/SURPRISE.GAF"] = bankFile(2, 2);
    files[d + "OBJECT/FX/DARKZONE.GAF"] = bankFile(1, 1);
    files[d + "OBJECT/FX/CIRCULAR-FX.GAF"] = bankFile(1, 1);
    for (const char* word : kHudWeaponWords) {
        files[d + "OBJECT/ITEM/ICON-" + word + ".GAF"] = bankFile(2, 2);
    }
    return files;
}

// A reader over the files that also records every path asked for.
struct MemoryReader {
    HudFiles files;
    std::vector<std::string> asked;

    HudResourceReader reader() {
        return [this](const std::string& name, std::vector<uint8_t>& bytes) {
            asked.push_back(name);
            const auto found = files.find(name);
            if (found == files.end()) {
                return false;
            }
            bytes = found->second;
            return true;
        };
    }
};

} // namespace kavel::test
