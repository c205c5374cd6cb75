// Saving from the App: the synchronous save, the background save of a saving zone with its poll,
// the retry session kept beside the saves, and the saved-session catalog the menu shows.

#include "app/session/save_game.h"

#include "app/menus/menu_actions.h"
#include "app/save_app_fixture.h"
#include "audio/audio_clip.h"
#include "persist/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Drives the save code through an App in a temporary folder and checks both the live world and the
// files left on disk. A save either finishes inside its call or runs as a task: one poll starts
// it, and a later poll takes the result and only then changes the live world. Zone saves and retry
// writes share one pending task, so tests drain it before they start the next. Each finished save
// also advances a catalog generation, by which a scan begun earlier is known to be stale. Files
// are read back with non-fatal checks, so a failed read still hands the caller whatever was filled
// in.
SaveData readBack(const fs::path& path) {
    SaveData save;
    std::string error;
    EXPECT_TRUE(readSaveFile(path.string(), save, error)) << path << ": " << error;
    return save;
}

// Registers an empty clip under the normalized path for the app's language, so a lookup of the
// saved-game voice finds an entry without a sound file on disk. The test that expects a voice cue
// calls this before its first poll.
void makeSavedVoiceAvailable(App& app) {
    const std::string path = "COMMON/DATA/SOUND/" + app.audio.language + "/" + kSavedVoiceName;
    app.audio.clips[normalizeSoundPath(path)] = std::make_shared<AudioClip>();
}

// Sets the purse and the zone's request together; the second value of the request is the price.
// Nothing starts here: the request waits in the world until a poll looks at it.
void requestZoneSave(App& app, int64_t price, int64_t money) {
    playerOf(app).money = money;
    app.world.savingZone.saveRequest = SaveRequest{0, price};
}

