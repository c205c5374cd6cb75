// Saving zones: the countdown, the save request with its reserved price, the refusals and the
// report of the save.

#include "world_fixture.h"
#include "world/gameplay/saving_zones.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

constexpr float kTickMs = 20.0f; // exact in binary, so the hold reaches 5500 ms exactly
constexpr ContentPosition kTerminal{400.0f, 300.0f};
constexpr ContentPosition kAway{1000.0f, 600.0f};

struct ZoneWorld : WorldFixture {
    explicit ZoneWorld(bool withPlot = true) {
        set.addClass("THING", "Zone").statements = {textAssign("Saving-zone", {"yes"}),
                                                     textAssign("Bounding-box-size", {"64"})};
        set.addClass("THING", "Plot").statements = {textAssign("Saving-plot", {"yes"}), textAssign("Reward", {"-500"})};
        addPlayer(kAway.x, kAway.y);
        set.addObject("Zone", kTerminal.x, kTerminal.y); // 1
        if (withPlot) {
            set.addObject("Plot", kTerminal.x, kTerminal.y); // 2
        }
        loadOrFail();
        me().money = 1000;
    }
    GameWorld& w() { return *world; }
    ActorState& me() { return world->actors[world->player]; }
    void moveTo(ContentPosition p) { content.objects[world->player].position = p; }

    // The saving-zone message showing now, or "".
    std::string status() const {
        for (const WorldMessage& m : world->messages.entries) {
            if (m.kind == kMessageSavingZone) {
                return m.text;
            }
        }
        return {};
    }
};

TEST(SavingZones, CountdownThenRequestAfterFiveAndAHalfSeconds) {
    ZoneWorld f;
    GameWorld& w = f.w();
    f.moveTo(kTerminal);
    w.statusText = "old";
    w.advanceSavingZones(kTickMs); // entering shows nothing
    EXPECT_EQ(f.status(), "");
    EXPECT_EQ(w.savingZone.currentZone, std::optional<uint64_t>(2));
    EXPECT_EQ(w.statusText, "");

    std::vector<std::string> shown;
    int ticks = 0;
    while (!w.savingZone.saveRequest && ticks < 400) {
        w.advanceSavingZones(kTickMs);
        ++ticks;
        if (!w.savingZone.saveRequest && (shown.empty() || shown.back() != f.status())) {
            shown.push_back(f.status());
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Saving in 5 seconds", "Saving in 4 seconds", "Saving in 3 seconds",
                                               "Saving in 2 seconds", "Saving in 1 second", "Saving in 0 seconds"}));
    EXPECT_EQ(ticks, 275); // 5500 ms
    ASSERT_TRUE(w.savingZone.saveRequest);
    EXPECT_EQ(w.savingZone.saveRequest->zone, 2u);
    EXPECT_EQ(w.savingZone.saveRequest->price, 500);
    EXPECT_EQ(w.availableMoney(), 500); // the price is reserved
    EXPECT_EQ(f.me().money, 1000);

    // A pending request freezes the zone logic; leaving then shows nothing.
    f.moveTo(kAway);
    w.advanceSavingZones(kTickMs);
    EXPECT_EQ(w.savingZone.currentZone, std::optional<uint64_t>(2));
}

TEST(SavingZones, LeavingDuringTheCountdownSaysNoSaving) {
    ZoneWorld f;
    GameWorld& w = f.w();
    f.moveTo(kTerminal);
    for (int i = 0; i < 25; ++i) {
        w.advanceSavingZones(kTickMs);
    }
    f.moveTo(kAway);
    w.advanceSavingZones(kTickMs);
    EXPECT_EQ(f.status(), "No Saving.");
    EXPECT_EQ(w.messages.entries.back().durationMs, 1000.0);
    EXPECT_EQ(w.messages.entries.back().x, kTerminal.x - 150.0f);
    EXPECT_FALSE(w.savingZone.currentZone);
}

// Spots right of the terminal for a player of size 24 in a zone of size 64: the zone is entered
// within 88 iso units (111 px along x) and left beyond 112 (142 px).
constexpr ContentPosition kInside{kTerminal.x + 105.0f, kTerminal.y};
constexpr ContentPosition kRim{kTerminal.x + 125.0f, kTerminal.y};
constexpr ContentPosition kClear{kTerminal.x + 150.0f, kTerminal.y};

