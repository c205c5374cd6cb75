/*
 * Checks validateOptions against a table of single edits to a default GameOptions. A row gives an
 * edit and the exact message expected, where an empty message means the options must be accepted.
 * The loop at the end builds fresh options for a row, applies its edit, validates, then compares
 * the verdict, the message and the options themselves. Rows with one fault pin a limit, and rows
 * with two faults pin which rule is reported first.
 */
#include "persist/options_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kavel {
namespace {

// The rows fix only some of the order between rules: FXAA with SMAA before dimensions, volumes
// before the FX mix, and keys before controller buttons. Swapping two of these in the validator
// fails here even if each rule still works.
TEST(OptionsValidationTest, FirstFailingRuleIsReported) {
    // An edit starts from the defaults, so a row with one change also relies on the defaults
    // passing the other rules, which the first row checks.
    const struct {
        const char* what;
        std::function<void(GameOptions&)> change;
        // Compared as whole text, so rewording a message in the validator means changing its rows
        // too.
        const char* message; // empty: valid
    } cases[] = {
        {"defaults", [](GameOptions&) {}, ""},
        {"fxaa and smaa before dimensions",
         [](GameOptions& o) {
             // Two faults at once: width 10 is below the accepted 400 and would give the
             // dimensions message if that rule ran first.
             o.fxaa = o.smaa = true;
             o.width = 10;
         },
         "FXAA and SMAA cannot both be enabled"},
        {"width 399", [](GameOptions& o) { o.width = 399; }, "Invalid video dimensions"},
        {"width 16385", [](GameOptions& o) { o.width = 16385; }, "Invalid video dimensions"},
        {"height 299", [](GameOptions& o) { o.height = 299; }, "Invalid video dimensions"},
        {"width 400, height 16384",
         [](GameOptions& o) {
             // 400 is the smallest width accepted, as the 399 row above is refused.
             o.width = 400;
             o.height = 16384;
         },
         ""},
        {"window mode 4", [](GameOptions& o) { o.windowMode = 4; }, "Invalid display mode"},
        {"frame cap 45", [](GameOptions& o) { o.frameCap = 45; }, "Frame cap must be 0, 30 or 60"},
        {"gamma -1", [](GameOptions& o) { o.gamma = -1; }, "Brightness must be 0..100"},
        {"filtering 3", [](GameOptions& o) { o.spriteFiltering = 3; }, "Sprite filtering must be 0..2"},
        {"language 0", [](GameOptions& o) { o.hudLanguage = 0; }, "Invalid HUD language"},
        {"aspect 12", [](GameOptions& o) { o.hudAspect = 12; }, "Invalid HUD aspect ratio"},
        {"ducking -0.01", [](GameOptions& o) { o.ducking = -0.01f; }, "Audio volume must be 0..1"},
        {"music NaN", [](GameOptions& o) { o.musicVolume = std::nanf(""); }, "Audio volume must be 0..1"},
        {"volumes before fx mix",
         [](GameOptions& o) {
             // Both values are out of range, 1.5 above 1 and 0.0 below 0.25, so the message shows
             // which rule ran first.
             o.effectsVolume = 1.5f;
             o.fxMix = 0.0f;
         },
         "Audio volume must be 0..1"},
        {"fx mix 0.2", [](GameOptions& o) { o.fxMix = 0.2f; }, "FX mix level must be0.25..1"},
        {"fx mix NaN", [](GameOptions& o) { o.fxMix = std::nanf(""); }, "FX mix level must be0.25..1"},
        {"fx mix infinite",
         [](GameOptions& o) { o.fxMix = std::numeric_limits<float>::infinity(); },
         "FX mix level must be0.25..1"},
        {"fx mix 0.25 and 1",
         [](GameOptions& o) {
             // The lower end of the mix range is itself accepted, while 0.2 is refused above.
             o.fxMix = 0.25f;
             o.ambience = 1.0f;
         },
         ""},
        {"voice type 3", [](GameOptions& o) { o.voiceType = 3; }, "Invalid voice type"},
        {"bits 24", [](GameOptions& o) { o.bits = 24; }, "Unsupported audio quality"},
        {"rate 44100", [](GameOptions& o) { o.rate = 44100; }, "Unsupported audio frequency"},
        {"channels 6", [](GameOptions& o) { o.channels = 6; }, "Unsupported audio channels"},
        {"name of 32", [](GameOptions& o) { o.playerName = std::string(32, 'n'); }, ""},
        {"name of 33",
         [](GameOptions& o) { o.playerName = std::string(33, 'n'); },
         "Player name must contain 1..32 characters"},
        {"empty name", [](GameOptions& o) { o.playerName.clear(); }, "Player name must contain 1..32 characters"},
        {"name with tab", [](GameOptions& o) { o.playerName = "a\tb"; }, "Player name must use printable ASCII"},
        {"name with byte 127", [](GameOptions& o) { o.playerName = "a\x7f"; }, "Player name must use printable ASCII"},
        {"blank name", [](GameOptions& o) { o.playerName = "   "; }, "Player name cannot be blank"},
        {"profile of 33", [](GameOptions& o) { o.saveProfile = std::string(33, 'p'); }, "Invalid save profile"},
        {"profile above 126", [](GameOptions& o) { o.saveProfile = "ab\xc3"; }, "Invalid save profile"},
        {"profile of 32 blanks", [](GameOptions& o) { o.saveProfile = std::string(32, ' '); }, ""},
        {"difficulty 4", [](GameOptions& o) { o.difficulty = 4; }, "Difficulty must be 0..3"},
        {"duplicate key", [](GameOptions& o) { o.keys[3] = o.keys[1]; }, "Duplicate keyboard binding"},
        {"two unbound keys", [](GameOptions& o) { o.keys[2] = o.keys[7] = 0; }, ""},
        {"escape", [](GameOptions& o) { o.keys[0] = 41; }, "Invalid or reserved keyboard scancode"},
        {"key 512", [](GameOptions& o) { o.keys[0] = 512; }, "Invalid or reserved keyboard scancode"},
        {"key -1", [](GameOptions& o) { o.keys[0] = -1; }, "Invalid or reserved keyboard scancode"},
        {"key 511", [](GameOptions& o) { o.keys[0] = 511; }, ""},
        // Range then repetition, action by action: whichever comes first in action order.
        {"repetition before a later range fault",
         [](GameOptions& o) {
             // Action 2 repeats action 1, and action 5 holds the reserved 41. Checking all ranges
             // before any repetition would report 41 instead.
             o.keys[2] = o.keys[1];
             o.keys[5] = 41;
         },
         "Duplicate keyboard binding"},
        {"range fault before a later repetition",
         [](GameOptions& o) {
             // The mirror case: 600 is past the last accepted scancode, 511, and comes before the
             // repetition at action 5. Looking for all duplicates first would fail this row.
             o.keys[2] = 600;
             o.keys[5] = o.keys[1];
         },
         "Invalid or reserved keyboard scancode"},
        {"keys before buttons",
         [](GameOptions& o) {
             // Button 1 is refused on its own in a later row, so the duplicate key at the last
             // index set here must be found before any button is looked at.
             o.buttons[0] = 1;
             o.keys[11] = o.keys[0];
         },
         "Duplicate keyboard binding"},
        {"two unbound buttons", [](GameOptions& o) { o.buttons[0] = -1; }, ""},
        {"two buttons 0", [](GameOptions& o) { o.buttons[10] = 0; }, "Duplicate controller binding"},
        {"button B", [](GameOptions& o) { o.buttons[10] = 1; }, "Invalid or reserved controller button"},
        {"button Start", [](GameOptions& o) { o.buttons[10] = 6; }, "Invalid or reserved controller button"},
        {"button 21", [](GameOptions& o) { o.buttons[10] = 21; }, "Invalid or reserved controller button"},
        {"button -2", [](GameOptions& o) { o.buttons[10] = -2; }, "Invalid or reserved controller button"},
        {"button repetition before a later range fault",
         [](GameOptions& o) {
             // Needs a default buttons[0] that is really bound, since -1 stands for unbound.
             o.buttons[3] = o.buttons[0];
             o.buttons[4] = 6;
         },
         "Duplicate controller binding"},
        {"mouse 0 and 0",
         [](GameOptions& o) {
             // Sharing 0 is no clash, unlike sharing 2 in the next row.
             o.mouseFire = 0;
             o.mouseThrust = 0;
         },
         ""},
        {"mouse both 2",
         [](GameOptions& o) {
             o.mouseFire = 2;
             o.mouseThrust = 2;
         },
         "Duplicate mouse binding"},
        {"mouse 6", [](GameOptions& o) { o.mouseThrust = 6; }, "Invalid mouse button"},
        {"move sensitivity 9", [](GameOptions& o) { o.moveSensitivity = 9; }, "Joystick sensitivity must be 10..100"},
        {"aim sensitivity 10", [](GameOptions& o) { o.aimSensitivity = 10; }, ""},
        {"aim assist 5", [](GameOptions& o) { o.aimAssist = 5; }, "Aim assist must be 0..4"},
        {"deadzone 51", [](GameOptions& o) { o.deadzone = 51; }, "Joystick deadzone must be 0..50"},
    };
    for (const auto& c : cases) {
        GameOptions options;
        c.change(options);
        // Taken after the edit and before validation, so the last check catches a validator that
        // clamps or repairs a value.
        const GameOptions before = options;
        // Accepted rows expect an empty message, so they pass only if validation clears this old
        // text.
        std::string error = "stale";
        const bool valid = validateOptions(options, error);
        EXPECT_EQ(valid, c.message[0] == '\0') << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // Covers the two fields that rows set to NaN; a row putting NaN in another field needs it
        // added here. The infinity row is not skipped, as infinity equals itself.
        if (std::isnan(options.musicVolume) || std::isnan(options.fxMix)) {
            continue; // NaN never compares equal
        }
        EXPECT_EQ(options, before) << c.what;
    }
}

} // namespace
} // namespace kavel
