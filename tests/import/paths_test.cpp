#include "import/paths.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TEST(LexicallyRelativePath, Cases) {
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/UNDERGROUND/T1U1.3DG", "/data", "UNDERGROUND/T1U1.3DG"},
        {"/data/a/b", "/data/", "a/b"},
        {"/data", "/data", "."},
        {"/data/x", "/data/y/z", "../../x"},
        {"/data/x", "/data/y/..", "x"},
        {"/data/x", "/data/./y", "../x"},
        {"rel/x", "rel", "x"},
        {"/abs/x", "rel", ""},
        {"rel/x", "/abs", ""},
        {"/a", "/b/../..", ""},
        {"\\\\?\\C:\\games\\kv", "\\\\?\\C:\\games\\kv", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lexicallyRelativePath(c.path, c.base).string(), c.expected) << c.path << " vs " << c.base;
    }
}

TEST(LexicallyRelativePath, LongPrefixOnBothSidesIsDropped) {
    // On this system the backslashes are part of one name, so the rest relates only as a whole.
    EXPECT_EQ(lexicallyRelativePath("\\\\?\\C:\\a", "\\\\?\\c:\\a").string(), ".");
    EXPECT_EQ(lexicallyRelativePath("\\\\?\\C:\\\\a", "\\\\?\\C:a").string(), ".");
    // Different drives never relate, even though the rest of the two paths is the same.
    EXPECT_EQ(lexicallyRelativePath("\\\\?\\C:\\a", "\\\\?\\D:\\a").string(), "");
    // Only an ASCII letter makes a drive: otherwise both sides are taken as they are.
    EXPECT_EQ(lexicallyRelativePath("\\\\?\\1:\\a", "\\\\?\\2:\\a").string(), "../\\\\?\\1:\\a");
}

} // namespace
} // namespace kavel