// Ticks until the zone asks for a save, at most `limit`; whether it asked.
bool tickUntilRequest(GameWorld& w, int limit) {
    for (int i = 0; i < limit && !w.savingZone.saveRequest; ++i) {
        w.advanceSavingZones(kTickMs);
    }
    return w.savingZone.saveRequest.has_value();
}

TEST(SavingZones, TurningOnTheRimIsOneVisitAndOneCharge) {
    ZoneWorld f;
    GameWorld& w = f.w();
    f.me().bodySize = 24.0f;
    f.moveTo(kInside);
    w.advanceSavingZones(kTickMs);
    ASSERT_EQ(w.savingZone.currentZone, std::optional<uint64_t>(2));
    // Sliding out to the rim during the countdown neither cancels nor restarts it.
    for (int i = 0; i < 100; ++i) {
        f.moveTo(i % 2 == 0 ? kRim : kInside);
        w.advanceSavingZones(kTickMs);
    }
    EXPECT_NE(f.status(), "No Saving.");
    EXPECT_EQ(w.savingZone.zoneHoldMs, 2000.0);
    ASSERT_TRUE(tickUntilRequest(w, 176));
    w.finishZoneSave(true, "");
    EXPECT_EQ(f.me().money, 500);

    // After the save the vehicle turns and slides on the rim for a minute: no second charge.
    for (int i = 0; i < 3000; ++i) {
        f.moveTo(i % 7 < 3 ? kRim : kInside);
        w.advanceSavingZones(kTickMs);
    }
    EXPECT_FALSE(w.savingZone.saveRequest);
    EXPECT_EQ(f.me().money, 500);

    // Clear of the zone the visit ends, silently after a save; coming back is a new visit.
    f.moveTo(kClear);
    w.advanceSavingZones(kTickMs);
    EXPECT_FALSE(w.savingZone.currentZone);
    EXPECT_EQ(f.status(), "Saving Completed.");
    f.moveTo(kRim); // the rim does not count as entering
    w.advanceSavingZones(kTickMs);
    EXPECT_FALSE(w.savingZone.currentZone);
    f.moveTo(kInside);
    w.advanceSavingZones(kTickMs);
    w.advanceSavingZones(kTickMs);
    EXPECT_EQ(f.status(), "Saving in 5 seconds");
    EXPECT_TRUE(tickUntilRequest(w, 276));
}