TEST(SaveGameNow, PriceAndDemoRefusals) {
    struct Case {
        int64_t price;
        int64_t money;
        bool demo;
        const char* error; // empty: saved
    };
    // The rows sit on the edges of the price check: 10 credits wanted with 9 held is refused, 10
    // with 10 passes and leaves 0 in the file. A negative price is refused with the same message
    // even though 100 credits are held, and a demo is refused even when the save is free.
    const Case cases[] = {
        {0, 0, false, ""},
        {10, 9, false, "Not enough credits to save."},
        {-1, 100, false, "Not enough credits to save."},
        {10, 10, false, ""},
        {0, 0, true, "Demo playback cannot be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.price << " of " << c.money << (c.demo ? " in a demo" : ""));
        SaveApp fixture;
        App& app = *fixture.app;
        app.demoActive = c.demo;
        playerOf(app).money = c.money;
        const uint64_t generation = app.catalogGeneration;
        std::string error;
        const bool saved = saveGameNow(app, c.price, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(saved, error.empty());
        // The live world is never charged by the save itself.
        EXPECT_EQ(playerOf(app).money, c.money);
        if (!saved) {
            // A refusal comes before any folder is made, so even the history folder must be
            // absent, and the unchanged generation keeps the catalog from being scanned for
            // nothing.
            EXPECT_FALSE(fs::exists(fixture.history()));
            EXPECT_EQ(app.catalogGeneration, generation);
            continue;
        }
        const fs::path file = fixture.history() / "s000.kvs";
        EXPECT_EQ(app.lastSaveText, file.string());
        const SaveData save = readBack(file);
        EXPECT_EQ(save.currentLevel, kSaveTestLevel);
        // The price is taken from the saved copy alone: at 10 of 10 the file holds 0 while the
        // live player still has 10. Charging the live world is left to the code that polls the
        // zone.
        EXPECT_EQ(playerOf(save).money, c.money - c.price);
        EXPECT_TRUE(save.restartCheckpoint.has_value());
        // Without a window there is no picture to keep beside the file.
        EXPECT_FALSE(fs::exists(fixture.history() / "s000.tga"));
        EXPECT_EQ(app.catalogGeneration, generation + 1);
        EXPECT_TRUE(app.catalogRefreshWanted);
    }
}

TEST(SaveGameNow, SlotSavesCreateTheFolderChainAndReplaceTheSlot) {
    SaveApp fixture;
    App& app = *fixture.app;
    // With this flag off the save goes to the slot path itself instead of a numbered file in the
    // history folder.
    app.slotIsDefault = false;
    app.saveSlotPath = (fixture.folder.root / "a" / "b" / "c" / "slot1.kvs").string();
    app.world.statusText = "terminal line";
    std::string error;
    ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
    EXPECT_EQ(app.lastSaveText, app.saveSlotPath);
    EXPECT_EQ(readBack(app.saveSlotPath).levels.at(kSaveTestLevel).world.statusText, "terminal line");

    // A second save replaces the slot whole; no history, no picture, no temporary file stays.
    playerOf(app).money = 77;
    // The price is passed to the save separately; the request is set because its presence in the
    // world is what makes the save drop the status line. With 77 credits and a price of 7 the file
    // must hold 70.
    app.world.savingZone.saveRequest = SaveRequest{0, 7};
    ASSERT_TRUE(saveGameNow(app, 7, error)) << error;
    const SaveData save = readBack(app.saveSlotPath);
    EXPECT_EQ(playerOf(save).money, 70);
    // Answering a zone, the terminal's line is not kept.
    EXPECT_EQ(save.levels.at(kSaveTestLevel).world.statusText, "");
    // Listing the whole folder, rather than testing for certain names, also catches a leftover
    // whose name the test could not foresee.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(app.saveSlotPath).parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"slot1.kvs"});

    // A file where the folder should be: nothing is written.
    app.saveSlotPath = (fixture.folder.root / "a" / "b" / "c" / "slot1.kvs" / "inner.kvs").string();
    // The parent of this path is the slot file just written, so the folder cannot be made. Only
    // the start of the message is compared, because the rest depends on the path and the system.
    EXPECT_FALSE(saveGameNow(app, 0, error));
    EXPECT_TRUE(error.starts_with("Cannot create save directory: ")) << error;
}

TEST(BackgroundSave, AZonePaysOnlyWhenTheResultIsTaken) {
    SaveApp fixture;
    App& app = *fixture.app;
    makeSavedVoiceAvailable(app);
    requestZoneSave(app, 100, 150);
    app.world.statusText = "terminal line";

    testing::internal::CaptureStdout();
    // The first poll starts the task and returns false, since no save has been completed yet.
    // Until the result is taken the player keeps all 150 credits and the request stays in place,
    // so a save that fails later needs no refund.
    EXPECT_FALSE(pollSaveTasks(app, true));
    EXPECT_TRUE(saveTaskPending(app));
    EXPECT_EQ(playerOf(app).money, 150);
    EXPECT_TRUE(app.world.savingZone.saveRequest.has_value());
    pollUntilTaken(app);
    const std::string out = testing::internal::GetCapturedStdout();

    const fs::path file = fixture.history() / "s000.kvs";
    EXPECT_EQ(out, "save complete: " + file.string() + "\n");
    EXPECT_EQ(playerOf(app).money, 50);
    EXPECT_FALSE(app.world.savingZone.saveRequest.has_value());
    EXPECT_EQ(app.lastSaveText, file.string());
    const SaveData save = readBack(file);
    // The file holds 150 - 100 = 50 although the live player still had 150 when the save began:
    // the price is deducted in the captured copy, and the live purse follows when the result is
    // taken.
    EXPECT_EQ(playerOf(save).money, 50);
    EXPECT_EQ(save.levels.at(kSaveTestLevel).world.statusText, "");
    ASSERT_TRUE(save.restartCheckpoint.has_value());
    // The checkpoint in the file comes from the level-start record, not from the moment of saving,
    // so its clock must equal the one held in memory.
    EXPECT_EQ(save.restartCheckpoint->world.clockMs, app.levelStart->world.clockMs);

    ASSERT_EQ(app.audio.voices.cues.size(), 1u);
    const VoiceCue& cue = app.audio.voices.cues[0];
    EXPECT_TRUE(cue.path.ends_with("v-game-saved.wav")) << cue.path;
    EXPECT_EQ(cue.spacing, 1000u);
    // The cue stays valid for 4000 after it falls due: its own spacing of 1000 plus a further
    // 3000.
    EXPECT_EQ(cue.expiry - cue.due, 1000u + 3000u);
    // The catalog is out of date and its scan has started.
    EXPECT_TRUE(catalogTaskPending(app));
}

TEST(BackgroundSave, FailuresChargeNothing) {
    // The task fails: the slot's folder cannot be made.
    {
        SaveApp fixture;
        App& app = *fixture.app;
        // A regular file takes the place of the folder. The temporary stream is closed at the end
        // of this statement, so the file is on disk before the save tries to create a folder
        // there.
        std::ofstream(fixture.folder.root / "blocker") << "x";
        app.saveSlotPath = (fixture.folder.root / "blocker" / "slot1.kvs").string();
        requestZoneSave(app, 100, 150);
        testing::internal::CaptureStdout();
        pollSaveTasks(app, true);
        // The missing folder is found by the task and not by the call that starts it, so the save
        // is pending here and the error arrives with its result.
        EXPECT_TRUE(saveTaskPending(app));
        pollUntilTaken(app);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(out.starts_with("save failed: Cannot create save directory: ")) << out;
        EXPECT_EQ(playerOf(app).money, 150);
        // The failed request is cleared; left in place, it would start the same failing save again
        // at the next poll. No catalog scan starts either, since no file was added.
        EXPECT_FALSE(app.world.savingZone.saveRequest.has_value());
        EXPECT_FALSE(catalogTaskPending(app));
    }
    // The task cannot start: the price is not there.
    {
        SaveApp fixture;
        App& app = *fixture.app;
        requestZoneSave(app, 10, 9);
        // A save that cannot start is reported on standard error, whereas the failure of a running
        // task above goes to standard output, so the two blocks capture different streams.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pollSaveTasks(app, true));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "save failed: Not enough credits to save.\n");
        EXPECT_FALSE(saveTaskPending(app));
        EXPECT_EQ(playerOf(app).money, 9);
        EXPECT_FALSE(app.world.savingZone.saveRequest.has_value());
        EXPECT_FALSE(fs::exists(fixture.history()));
    }
    // A demo starts nothing.
    {
        SaveApp fixture;
        App& app = *fixture.app;
        app.demoActive = true;
        requestZoneSave(app, 0, 9);
        EXPECT_FALSE(pollSaveTasks(app, true));
        EXPECT_FALSE(pollSaveTasks(app, false));
        EXPECT_FALSE(saveTaskPending(app));
        // Unlike a refusal for lack of credits, a demo leaves the request standing, in the
        // background form and in the synchronous one alike.
        EXPECT_TRUE(app.world.savingZone.saveRequest.has_value());
    }
}

// The text a saving zone shows for a failed save ("" when it shows none).
std::string zoneStatus(const App& app) {
    for (const WorldMessage& message : app.world.messages.entries) {
        if (message.kind == kMessageSavingZone) {
            return message.text;
        }
    }
    return "";
}

// A saving zone's refusal gives a reason the player can act on: the system's words when a file
// cannot be written, and for a world the save refuses (its judgement as the load's) "this game
// cannot be saved here", the judgement's own words going to standard error; both save forms.
TEST(BackgroundSave, AZonesRefusalSaysWhatThePlayerCanDo) {
    // The flag says whether the world itself was refused. When it is false the system's text is
    // passed through unchanged; when it is true the player gets the general sentence and the exact
    // cause is printed instead.
    EXPECT_EQ(zoneSaveFailureReason(false, "No space left on device"), "No space left on device");
    testing::internal::CaptureStderr();
    EXPECT_EQ(zoneSaveFailureReason(true, "invalid ordinary native AI family"), "this game cannot be saved here");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "save refused: invalid ordinary native AI family\n");

    struct Case {
        const char* what;
        bool worldRefused; // else the disk is full
        bool background;
        const char* shown;
        const char* detail; // on standard error
    };
    const Case cases[] = {
        {"a world the save refuses, in the background", true, true, "Cannot save: this game cannot be saved here",
         "save refused: invalid checkpoint actor numbers\n"},
        {"a world the save refuses, at once", true, false, "Cannot save: this game cannot be saved here",
         "save refused: invalid checkpoint actor numbers\n"},
        {"a full disk, in the background", false, true, "Cannot save: No space left on device", ""},
        {"a full disk, at once", false, false, "Cannot save: No space left on device", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveApp fixture;
        App& app = *fixture.app;
        requestZoneSave(app, 100, 150);
        if (c.worldRefused) {
            // A speed this large lies beyond what the save's judgement accepts for an actor, so
            // the world is refused while the disk works normally.
            playerOf(app).currentSpeed = 1e30f;
        } else {
            // The hook returns an error number for the step it is asked about, and 0 lets the step
            // go on. Only the write step fails here, with the error of a full disk, so the folder
            // is still made and the failure comes from the file itself.
            atomicWriteTestHook = [](AtomicWriteStep step, const std::string&, size_t) {
                return step == AtomicWriteStep::write ? ENOSPC : 0;
            };
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        pollSaveTasks(app, c.background);
        // The synchronous form has its answer after the single poll above; the background form
        // needs further polls until its result is taken, and only then does the zone show a
        // message.
        if (c.background) {
            pollUntilTaken(app);
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        // The text is not compared, but the capture has to be ended: the test library allows only
        // one capture of a stream at a time, and the next row starts another.
        testing::internal::GetCapturedStdout();
        // The hook is global, so it is cleared before the next row; otherwise that row's save
        // would meet the full disk as well.
        atomicWriteTestHook = nullptr;
        EXPECT_EQ(zoneStatus(app), c.shown);
        EXPECT_EQ(printed, c.detail);
        EXPECT_EQ(playerOf(app).money, 150);
        EXPECT_FALSE(fs::exists(fixture.history() / "s000.kvs"));
    }
}

TEST(BackgroundSave, SynchronousPollSavesAtOnce) {
    SaveApp fixture;
    App& app = *fixture.app;
    requestZoneSave(app, 100, 150);
    testing::internal::CaptureStdout();
    // True means a save was completed within this call, so the message, the charge and the cleared
    // request are all there on return. The last poll of this test returns false because the
    // request has been used up.
    EXPECT_TRUE(pollSaveTasks(app, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "save complete: " + (fixture.history() / "s000.kvs").string() + "\n");
    EXPECT_FALSE(saveTaskPending(app));
    EXPECT_EQ(playerOf(app).money, 50);
    // Nothing asked: nothing ran.
    EXPECT_FALSE(pollSaveTasks(app, false));
}

TEST(BackgroundSave, ARunningRetryWriteGoesFirst) {
    SaveApp fixture;
    App& app = *fixture.app;
    storeRetrySession(app);
    ASSERT_TRUE(saveTaskPending(app));
    // The request arrives while the retry write holds the single task slot, so it has to wait in
    // the world instead of being started or lost.
    requestZoneSave(app, 0, 0);
    // The poll that takes the retry result starts nothing more.
    pollUntilTaken(app);
    EXPECT_TRUE(app.world.savingZone.saveRequest.has_value());
    EXPECT_TRUE(fs::exists(retrySessionPath(app.saveSlotPath, "P")));
    // The next one starts the save.
    testing::internal::CaptureStdout();
    pollSaveTasks(app, true);
    EXPECT_TRUE(saveTaskPending(app));
    pollUntilTaken(app);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("save complete: "));
}

TEST(BackgroundSave, ShutdownWaitsForTheSaveAndReportsIt) {
    SaveApp fixture;
    App& app = *fixture.app;
    requestZoneSave(app, 100, 150);
    pollSaveTasks(app, true);
    // Capturing after the starting poll is early enough, because the completion line is printed
    // when the result is taken, which here happens inside the shutdown call.
    testing::internal::CaptureStdout();
    finishSaveTaskAtShutdown(app);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "save complete: " + (fixture.history() / "s000.kvs").string() + "\n");
    EXPECT_FALSE(saveTaskPending(app));
    EXPECT_EQ(playerOf(app).money, 50);
    // Nothing pending: nothing happens, and no new save starts.
    requestZoneSave(app, 0, 0);
    // Shutdown takes only a result that is already pending. A request still waiting in the world
    // is left alone, so leaving the game cannot begin a new save.
    finishSaveTaskAtShutdown(app);
    EXPECT_FALSE(saveTaskPending(app));
}

TEST(RetrySession, StoredAndFoundAgainByAFreshAppOfTheSameProfile) {
    SaveApp fixture("P");
    App& app = *fixture.app;
    // A placeholder that is no real file: starting a store must clear the old path at once, before
    // the new file has been written.
    app.retrySessionPath = "stale";
    storeRetrySession(app);
    EXPECT_TRUE(app.retrySessionPath.empty());
    EXPECT_EQ(app.retryProfile, "P");
    pollUntilTaken(app);
    const fs::path retryFile = retrySessionPath(app.saveSlotPath, "P");
    const SaveData stored = readBack(retryFile);
    EXPECT_EQ(stored.currentLevel, kSaveTestLevel);
    // A retry file is itself the state to restart from, so it carries no restart checkpoint of its
    // own.
    EXPECT_FALSE(stored.restartCheckpoint.has_value());

    // This app never loads a level, so a level start found in it can only have come from the retry
    // file.
    App fresh;
    fresh.saveSlotPath = app.saveSlotPath;
    fresh.options.saveProfile = "P";
    refreshRetrySession(fresh);
    ASSERT_TRUE(fresh.levelStart.has_value());
    EXPECT_EQ(fresh.levelStartPath, kSaveTestLevel);
    EXPECT_EQ(fresh.levelStartProfile, "P");
    EXPECT_EQ(fresh.retryProfile, "P");
    EXPECT_EQ(fresh.retrySessionPath, retryFile.string());
    EXPECT_EQ(fresh.levelStart->world.actors.size(), app.levelStart->world.actors.size());

    // Another profile finds nothing and drops what was held; coming back loads the file again.
    fresh.options.saveProfile = "Q";
    refreshRetrySession(fresh);
    EXPECT_FALSE(fresh.levelStart.has_value());
    EXPECT_EQ(fresh.retryProfile, "Q");
    // With no save profile set, the player's name serves as the profile, so this leads back to the
    // file stored for "P".
    fresh.options.saveProfile = "";
    fresh.options.playerName = "P";
    refreshRetrySession(fresh);
    EXPECT_TRUE(fresh.levelStart.has_value());

    // An empty slot path looks nothing up.
    App noSlot;
    noSlot.options.saveProfile = "P";
    refreshRetrySession(noSlot);
    EXPECT_FALSE(noSlot.levelStart.has_value());
    // The lookup stops before it records a profile, so the empty value shows that "P" was not
    // marked as looked up.
    EXPECT_EQ(noSlot.retryProfile, "");
}

TEST(RetrySession, UnusableRetryFilesOfferNothing) {
    struct Case {
        const char* what;
        void (*spoil)(App&);
    };
    const Case cases[] = {
        {"dead player",
         [](App& app) { app.world.dealDamage(app.world.player, 1.0e9f, std::nullopt, false, false); }},
        {"level change pending",
         [](App& app) { app.world.pendingTransition = LevelTransition{0, "UNDERGROUND/T2U1.3DG", 0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveApp fixture("P");
        App& app = *fixture.app;
        c.spoil(app);
        // The save is built by hand and written directly, because the file must hold a state taken
        // after the spoiling, not the level-start record that a normal store would write. Writing
        // succeeds; it is the lookup that turns the file down.
        SaveData save;
        save.currentLevel = kSaveTestLevel;
        std::string error;
        ASSERT_TRUE(captureSaveState(app, save.levels[kSaveTestLevel], error)) << error;
        ASSERT_TRUE(writeRetrySession(app.saveSlotPath, "P", std::move(save), error)) << error;
        App fresh;
        fresh.saveSlotPath = app.saveSlotPath;
        fresh.options.saveProfile = "P";
        refreshRetrySession(fresh);
        EXPECT_FALSE(fresh.levelStart.has_value());
        // The profile is recorded even though its file was of no use, which separates a lookup
        // that found nothing usable from one that was never made.
        EXPECT_EQ(fresh.retryProfile, "P");
    }
}

TEST(RetrySession, StoresThatAreSkipped) {
    struct Case {
        const char* what;
        void (*prepare)(App&);
    };
    const Case cases[] = {
        {"not allowed (a scripted run)", [](App& app) { app.retryEnabled = false; }},
        {"demo playing", [](App& app) { app.demoActive = true; }},
        {"the demo level", [](App& app) { app.levelStartPath = "CAVE/DEMO.3DG"; }},
        {"no level start", [](App& app) { app.levelStart.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveApp fixture;
        App& app = *fixture.app;
        c.prepare(app);
        // Set after the preparation as a marker: a store that goes ahead clears this path, so
        // finding it unchanged shows that the store was skipped before it touched anything.
        app.retrySessionPath = "kept";
        storeRetrySession(app);
        EXPECT_FALSE(saveTaskPending(app));
        EXPECT_EQ(app.retrySessionPath, "kept");
        EXPECT_FALSE(fs::exists(retrySessionPath(app.saveSlotPath, "P")));
    }

    // A pending save: the store is skipped, not queued.
    SaveApp fixture;
    App& app = *fixture.app;
    requestZoneSave(app, 0, 0);
    pollSaveTasks(app, true);
    ASSERT_TRUE(saveTaskPending(app));
    storeRetrySession(app);
    testing::internal::CaptureStdout();
    pollUntilTaken(app);
    testing::internal::GetCapturedStdout();
    // A store that had been queued would start at this poll, once the save's result is out of the
    // way. Nothing becomes pending and no retry file exists, so it was dropped for good.
    pollSaveTasks(app, true);
    EXPECT_FALSE(saveTaskPending(app));
    EXPECT_FALSE(fs::exists(retrySessionPath(app.saveSlotPath, "P")));
}

TEST(RetrySession, TwoProfilesKeepTheirOwn) {
    SaveApp fixture("P");
    App& app = *fixture.app;
    const double startClock = app.levelStart->world.clockMs;
    storeRetrySession(app);
    // The first write has to be taken before the next store, since a store made while a task is
    // pending is skipped and "Q" would get no file.
    pollUntilTaken(app);
    app.options.saveProfile = "Q";
    // Moving the clock by 1234 makes the two files distinguishable; if both profiles shared one
    // file, "P" would read back the later clock.
    app.levelStart.edit().world.clockMs = startClock + 1234.0;
    storeRetrySession(app);
    pollUntilTaken(app);
    for (const auto& [profile, clock] :
         {std::pair<std::string, double>{"P", startClock}, {"Q", startClock + 1234.0}}) {
        App fresh;
        fresh.saveSlotPath = app.saveSlotPath;
        fresh.options.saveProfile = profile;
        refreshRetrySession(fresh);
        ASSERT_TRUE(fresh.levelStart.has_value()) << profile;
        EXPECT_EQ(fresh.levelStart->world.clockMs, clock) << profile;
    }
}

TEST(RetrySession, AnUnwritableProfileFolderIsReportedOnceAndRestartKeepsWorking) {
    SaveApp fixture("P");
    App& app = *fixture.app;
    const fs::path profileFolder = fixture.history();
    fs::create_directories(fixture.folder.root / "elsewhere");
    // Only the parent is created, because the name of the profile folder must still be free for
    // the link made next.
    fs::create_directories(profileFolder.parent_path());
    // The link leads to a real, writable folder, so a store that followed links would succeed and
    // leave its file there. Opening the folder must fail on the link itself, and the empty target
    // shows that nothing passed through it.
    fs::create_directory_symlink(fixture.folder.root / "elsewhere", profileFolder);
    testing::internal::CaptureStderr();
    storeRetrySession(app);
    pollUntilTaken(app);
    // One more poll after the failure was taken: the exact comparison below would fail if the
    // message were printed a second time.
    pollSaveTasks(app, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not store default retry session: Cannot open retry directory: Too many levels of symbolic links "
              "(in-memory retry retained)\n");
    EXPECT_TRUE(app.levelStart.has_value());
    EXPECT_TRUE(app.retrySessionPath.empty());
    EXPECT_TRUE(fs::is_empty(fixture.folder.root / "elsewhere"));
}

// Polls the catalog as the loop does until its scan's result was taken.
void collectCatalog(App& app) {
    // Both conditions are needed: a stale scan that is dropped leaves another one to run, and a
    // wanted refresh may not have started yet. The polls do not force, since a forced one would
    // keep asking for new scans.
    test::waitUntil([&app] { return !catalogTaskPending(app) && !app.catalogRefreshWanted; },
                    [&app] {
                        refreshSaveCatalog(app, false);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    });
    // A fatal check in a helper returns only from the helper; the calling test goes on and meets
    // its own checks.
    ASSERT_FALSE(catalogTaskPending(app));
}

// The label of the row the menu's cursor lights; empty for a spacer or no row.
std::string litLabel(const App& app) {
    const std::vector<MenuItem> items = app.menu.buildItems();
    const int cursor = app.menu.cursor;
    // The sign is tested before the cast, because a negative cursor would otherwise turn into a
    // huge unsigned index.
    return cursor >= 0 && static_cast<size_t>(cursor) < items.size() ? items[static_cast<size_t>(cursor)].label
                                                                     : std::string();
}

TEST(SaveCatalogOnApp, TheListOpensOnBackWhateverItHolds) {
    SaveApp fixture;
    App& app = *fixture.app;
    app.menu.open(app.paused, true);
    struct Case {
        int saves; // numbered saves made so far
        bool slot; // the slot file is written too
        size_t listed;
    };
    // Below seven sessions a spacer sits before "Back"; from seven on there is none.
    const Case cases[] = {
        {0, false, 0}, {1, false, 1}, {6, false, 6}, {7, false, 7}, {8, false, 7}, {8, true, 8},
    };
    int saved = 0;
    // The number of saves runs on from row to row, so going from 1 to 6 makes five more. After
    // eight saves seven are listed, because the history keeps its seven newest files, and the slot
    // file adds one to make eight.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saves << " saves" << (c.slot ? " and the slot" : ""));
        std::string error;
        for (; saved < c.saves; ++saved) {
            ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
        }
        if (c.slot) {
            app.slotIsDefault = false;
            ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
            // Switched back so that later saves go to the numbered history again; the slot file
            // just written stays and is listed beside it.
            app.slotIsDefault = true;
        }
        app.pendingMenuCommand = kMenuCommandLoadGame;
        runMenuAction(app);
        ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::SavedSessions));
        EXPECT_TRUE(app.menu.catalogLoading);
        EXPECT_EQ(litLabel(app), "Back") << "while the scan runs";
        collectCatalog(app);
        ASSERT_EQ(app.catalogEntries.size(), c.listed);
        EXPECT_EQ(litLabel(app), "Back") << "once the scan is collected";
        // Enter there leaves for the main menu, on "Load game".
        EXPECT_EQ(app.menu.activate(app.paused), kMenuCommandNone);
        // Leaving the list also puts the menu back on its main page, from which the next row opens
        // the list again.
        EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
        EXPECT_EQ(litLabel(app), "Load game");
    }
}

TEST(SaveCatalogOnApp, ScansArriveAndStaleScansAreDropped) {
    SaveApp fixture;
    App& app = *fixture.app;
    app.menu.page = static_cast<int>(MenuPage::SavedSessions);
    refreshSaveCatalog(app, true);
    EXPECT_TRUE(app.menu.catalogLoading);
    collectCatalog(app);
    EXPECT_FALSE(app.menu.catalogLoading);
    EXPECT_TRUE(app.catalogEntries.empty());
    EXPECT_EQ(app.menu.status, "No saved session.");

    std::string error;
    ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
    // A save made while the list is open empties it: the cursor stays on "Back" for the rescan.
    EXPECT_EQ(litLabel(app), "Back");
    // A save while a scan runs: its result is dropped and a new scan starts in the same call.
    refreshSaveCatalog(app, false);
    ASSERT_TRUE(catalogTaskPending(app));
    const uint64_t started = app.catalogGeneration;
    ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
    EXPECT_EQ(app.catalogGeneration, started + 1);
    // Waiting makes the next call certain to find a finished scan. Its generation is one behind by
    // then, so its result is dropped although it completed without trouble.
    app.catalogFuture.wait();
    refreshSaveCatalog(app, false);
    EXPECT_TRUE(app.catalogEntries.empty());
    EXPECT_TRUE(app.menu.catalogLoading);
    EXPECT_TRUE(catalogTaskPending(app));
    collectCatalog(app);
    ASSERT_EQ(app.catalogEntries.size(), 2u);
    EXPECT_EQ(app.menu.sessionCount, 2);
    EXPECT_EQ(app.menu.sessionLabels.size(), 2u);
    EXPECT_EQ(app.menu.sessionDescriptions.size(), 2u);
    // The newest save comes first, so the second file, s001, stands ahead of s000.
    EXPECT_EQ(app.catalogEntries[0].fileLabel, "s001.kvs");
    EXPECT_EQ(app.menu.status, "");
    EXPECT_EQ(litLabel(app), "Back");

    // Without force and with nothing new, nothing is scanned again.
    refreshSaveCatalog(app, false);
    EXPECT_FALSE(catalogTaskPending(app));
    // A profile change empties the list at once and scans the other folder.
    app.options.saveProfile = "Other";
    refreshSaveCatalog(app, false);
    EXPECT_TRUE(app.catalogEntries.empty());
    EXPECT_TRUE(app.menu.sessionLabels.empty());
    EXPECT_TRUE(catalogTaskPending(app));
    collectCatalog(app);
    EXPECT_TRUE(app.catalogEntries.empty());
    EXPECT_EQ(app.catalogProfile, "Other");
}

TEST(SaveCatalogOnApp, NoScanWithoutASlotOrWhileASaveIsPending) {
    SaveApp fixture;
    App& app = *fixture.app;
    storeRetrySession(app);
    ASSERT_TRUE(saveTaskPending(app));
    refreshSaveCatalog(app, true);
    EXPECT_FALSE(catalogTaskPending(app));
    // The scan is put off rather than given up: the menu goes on showing that it is loading while
    // the retry write is pending.
    EXPECT_TRUE(app.menu.catalogLoading);
    pollUntilTaken(app);

    app.saveSlotPath.clear();
    refreshSaveCatalog(app, true);
    EXPECT_FALSE(catalogTaskPending(app));
    // Without a slot path there is no folder to look in, so the refresh is settled at once. If
    // loading or the wish for a refresh stayed set, the menu would wait for a scan that never
    // starts.
    EXPECT_FALSE(app.menu.catalogLoading);
    EXPECT_FALSE(app.catalogRefreshWanted);
}

TEST(SavingIndicator, DotsTurnEvery350Ms) {
    // The count of dots is the number of whole 350 ms steps, modulo 3, plus one: 349 gives step 0
    // and one dot, 700 gives step 2 and three dots, and 1050 gives step 3, which wraps to one dot
    // again.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "Saving."}, {349, "Saving."}, {350, "Saving.."}, {700, "Saving..."}, {1050, "Saving."}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(savingIndicatorText(ms), text) << ms;
    }
}

} // namespace
} // namespace kavel
