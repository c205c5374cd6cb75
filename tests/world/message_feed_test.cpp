/*
 * Checks the on-screen message feed, the save prompts and zone status it carries, and two small
 * lookups for surprise names and voice remarks. Posting goes through one list of entries: a new
 * message removes what currently shows at its spot, is appended at the end, and the oldest entry
 * gives way when the list is full. Save prompts live in a list of their own and are reworded when
 * the language changes, while entries already posted keep their text. Tests set elapsed time and
 * drift directly on entries, since nothing here advances the clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world/records/saving_zone.h"
#include "world/records/world_messages.h"
#include "world/records/world_voices.h"

namespace kavel {
namespace {

TEST(MessageFeed, TheOldestMessageMakesRoom) {
    MessageFeed feed;
    // One more than the 256 the feed holds, so "0" is pushed out and "1" becomes the oldest.
    for (int i = 0; i < 257; ++i) {
        WorldMessage message;
        message.text = std::to_string(i);
        feed.push(std::move(message));
    }
    ASSERT_EQ(feed.entries.size(), 256u);
    EXPECT_EQ(feed.entries.front().text, "1");
    EXPECT_EQ(feed.entries.back().text, "256");

    // Were the empty message stored, it would push out "1" and the front would be "2".
    feed.push(WorldMessage{});
    EXPECT_EQ(feed.entries.front().text, "1"); // an empty text is dropped
}

TEST(MessageFeed, PushReplacesTheMessageShowingAtItsSpot) {
    MessageFeed feed;
    feed.pushMessage(5, "a", 100.0f, 138.0f, false, 1);
    feed.pushMessage(5, "b", 100.0f, 139.0f, false, 1);
    // Spots are compared in whole pixels: (100.7, 138.2) becomes (100, 138), which removes "a",
    // while "b" one pixel lower stays. The new message goes to the end, not into the place of the
    // old one.
    feed.pushMessage(5, "c", 100.7f, 138.2f, true, 0x123456);
    ASSERT_EQ(feed.entries.size(), 2u);
    EXPECT_EQ(feed.entries[0].text, "b");
    const WorldMessage& c = feed.entries[1];
    EXPECT_EQ(c.text, "c");
    EXPECT_EQ(c.x, 100.0f);
    EXPECT_EQ(c.y, 138.0f);
    EXPECT_TRUE(c.worldSpace);
    EXPECT_EQ(c.colour, 0x123456);
    EXPECT_EQ(c.durationMs, 2000.0);
    EXPECT_EQ(c.font, 6);
    EXPECT_FALSE(c.spot || c.typewriter);

    // 139.9 falls to 139, the spot of "b". The removal happens before the empty text is dropped,
    // so an empty push works as an eraser.
    feed.pushMessage(5, "", 100.0f, 139.9f, false, 1); // only erases
    ASSERT_EQ(feed.entries.size(), 1u);
    EXPECT_EQ(feed.entries[0].text, "c");
}

TEST(MessageFeed, TheSpotOfADriftingMessageIsWhereItShowsNow) {
    MessageFeed feed;
    feed.pushMessage(4, "drifting", 50.0f, 100.0f, false, 1);
    // A drift of 1 over 14 ms moves the message one pixel down, from 100 to 101, and the match
    // uses that current position instead of the posted one.
    feed.entries[0].drift = 1.0f;
    feed.entries[0].elapsedMs = 14.0;
    feed.pushMessage(4, "new", 50.0f, 100.0f, false, 1);
    EXPECT_EQ(feed.entries.size(), 2u); // the drifting one has moved on to 101
    feed.pushMessage(4, "newer", 50.0f, 101.0f, false, 1);
    ASSERT_EQ(feed.entries.size(), 2u);
    EXPECT_EQ(feed.entries[0].text, "new");
    EXPECT_EQ(feed.entries[1].text, "newer");

    // Index 0 is now "new", since "newer" removed the drifting message. With a NaN time its
    // position is NaN, which equals nothing, so it survives a push to its own spot.
    feed.entries[0].elapsedMs = NAN;
    feed.entries[0].drift = 1.0f;
    feed.pushMessage(4, "x", 50.0f, 100.0f, false, 1);
    EXPECT_EQ(feed.entries.size(), 3u); // NaN never matches
}

TEST(MessageFeed, SpotMessagesMergeOrReplace) {
    MessageFeed feed;
    feed.postSpotMessage(8, "DANGER", 100.0f, 100.0f, 500.0, true);
    const WorldMessage& first = feed.entries[0];
    EXPECT_TRUE(first.spot && first.typewriter);
    EXPECT_EQ(first.font, 3);
    EXPECT_EQ(first.blinkMode, 1);
    EXPECT_EQ(first.colour, 0xFFFFFF);
    feed.entries[0].elapsedMs = 300.0;
    // Merging the same text gives it the full new time from now on: 300 already shown plus 500
    // makes 800, not 500 + 500. The entry keeps its elapsed time.
    feed.postSpotMessage(8, "DANGER", 100.0f, 100.0f, 500.0, true);
    ASSERT_EQ(feed.entries.size(), 1u);
    EXPECT_EQ(feed.entries[0].durationMs, 800.0);

    // A different text at the spot cannot merge even with merging asked for, so it replaces the
    // old one and starts from 0.
    feed.postSpotMessage(8, "WARNING", 100.0f, 100.0f, 500.0, true);
    ASSERT_EQ(feed.entries.size(), 1u);
    EXPECT_EQ(feed.entries[0].text, "WARNING");
    EXPECT_EQ(feed.entries[0].elapsedMs, 0.0);
    feed.postSpotMessage(7, "WARNING", 100.0f, 100.0f, 4000.0, false); // without merge: replaced
    ASSERT_EQ(feed.entries.size(), 1u);
    EXPECT_EQ(feed.entries[0].durationMs, 4000.0);
    EXPECT_EQ(feed.entries[0].kind, 7);
}

TEST(MessageFeed, TextsInBothLanguages) {
    // Language 1 is English and 2 French. Texts are compared byte for byte, including the spacing,
    // the line breaks and the accented letter as the single byte E9. A key number keeps its sign,
    // as in #-4.
    const struct {
        int32_t language;
        void (*post)(MessageFeed&);
        const char* text;
        int32_t kind;
    } cases[] = {
        {1, [](MessageFeed& f) { f.pushFastKillBonus("Ann", 300); }, "Well done Ann !!!\nFast Kill Bonus +300 $", 5},
        {2, [](MessageFeed& f) { f.pushFastKillBonus("Ann", 300); },
         "Bien jou\xE9 Ann !!!\nBonus de Tir Rapide +300 $", 5},
        {1, [](MessageFeed& f) { f.pushNeedCashForMap("Ann"); }, "Ann,\n   you need MORE Cash\n     to see the Map !", 1},
        {2, [](MessageFeed& f) { f.pushNeedCashForMap("Ann"); }, "Ann,\n   il faut PLUS d'argent\n     pour voir le Plan !",
         1},
        {1, [](MessageFeed& f) { f.postCodeMessage(12, false, 1, false); }, "Key #12 !", 4},
        {2, [](MessageFeed& f) { f.postCodeMessage(12, false, 1, false); }, "Clef #12", 4},
        {1, [](MessageFeed& f) { f.postCodeMessage(3, true, 2, false); }, "Code #3 : part 2 !", 4},
        {2, [](MessageFeed& f) { f.postCodeMessage(3, true, 2, false); }, "Code #3 : partie 2 !", 4},
        {1, [](MessageFeed& f) { f.postCodeMessage(3, true, 2, true); }, "Code #3 complete !", 4},
        {2, [](MessageFeed& f) { f.postCodeMessage(3, true, 2, true); }, "Code #3 complet !", 4},
        {1, [](MessageFeed& f) { f.postActivationMessage(-4, false); }, "Using Key #-4 !", 10},
        {1, [](MessageFeed& f) { f.postActivationMessage(9, true); }, "Using Code #9 !", 10},
        {2, [](MessageFeed& f) { f.postActivationMessage(9, false); }, "Activation Clef #9 !", 10},
        {2, [](MessageFeed& f) { f.postActivationMessage(9, true); }, "Activation Code #9 !", 10},
    };
    for (const auto& c : cases) {
        // A new feed for each row keeps the count at one; messages sharing a spot would otherwise
        // replace each other.
        MessageFeed feed;
        feed.language = c.language;
        c.post(feed);
        ASSERT_EQ(feed.entries.size(), 1u) << c.text;
        EXPECT_EQ(feed.entries[0].text, c.text);
        EXPECT_EQ(feed.entries[0].kind, c.kind) << c.text;
    }
}

TEST(MessageFeed, PlacesAndStylesOfTheTexts) {
    MessageFeed feed;
    // Placed where the bonus appears, so the bonus removes it. Its kind is 4 and the bonus has 5,
    // which shows that the kind plays no part in the match.
    feed.pushMessage(4, "old", 100.0f, 138.0f, false, 1);
    feed.pushFastKillBonus("Ann", 2);
    ASSERT_EQ(feed.entries.size(), 1u);
    EXPECT_EQ(feed.entries[0].colour, 0xFF2010);
    EXPECT_EQ(feed.entries[0].durationMs, 8000.0);

    feed.pushNeedCashForMap("Ann");
    feed.pushNeedCashForMap("Ann"); // appended, nothing replaced
    ASSERT_EQ(feed.entries.size(), 3u);
    EXPECT_EQ(feed.entries[2].x, 120.0f);
    EXPECT_EQ(feed.entries[2].y, 240.0f);
    EXPECT_EQ(feed.entries[2].colour, 0xFFFFFF);

    feed.postCodeMessage(1, false, 1, false);
    EXPECT_EQ(feed.entries.back().colour, 0x00FF00);
    feed.postActivationMessage(1, false);
    EXPECT_EQ(feed.entries.back().colour, 0xFFFFFF);
    EXPECT_EQ(feed.entries.back().x, 220.0f);
    EXPECT_EQ(feed.entries.back().y, 140.0f);
}

TEST(MessageFeed, SavePromptsFollowTheLanguage) {
    MessageFeed feed;
    // The text is set 200 to the left of the given point and 100 above it, in whole pixels: 300.6
    // gives 100 and 200.2 gives 100. The prompt starts hidden.
    feed.addSavePrompt(4, 1500, 300.6f, 200.2f);
    ASSERT_EQ(feed.savePrompts.size(), 1u);
    const SavePrompt& prompt = feed.savePrompts[0];
    EXPECT_EQ(prompt.zoneObject, 4u);
    EXPECT_EQ(prompt.price, 1500);
    EXPECT_FALSE(prompt.visible || prompt.blinkHidden);
    EXPECT_EQ(prompt.blinkTimerMs, 1000.0);
    EXPECT_EQ(prompt.message.text, "Save your game for 1500 $");
    EXPECT_EQ(prompt.message.kind, 6);
    EXPECT_EQ(prompt.message.x, 100.0f);
    EXPECT_EQ(prompt.message.y, 100.0f);
    EXPECT_TRUE(prompt.message.worldSpace);
    EXPECT_EQ(prompt.message.blinkMode, 5);
    EXPECT_EQ(prompt.message.durationMs, 99999999.0);

    feed.pushMessage(4, "other", 1.0f, 1.0f, false, 1);
    // The call returns the language now in force. It rebuilds the text of existing prompts from
    // their stored price, and prompts added later follow it too.
    EXPECT_EQ(feed.setSavePromptLanguage(2), 2);
    EXPECT_EQ(feed.savePrompts[0].message.text, "Sauvez votre partie pour 1500 $");
    EXPECT_EQ(feed.entries[0].text, "other");
    feed.addSavePrompt(5, 7, 0.0f, 0.0f);
    EXPECT_EQ(feed.savePrompts[1].message.text, "Sauvez votre partie pour 7 $");
    // An unknown language number falls back to 1, both in the returned value and in the feed.
    EXPECT_EQ(feed.setSavePromptLanguage(7), 1);
    EXPECT_EQ(feed.savePrompts[1].message.text, "Save your game for 7 $");
    EXPECT_EQ(feed.language, 1);
}

TEST(MessageFeed, OneZoneStatusAtATime) {
    MessageFeed feed;
    feed.pushMessage(4, "kept", 1.0f, 1.0f, false, 1);
    feed.showZoneStatus("Saving in 5 seconds", 400.9f, 300.0f, 500.0);
    feed.pushMessage(5, "kept too", 2.0f, 2.0f, false, 1);
    // The second status takes the place of the first and goes to the end, behind "kept too", while
    // unrelated messages stay in order. It is placed 150 left and 50 above the given point: 400
    // gives 250 and 300 gives 250.
    feed.showZoneStatus(std::string(kZoneSavedText.french), 400.0f, 300.0f, 3000.0);
    ASSERT_EQ(feed.entries.size(), 3u);
    EXPECT_EQ(feed.entries[0].text, "kept");
    EXPECT_EQ(feed.entries[1].text, "kept too");
    const WorldMessage& status = feed.entries[2];
    // The literal is split because a hex escape takes in as many hex digits as follow; in one
    // piece the final e would become part of the escape.
    EXPECT_EQ(status.text, "Sauvegarde Termin\xE9"
                           "e");
    EXPECT_EQ(status.x, 250.0f);
    EXPECT_EQ(status.y, 250.0f);
    EXPECT_EQ(status.blinkMode, 7);
    EXPECT_EQ(status.durationMs, 3000.0);
    EXPECT_TRUE(status.worldSpace);
    // The return value is the number of entries removed, so 1 confirms that a single status was
    // left.
    EXPECT_EQ(eraseSavingZoneMessages(feed.entries), 1u);
}

TEST(MessageFeed, SurpriseNames) {
    // Singular and plural give the same type, and the odd spelling below is the one the table
    // knows. Unknown names, empty ones included, give 0.
    EXPECT_EQ(surpriseTypeByName("malus-reverse-command"), 2);
    EXPECT_EQ(surpriseTypeByName("malus-reverse-commands"), 2);
    EXPECT_EQ(surpriseTypeByName("bonus-time-decceleration"), 16);
    EXPECT_EQ(surpriseTypeByName("bonus-nop"), 20);
    EXPECT_EQ(surpriseTypeByName("Bonus-Nop"), 0); // exact bytes
    EXPECT_EQ(surpriseTypeByName(""), 0);
}

TEST(WorldVoices, ClockPicksTheRemark) {
    EXPECT_EQ(voiceByClock(kPraiseVoices, 13.9, kPraiseVoiceMask), "V-THE-BEST.WAV"); // 13 & 7 = 5
    // A remark may be empty, meaning that at this clock value there is nothing to say.
    EXPECT_EQ(voiceByClock(kHurtVoices, 5.0, kHurtVoiceMask), "");
    EXPECT_EQ(voiceByClock(kHurtVoices, 8.0, kHurtVoiceMask), "V-OOH.WAV");
    // A negative or NaN clock must still give a usable entry. NaN needs care because converting it
    // to an integer is undefined in C++.
    EXPECT_EQ(voiceByClock(kLockVoices, -3.0, kLockVoiceMask), "V-WARNING.WAV");
    EXPECT_EQ(voiceByClock(kLockVoices, NAN, kLockVoiceMask), "V-WARNING.WAV");
}

} // namespace
} // namespace kavel
