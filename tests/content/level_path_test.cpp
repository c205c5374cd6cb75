/*
 * Two level path checks run over one table of names and must give the same verdict on each row.
 * They part only on names that begin with a star, which are valid transition targets but not valid
 * saved paths.
 */
#include "content/level_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kavel {
namespace {

TEST(LevelPath, TheRuleOfStoredLevelPaths) {
    // The last two rows sit on either side of the length limit: kLevelPathMaxBytes - 4 letters
    // plus the 4 bytes of ".3DG" make exactly the limit, and one more letter exceeds it. The row
    // with a NUL passes its length, 14, because a plain literal would end at "CAVE/T1".
    const std::pair<std::string, bool> cases[] = {
        {"CAVE/T1C2.3DG", true},
        {"cave/t1c2.3dg", true},
        {"T1C2.3Dg", true},
        {"CAVE/../T1C2.3DG", false},
        {"CAVE/./T1C2.3DG", false},
        {"./T1C2.3DG", false},
        {"/CAVE/T1C2.3DG", false},
        {"C:T1C2.3DG", false},
        {"CAVE\\T1C2.3DG", false},
        {"CAVE//T1C2.3DG", false},
        {"CAVE/T1C2.3DGS", false},
        {"CAVE/.3DG", false},
        {"CAVE/T1C2", false},
        {"CAVE/", false},
        {std::string("CAVE/T1\0C2.3DG", 14), false},
        {"", false},
        {std::string(kLevelPathMaxBytes - 4, 'A') + ".3DG", true},
        {std::string(kLevelPathMaxBytes - 3, 'A') + ".3DG", false},
    };
    for (const auto& [path, valid] : cases) {
        EXPECT_EQ(isValidSavedLevelPath(path), valid) << path.substr(0, 40) << " (" << path.size() << " bytes)";
        EXPECT_EQ(isValidTransitionTarget(path), valid) << path.substr(0, 40) << " (" << path.size() << " bytes)";
    }
    // An ending is a target whatever follows its star.
    for (const std::string& ending :
         {std::string("*"), std::string("*END"), "*" + std::string(2 * kLevelPathMaxBytes, '.')}) {
        EXPECT_TRUE(isValidTransitionTarget(ending)) << ending.substr(0, 40);
        EXPECT_FALSE(isValidSavedLevelPath(ending)) << ending.substr(0, 40);
    }
}

} // namespace
} // namespace kavel
