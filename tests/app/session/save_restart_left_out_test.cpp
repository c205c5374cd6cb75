// A save whose restart checkpoint alone takes it past the load's memory ceiling is written without
// it, with a line on stderr, and loads restarting from the saved point; a save whose current level
// alone passes the ceiling is refused as before, the earlier save left as it was.

#include "app/session/save_game.h"

#include "app/save_app_fixture.h"
#include "persist/save/save_tasks.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// The level played on from its start, saved with its level-start record, and the same save without
// the record; each with the ceiling that leaves its decode exactly what it needs.
struct Saves {
    SaveData with;
    SaveData without;
    std::vector<uint8_t> withFile;
    std::vector<uint8_t> withoutFile;
    SaveDecodeCharge withCharge;
    SaveDecodeCharge withoutCharge;
    uint64_t withExact = 0;
    uint64_t withoutExact = 0;
};

void makeSaves(App& app, Saves& out) {
    WorldInput input;
    input.fire = true;
    for (int t = 0; t < 30; ++t) {
        app.world.tick(kStep, input);
    }
    SavedLevel level;
    std::string error;
    ASSERT_TRUE(captureSaveState(app, level, error)) << error;
    out.without.currentLevel = kSaveTestLevel;
    out.without.levels.emplace(kSaveTestLevel, std::move(level));
    out.with = out.without;
    out.with.restartCheckpoint = *app.levelStart.level;
    ASSERT_TRUE(encodeAndPackSaveWithin(out.with, kSaveDecodeCeiling, out.withFile, out.withCharge, error)) << error;
    ASSERT_TRUE(
        encodeAndPackSaveWithin(out.without, kSaveDecodeCeiling, out.withoutFile, out.withoutCharge, error))
        << error;
    // The budget is the ceiling less what the decode holds, so this ceiling leaves the charge.
    out.withExact = kSaveDecodeCeiling - out.withCharge.budget + out.withCharge.charged;
    out.withoutExact = kSaveDecodeCeiling - out.withoutCharge.budget + out.withoutCharge.charged;
    ASSERT_LT(out.withoutExact, out.withExact);
}

// From the ceiling that just takes the record (kept), through ones that take only the save without
// it (left out once the packed form is judged, or at once from the charge), to one below that.
TEST(SaveRestartLeftOut, OnlyARecordPastTheCeilingIsLeftOut) {
    SaveApp fixture;
    App& app = *fixture.app;
    ASSERT_TRUE(app.levelStart.has_value());
    Saves saves;
    makeSaves(app, saves);
    enum class Outcome { Kept, LeftOut, Refused };
    const struct {
        const char* name;
        uint64_t ceiling;
        Outcome outcome;
    } rows[] = {
        {"the load's own ceiling", kSaveDecodeCeiling, Outcome::Kept},
        {"just enough with the record", saves.withExact, Outcome::Kept},
        {"a byte short with the record", saves.withExact - 1, Outcome::LeftOut},
        {"just enough without it", saves.withoutExact, Outcome::LeftOut},
        {"a byte short without it", saves.withoutExact - 1, Outcome::Refused},
    };
    const std::string path = (fixture.folder.root / "slot2.kvs").string();
    const std::vector<uint8_t> earlier = {1, 2, 3};
    std::mutex saveMutex;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeBytesTo(path, earlier);
        testing::internal::CaptureStderr();
        const SaveResult result = runSaveTaskWithin(saveMutex, std::make_unique<SaveData>(saves.with), nullptr, {},
                                                    path, "P", false, row.ceiling);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("restart checkpoint left out of the save: Save exceeds load memory limit") !=
                      std::string::npos,
                  row.outcome == Outcome::LeftOut)
            << err;
        if (row.outcome == Outcome::Refused) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, "Save exceeds load memory limit");
            EXPECT_TRUE(readBytesOf(path) == earlier);
            continue;
        }
        ASSERT_TRUE(result.ok) << result.error;
        // Written as the save alone is, and loaded within the ceiling it was judged by, charged as
        // the writer counted.
        const bool kept = row.outcome == Outcome::Kept;
        const std::vector<uint8_t> file = readBytesOf(path);
        EXPECT_TRUE(file == (kept ? saves.withFile : saves.withoutFile));
        SaveData back;
        SaveDecodeCharge read;
        std::string error;
        ASSERT_TRUE(decodeSaveWithin(file, row.ceiling, back, read, error)) << error;
        EXPECT_EQ(read.charged, kept ? saves.withCharge.charged : saves.withoutCharge.charged);
        EXPECT_EQ(back.restartCheckpoint.has_value(), kept);
    }

    // A save without its record loads restarting from the saved point.
    writeBytesTo(path, saves.withoutFile);
    App loaded;
    loaded.resources.open(sampleWorldTree().string());
    loaded.options.saveProfile = "P";
    ASSERT_TRUE(loadSaveGame(loaded, path)) << loaded.loadError;
    ASSERT_TRUE(loaded.levelStart.has_value());
    const WorldCheckpoint& saved = saves.without.levels.at(kSaveTestLevel).world;
    const WorldCheckpoint& restart = loaded.levelStart.level->world;
    EXPECT_EQ(restart.clockMs, saved.clockMs);
    EXPECT_NE(restart.clockMs, app.levelStart.level->world.clockMs);
}

} // namespace
} // namespace kavel