TEST(SavingZones, AGameLoadedInTheZoneDoesNotPayForItsSaveAgain) {
    struct Case {
        const char* name;
        std::optional<uint64_t> restoredZone;
        double restoredHoldMs;
        bool restoredHandled;
    };
    // The zone's own save, a save from before the zone was entered, one from during the countdown.
    const Case cases[] = {{"saved by the zone", 2, 5500.0, true},
                          {"saved before entering", std::nullopt, 0.0, false},
                          {"saved during the countdown", 2, 3000.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneWorld f;
        GameWorld& w = f.w();
        f.me().bodySize = 24.0f;
        f.moveTo(kInside);
        w.savingZone = SavingZoneState{c.restoredZone, c.restoredHoldMs, c.restoredHandled, std::nullopt};
        settleSavingZoneAfterLoad(w);
        EXPECT_EQ(w.savingZone.currentZone, std::optional<uint64_t>(2));
        EXPECT_FALSE(tickUntilRequest(w, 3000));
        EXPECT_EQ(f.status(), "");
        // Driving away and back is a new visit, with its countdown and its price.
        f.moveTo(kClear);
        w.advanceSavingZones(kTickMs);
        f.moveTo(kInside);
        EXPECT_TRUE(tickUntilRequest(w, 277));
    }

    // Loaded away from the terminal, a zone remembered by the save is no longer current: the
    // next tick says nothing about leaving it.
    ZoneWorld away;
    away.me().bodySize = 24.0f;
    away.w().savingZone = SavingZoneState{2, 3000.0, false, std::nullopt};
    settleSavingZoneAfterLoad(away.w());
    EXPECT_FALSE(away.w().savingZone.currentZone);
    away.w().advanceSavingZones(kTickMs);
    EXPECT_EQ(away.status(), "");
}

TEST(SavingZones, NotEnoughCashRefusesWithVoiceAndText) {
    ZoneWorld f;
    GameWorld& w = f.w();
    f.me().money = 499;
    f.moveTo(kTerminal);
    for (int i = 0; i < 276; ++i) {
        w.advanceSavingZones(kTickMs);
    }
    EXPECT_FALSE(w.savingZone.saveRequest);
    EXPECT_TRUE(w.savingZone.zoneHandled);
    EXPECT_EQ(f.status(), "Not enough Cash Kavel !\n You need 500 $\n  to save this game ...");
    ASSERT_FALSE(w.events.empty());
    EXPECT_EQ(w.events.back().text, "V-NEED-CASH.WAV");
    EXPECT_EQ(w.events.back().timeoutMs, 5000);
    // Leaving after a refusal shows nothing more.
    f.moveTo(kAway);
    w.advanceSavingZones(kTickMs);
    EXPECT_EQ(f.status(), "Not enough Cash Kavel !\n You need 500 $\n  to save this game ...");
}

TEST(SavingZones, ZoneWithoutPlotOrHiddenPlayerNeverTriggers) {
    ZoneWorld noPlot(false);
    noPlot.moveTo(kTerminal);
    noPlot.w().advanceSavingZones(kTickMs);
    EXPECT_FALSE(noPlot.w().savingZone.currentZone);

    ZoneWorld hidden;
    hidden.moveTo(kTerminal);
    hidden.content.objects[hidden.w().player].flags.invisible = true;
    hidden.w().advanceSavingZones(kTickMs);
    EXPECT_FALSE(hidden.w().savingZone.currentZone);
}

TEST(SavingZones, FinishZoneSaveChargesOnlyOnSuccess) {
    ZoneWorld f;
    GameWorld& w = f.w();
    w.finishZoneSave(true, ""); // nothing pending
    EXPECT_EQ(f.me().money, 1000);

    w.savingZone.saveRequest = SaveRequest{2, 500};
    w.finishZoneSave(false, "disk full");
    EXPECT_EQ(f.me().money, 1000);
    EXPECT_FALSE(w.savingZone.saveRequest);
    EXPECT_EQ(f.status(), "Cannot save: disk full");
    EXPECT_EQ(w.messages.entries.back().durationMs, 5000.0);
    EXPECT_EQ(w.diagnostics.back(), "Cannot save: disk full");

    w.savingZone.saveRequest = SaveRequest{2, 500};
    const size_t events = w.events.size();
    w.finishZoneSave(true, "");
    EXPECT_EQ(f.me().money, 500);
    EXPECT_EQ(f.status(), "Saving Completed.");
    ASSERT_EQ(w.events.size(), events + 1);
    EXPECT_EQ(w.events.back().kind, 11);

    w.savingZone.saveRequest = SaveRequest{2, 0};
    w.messages.language = 2;
    w.finishZoneSave(true, "");
    EXPECT_EQ(w.events.size(), events + 1); // no money event for a free save
    EXPECT_EQ(f.status(), "Sauvegarde Termin\xE9"
                          "e");
}

TEST(SavingZones, PromptsBlinkNearbyAndChangeLanguageAtOnce) {
    ZoneWorld f;
    GameWorld& w = f.w();
    ASSERT_EQ(w.messages.savePrompts.size(), 1u);
    w.showSavingZoneOffer(2); // a second offer for the same terminal adds nothing
    ASSERT_EQ(w.messages.savePrompts.size(), 1u);
    const SavePrompt& prompt = w.messages.savePrompts[0];
    EXPECT_EQ(prompt.message.text, "Save your game for 500 $");

    w.advanceSavingZones(kTickMs);
    EXPECT_FALSE(prompt.visible);
    f.moveTo({kTerminal.x + 100.0f, kTerminal.y + 50.0f});
    for (int i = 0; i < 51; ++i) {
        w.advanceSavingZones(kTickMs);
    }
    EXPECT_TRUE(prompt.visible);
    EXPECT_TRUE(prompt.blinkHidden); // the blink turned after a second

    w.messages.showZoneStatus("Saving in 3 seconds", 0, 0, 500.0);
    EXPECT_EQ(w.messages.setSavePromptLanguage(2), 2);
    EXPECT_EQ(prompt.message.text, "Sauvez votre partie pour 500 $");
    EXPECT_EQ(f.status(), "Saving in 3 seconds"); // shown statuses keep their text
}

} // namespace
} // namespace kavel
