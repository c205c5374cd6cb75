/*
 * Checks how the difficulty table is read from class documents for one requested level. The
 * helpers build a SceneContent in memory, run the parser on it, and check its contract on the way:
 * success clears the error text, and failure leaves the output as it was. A "difficulty-level"
 * line opens a section, the keys after it belong to that level until the next such line or the end
 * of the file, and a level without a section keeps its defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/content_readings/difficulty.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

// Turns each node list into a class document of its own, with a numbered source name. A bare "1.3"
// node goes in front, so the parser has to get past a leading line that is no assignment.
SceneContent withClassFiles(std::vector<std::vector<TextNode>> files) {
    SceneContent content;
    for (size_t i = 0; i < files.size(); ++i) {
        ContentDocument document;
        document.source = "COMMON/F" + std::to_string(i) + ".3DC";
        document.nodes.push_back(textBare("1.3"));
        document.nodes.insert(document.nodes.end(), files[i].begin(), files[i].end());
        content.classDocuments.push_back(std::move(document));
    }
    return content;
}

DifficultySettings settingsFor(const SceneContent& content, uint32_t level) {
    DifficultySettings out;
    // Starts with text in it, so the check below proves that a successful parse clears an old
    // message.
    std::string error = "stale";
    EXPECT_TRUE(parseDifficultyTable(content, level, out, error)) << error;
    EXPECT_EQ(error, "");
    return out;
}

std::string errorFor(const SceneContent& content, uint32_t level = 1) {
    DifficultySettings out;
    // A marker value no default uses: if the parser wrote to the output before finding the error,
    // 77 would be gone.
    out.playerNrjMax = 77.0f;
    std::string error;
    EXPECT_FALSE(parseDifficultyTable(content, level, out, error));
    EXPECT_EQ(out.playerNrjMax, 77.0f) << "output written on failure";
    return error;
}

// The two maxima default to 0 and the ratios to 1, so a ratio left at its default changes nothing
// when multiplied in.
void expectDefaults(const DifficultySettings& s, int32_t level) {
    EXPECT_EQ(s.level, level);
    EXPECT_EQ(s.playerShieldMax, 0.0f);
    EXPECT_EQ(s.playerNrjMax, 0.0f);
    for (const float ratio :
         {s.nmyScanDelayRatio, s.nmyScanRangeRatio, s.nmyShieldUpStepRatio, s.playerShieldUpStepRatio,
          s.mineRandomCountRatio, s.nmyFireDelayRatio, s.shieldUpItemValueRatio, s.nrjUpItemValueRatio}) {
        EXPECT_EQ(ratio, 1.0f);
    }
}

TEST(Difficulty, WithoutATableEveryLevelHasTheDefaults) {
    // The key stands outside a section, so its unreadable value "oops" is skipped without an
    // error.
    const SceneContent content = withClassFiles({{textAssign("player-shield-max", {"oops"})}, {}});
    for (uint32_t level = 0; level <= 3; ++level) {
        expectDefaults(settingsFor(content, level), static_cast<int32_t>(level));
    }
    // A bad requested level has its own message, apart from the one for a bad level written in the
    // table.
    EXPECT_EQ(errorFor(content, 4), "Invalid difficulty level");
    expectDefaults(DifficultySettings{}, 1);
}

TEST(Difficulty, ReadsEveryKeyOfTheRequestedLevel) {
    const char* keys[] = {"Player-Shield-Max",       "player-nrj-max",           "nmy-scan-delay-ratio",
                          "nmy-scan-range-ratio",    "nmy-shield-up-step-ratio", "player-shield-up-step-ratio",
                          "mine-random-count-ratio", "nmy-fire-delay-ratio",     "shield-up-item-value-ratio",
                          "nrj-up-item-value-ratio"};
    std::vector<TextNode> file = {textAssign("difficulty-level", {"2"})};
    for (size_t i = 0; i < std::size(keys); ++i) {
        // The value encodes the position of its key: index 0 gets 2.5 and index 9 gets 11.5, so
        // two swapped fields would show up below.
        file.push_back(textAssign(keys[i], {std::to_string(i + 2) + ".5"}));
    }
    // Still inside the level 2 section, this repeats a key that was set to 3.5. The later value
    // wins, and 1000000 is the largest one accepted.
    file.push_back(textAssign("player-nrj-max", {"1000000"}));
    file.push_back(textAssign("difficulty-level", {"0"}));
    // Belongs to level 0, so level 2 keeps 8.5 for this ratio. A ratio of 0 is valid here, unlike
    // a Player-Shield-Max of 0, which is an error.
    file.push_back(textAssign("mine-random-count-ratio", {"0"}));
    const SceneContent content = withClassFiles({file});
    const DifficultySettings s = settingsFor(content, 2);
    EXPECT_EQ(s.level, 2);
    EXPECT_EQ(s.playerShieldMax, 2.5f);
    EXPECT_EQ(s.playerNrjMax, 1000000.0f);
    EXPECT_EQ(s.nmyScanDelayRatio, 4.5f);
    EXPECT_EQ(s.nmyScanRangeRatio, 5.5f);
    EXPECT_EQ(s.nmyShieldUpStepRatio, 6.5f);
    EXPECT_EQ(s.playerShieldUpStepRatio, 7.5f);
    EXPECT_EQ(s.mineRandomCountRatio, 8.5f);
    EXPECT_EQ(s.nmyFireDelayRatio, 9.5f);
    EXPECT_EQ(s.shieldUpItemValueRatio, 10.5f);
    EXPECT_EQ(s.nrjUpItemValueRatio, 11.5f);

    const DifficultySettings zero = settingsFor(content, 0);
    EXPECT_EQ(zero.mineRandomCountRatio, 0.0f);
    EXPECT_EQ(zero.playerShieldMax, 0.0f);
    // Level 1 was never written: its defaults, though a table exists.
    expectDefaults(settingsFor(content, 1), 1);
}

TEST(Difficulty, SectionsEndWithTheirFile) {
    // The section for level 3 is opened in the first document and the key stands in the second,
    // where no section is open, so the 50 is not applied.
    const SceneContent content =
        withClassFiles({{textAssign("difficulty-level", {"3"})}, {textAssign("player-shield-max", {"50"})}});
    expectDefaults(settingsFor(content, 3), 3);
}

TEST(Difficulty, Errors) {
    struct Case {
        std::vector<TextNode> file;
        std::string message;
    };
    // Level 1 is also the level errorFor asks for by default, so the bad values below sit in the
    // requested section.
    const TextNode open = textAssign("difficulty-level", {"1"});
    const std::vector<Case> cases = {
        {{textBare("difficulty-level")}, "Missing difficulty level"},
        {{textAssign("Difficulty-Level", {"4"})}, "Invalid authored difficulty level"},
        {{textAssign("difficulty-level", {"-1"})}, "Invalid authored difficulty level"},
        {{textAssign("difficulty-level", {"1;"})}, "Invalid authored difficulty level"},
        {{textAssign("difficulty-level", {"x"})}, "Invalid authored difficulty level"},
        {{open, textBare("Player-Nrj-Max")}, "Missing difficulty value: Player-Nrj-Max"},
        {{open, textAssign("Player-Shield-Max", {"0"})}, "Invalid difficulty value: Player-Shield-Max"},
        {{open, textAssign("nmy-fire-delay-ratio", {"1000000.1"})}, "Invalid difficulty value: nmy-fire-delay-ratio"},
        {{open, textAssign("nmy-fire-delay-ratio", {"-1"})}, "Invalid difficulty value: nmy-fire-delay-ratio"},
        {{open, textAssign("nmy-fire-delay-ratio", {"1.5;"})}, "Invalid difficulty value: nmy-fire-delay-ratio"},
        {{open, textAssign("nmy-fire-delay-ratio", {"inf"})}, "Invalid difficulty value: nmy-fire-delay-ratio"},
        {{open, textAssign("nmy-fire-delay-ratio", {"nan"})}, "Invalid difficulty value: nmy-fire-delay-ratio"},
        // Numbers are strict: no "+" sign, and no value that rounds to zero.
        {{textAssign("difficulty-level", {"+1"})}, "Invalid authored difficulty level"},
        {{open, textAssign("nmy-fire-delay-ratio", {"+1.5"})}, "Invalid difficulty value: nmy-fire-delay-ratio"},
        {{open, textAssign("mine-random-count-ratio", {"1e-50"})}, "Invalid difficulty value: mine-random-count-ratio"},
    };
    // Each case is parsed as a single document. The messages repeat the key in the spelling of the
    // input, as in "Player-Nrj-Max".
    for (const Case& c : cases) {
        EXPECT_EQ(errorFor(withClassFiles({c.file})), c.message) << c.message;
    }
}

} // namespace
} // namespace kavel
