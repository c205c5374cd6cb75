// The cursor a restored main channel resumes with, and the sequence it runs on: a body with an
// alternate bank shows that bank's first sequence, and a saved first step whose time fits the
// channel's own first step but not the alternate's is brought down to the alternate's.

#include "render/snapshot/render_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

GafSequence sequenceStartingWith(uint32_t firstDuration) {
    GafSequence sequence;
    sequence.flags = kCursorLoop;
    sequence.steps.resize(2);
    sequence.steps[0].duration = firstDuration;
    sequence.steps[1].duration = 3;
    return sequence;
}

// The channel's own bank: sequence 1 starts with a 70 ms step, sequence 2 with 14 ms. The alternate
// bank's first sequence starts with 28 ms.
struct Banks {
    GafAnimation own;
    GafAnimation alternate;
    GafAnimation emptyAlternate;

    Banks() {
        own.sequences = {sequenceStartingWith(5), sequenceStartingWith(1)};
        alternate.sequences = {sequenceStartingWith(2), sequenceStartingWith(7)};
    }

    RenderChannelLayout::Channel channel(const GafAnimation* alternateBank) const {
        RenderChannelLayout::Channel channel;
        channel.owner = 1;
        channel.sequence = 1;
        channel.bank = &own;
        channel.alternateBank = alternateBank;
        return channel;
    }
};

enum class Alternate { Present, Absent, WithoutSequences };

struct CursorCase {
    const char* name;
    Alternate alternate;
    uint32_t number;
    double savedMs;
    double resumedMs;
    // The channel plays sequence 1; a record may name another, whose first step (14 ms) must not
    // set the window.
    uint32_t recordSequence = 1;
};

TEST(SavedChannelCursor, TheFirstStepTakesTheAlternateDurationOnlyInsideItsWindow) {
    // The window is above the alternate's first step (28 ms) and up to the channel's own first step
    // (70 ms); the rows just past each bound hold it to the millisecond.
    const CursorCase cases[] = {
        {"below the window", Alternate::Present, 1, 20.0, 20.0},
        {"just below the alternate's duration", Alternate::Present, 1, 27.5, 27.5},
        {"at the alternate's duration", Alternate::Present, 1, 28.0, 28.0},
        {"just above the alternate's duration", Alternate::Present, 1, 29.0, 28.0},
        {"inside the window", Alternate::Present, 1, 50.0, 28.0},
        {"at the own duration", Alternate::Present, 1, 70.0, 28.0},
        {"just above the own duration", Alternate::Present, 1, 71.0, 71.0},
        {"above the window", Alternate::Present, 1, 90.0, 90.0},
        {"record on another sequence, inside the channel's window", Alternate::Present, 1, 50.0, 28.0, 2},
        {"second step inside the window", Alternate::Present, 2, 50.0, 50.0},
        {"second step above the window", Alternate::Present, 2, 90.0, 90.0},
        {"no alternate, inside the window", Alternate::Absent, 1, 50.0, 50.0},
        {"no alternate, second step", Alternate::Absent, 2, 50.0, 50.0},
        {"alternate without sequences", Alternate::WithoutSequences, 1, 50.0, 50.0},
    };
    const Banks banks;
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GafAnimation* alternate = c.alternate == Alternate::Present            ? &banks.alternate
                                        : c.alternate == Alternate::WithoutSequences ? &banks.emptyAlternate
                                                                                     : nullptr;
        RenderChannelState record;
        record.sequence = c.recordSequence;
        record.cursor = {c.number, kCursorLoop, c.savedMs};
        const AnimationCursorState resumed = savedChannelCursor(banks.channel(alternate), record);
        EXPECT_EQ(resumed.timeLeft, c.resumedMs);
        EXPECT_EQ(resumed.number, c.number);
        EXPECT_EQ(resumed.flags, kCursorLoop);
    }
}

TEST(SavedChannelCursor, TheCursorRunsOnTheAlternateFirstSequenceElseOnTheSavedOne) {
    const Banks banks;
    RenderChannelState record;
    record.sequence = 2;
    EXPECT_EQ(savedChannelCursorSequence(banks.channel(&banks.alternate), record), &banks.alternate.sequences[0]);
    EXPECT_EQ(savedChannelCursorSequence(banks.channel(nullptr), record), &banks.own.sequences[1]);
    EXPECT_EQ(savedChannelCursorSequence(banks.channel(&banks.emptyAlternate), record), &banks.own.sequences[1]);
    record.sequence = 3;
    EXPECT_EQ(savedChannelCursorSequence(banks.channel(nullptr), record), nullptr);
    EXPECT_EQ(savedChannelCursorSequence(banks.channel(&banks.alternate), record), &banks.alternate.sequences[0]);
}

// The check a restore runs: a saved first step inside the window restores on the alternate's first
// sequence; the same time on a later step is too long for it and is refused.
TEST(SavedChannelCursor, ARestoreAcceptsTheFirstStepInsideTheWindow) {
    const Banks banks;
    RenderChannelLayout layout;
    layout.objectCount = 1;
    layout.channels = {banks.channel(&banks.alternate)};
    layout.banks = {{"body.gaf", &banks.own}};
    SceneRenderSnapshot snapshot;
    snapshot.objectCount = 1;
    RenderChannelState& record = snapshot.channels.emplace_back();
    record.owner = 1;
    record.bankName = "BODY.GAF";
    record.sequence = 1;
    record.cursor = {1, kCursorLoop, 50.0};
    std::string error;
    std::vector<size_t> sources;
    EXPECT_TRUE(checkSavedRenderChannels(layout, snapshot, &sources, error)) << error;
    EXPECT_EQ(sources, std::vector<size_t>{0});

    record.cursor.number = 2;
    EXPECT_FALSE(checkSavedRenderChannels(layout, snapshot, nullptr, error));
    EXPECT_EQ(error, "invalid saved render channel");
}

} // namespace
} // namespace kavel
