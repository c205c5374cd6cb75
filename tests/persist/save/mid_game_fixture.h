#pragma once

// Checkpoints taken in the middle of play, restored and ticked on beside the game they came from.
// A run is captured at many ticks; each capture is restored into a fresh world of its level in
// process and through a save file, and every world then ticks on beside the uninterrupted run with
// the same input, the state hashes compared tick by tick.

#include "persist/archive/stored_records.h"
#include "persist/checkpoint/random_state.h"
#include "persist/checkpoint/restore_fixture.h"
#include "persist/save/save_container.h"
#include "persist/save/save_data.h"
#include "world/tick/milestone_script.h"
#include "writers/content_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <set>
#include <utility>

namespace kavel::mid_game_test {

using replay::LoadedLevel;
using replay::ReplayRun;

inline constexpr int kFollowTicks = 40; // how long a restored world ticks beside the run

// The world's replay hash and every member a checkpoint keeps, in the save's own encoding, which
// writes them all (the random engine as its standard state words). What the restore rebuilds or
// empties by design is left out: the message feed, the diagnostics and the saving status line,
// none of which the tick reads. `error` tells when the state cannot be stored at all.
inline uint64_t stateHash(const GameWorld& w, std::string& error) {
    WorldCheckpoint c = w.captureCheckpoint();
    c.statusText.clear();
    replay::Hasher h;
    h.state = replay::worldHash(w, true);
    h.pod(c.fastKillWindowMs);
    h.pod(c.fastKillCount);
    h.pod(c.enemiesRemaining.value_or(0));
    h.pod(w.savingZone.saveRequest.has_value());
    std::vector<uint8_t> bytes;
    if (!encodeWorldCheckpoint(c, bytes, error)) {
        return h.state;
    }
    error.clear();
    h.state = fnv1a64(h.state, bytes.data(), bytes.size());
    return h.state;
}

// What a capture may be in the middle of, for the report of what the runs reached.
enum Moment : uint32_t {
    kSpidersHunting = 1u << 0,
    kEnemyTurning = 1u << 1,
    kCodeHeld = 1u << 2,
    kMissileFlying = 1u << 3,
    kShotFlying = 1u << 4,
    kSurpriseRunning = 1u << 5,
    kLiftMoving = 1u << 6,
    kSavePending = 1u << 7,
    kMomentCount = 8,
};
inline constexpr const char* kMomentNames[kMomentCount] = {
    "spiders hunting", "enemies mid-turn",   "code items held", "missiles in flight",
    "shots in flight", "a surprise running", "a lift moving",   "a save pending"};

inline uint32_t momentsOf(const ReplayRun& run) {
    const GameWorld& w = *run.current.world;
    uint32_t moments = 0;
    for (const ActorState& a : w.actors) {
        if (a.spiderAI && a.alive &&
            (a.spiderAI->seek.current.plannedRoute || !a.spiderAI->seek.current.points.empty())) {
            moments |= kSpidersHunting;
        }
        const NativeSteeringState* s = a.spiderAI && a.spiderAI->steeringInitialised
                                           ? &a.spiderAI->steering
                                           : (a.steeringReady ? &a.steering : nullptr);
        if (a.alive && s != nullptr && (s->bodyRing != s->bodyRingTarget || s->keyCommand != 0)) {
            moments |= kEnemyTurning;
        }
        if (a.lift && (a.liftState.flags & kLiftPresent) != 0 && a.liftState.timerMs > 0.0f) {
            moments |= kLiftMoving;
        }
    }
    if (w.player < w.actors.size()) {
        for (const HeldClassEntry& entry : w.actors[w.player].heldClasses) {
            moments |= entry.isCode ? kCodeHeld : 0u;
        }
    }
    for (const Projectile& p : w.projectiles) {
        if (p.live) {
            moments |= p.guidance || p.targetClass ? kMissileFlying : kShotFlying;
        }
    }
    if (w.surprise.started && w.surprise.type != 0) {
        moments |= kSurpriseRunning;
    }
    if (run.saveCountdown || w.savingZone.saveRequest) {
        moments |= kSavePending;
    }
    return moments;
}

// The level loaded again after `edit` changed its content, as a level whose files said so loads.
inline bool loadEdited(const ResourceStore& store, const std::string& path,
                       const std::function<void(SceneContent&)>& edit, LoadedLevel& out, std::string& error,
                       uint32_t difficulty = replay::kDifficulty) {
    LoadedLevel level;
    if (!replay::loadLevel(store, path, level, error)) {
        return false;
    }
    edit(*level.content);
    auto world = std::make_unique<GameWorld>();
    world->nativeTiles = level.world->nativeTiles;
    world->messages.language = level.world->messages.language;
    world->playerName = level.world->playerName;
    world->resourceReader = level.world->resourceReader;
    if (!world->load(*level.content, *level.level, error, difficulty)) {
        return false;
    }
    world->setEnemyAIEnabled(false);
    level.world = std::move(world);
    out = std::move(level);
    return true;
}

// Sets assignment `name` of every "type" `word` block of the objects of the class, replacing the one
// it had. Names match ignoring case, as the game's property readers match them.
inline void setTypeValue(SceneContent& content, const std::string& className, const std::string& word,
                         const std::string& name, const std::string& value) {
    for (ContentObject& object : content.objects) {
        if (object.classIndex >= content.classes.size() || content.classes[object.classIndex].name != className) {
            continue;
        }
        TextNodeList properties = textNodesOrEmpty(object.properties);
        for (TextNode& node : properties) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() &&
                namesEqualIgnoringCase(node.words.front(), word)) {
                node.children.eraseIf([&](const TextNode& child) { return namesEqualIgnoringCase(child.name, name); });
                node.children.push_back(textAssign(name, {value}));
            }
        }
        object.properties = std::make_shared<TextNodeList>(std::move(properties));
    }
}

// Puts the statements at the end of the list, each replacing those of its name.
inline void setStatements(SharedTextNodes& list, std::initializer_list<TextNode> statements) {
    TextNodeList properties = textNodesOrEmpty(list);
    for (const TextNode& statement : statements) {
        properties.eraseIf([&](const TextNode& node) { return namesEqualIgnoringCase(node.name, statement.name); });
        properties.push_back(statement);
    }
    list = std::make_shared<TextNodeList>(std::move(properties));
}

// Sets a top-level assignment of a class, replacing the one it had.
inline void setClassNumber(SceneContent& content, const std::string& className, const std::string& name,
                           const std::string& value) {
    for (ContentClass& cls : content.classes) {
        if (cls.name == className) {
            setStatements(cls.properties, {textAssign(name, {value})});
        }
    }
}

// The same of the class and of every object placed of it, whose lists a load reads first.
inline void setClassAndPlaced(SceneContent& content, const std::string& className, const std::string& name,
                              const std::string& value) {
    setClassNumber(content, className, name, value);
    for (ContentObject& object : content.objects) {
        if (object.classIndex < content.classes.size() && content.classes[object.classIndex].name == className) {
            setStatements(object.properties, {textAssign(name, {value})});
        }
    }
}

// Calls `visit` on every statement, at any depth, of every class and of every placed object.
inline void visitEveryStatement(SceneContent& content, const std::function<void(TextNode&)>& visit) {
    const std::function<void(TextNodeList&)> walk = [&](TextNodeList& nodes) {
        for (TextNode& node : nodes) {
            visit(node);
            walk(node.children);
        }
    };
    const auto rewrite = [&walk](SharedTextNodes& list) {
        TextNodeList properties = textNodesOrEmpty(list);
        walk(properties);
        list = std::make_shared<TextNodeList>(std::move(properties));
    };
    for (ContentClass& cls : content.classes) {
        rewrite(cls.properties);
    }
    for (ContentObject& object : content.objects) {
        rewrite(object.properties);
    }
}

// Sets every assignment `name`, at any depth of every class's and placed object's statements, to `value`.
inline void setEveryNested(SceneContent& content, const std::string& name, const std::string& value) {
    visitEveryStatement(content, [&](TextNode& node) {
        if (node.kind == TextNode::kAssignment && namesEqualIgnoringCase(node.name, name)) {
            node.values = {value};
        }
    });
}

// A restored world ticking beside the run, against the run itself or against a reference run of
// its own (the run as the save left it).
struct Follower {
    std::string what;
    int capturedAt = 0;
    ReplayRun run;
    std::optional<ReplayRun> reference;
};

class MidGameRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // A never-ticked world of the level, loaded once per level and copied for every restore.
    const LoadedLevel& pristine(const std::string& path) {
        auto found = pristineLevels.find(path);
        if (found == pristineLevels.end()) {
            LoadedLevel level;
            std::string error;
            EXPECT_TRUE(replay::loadLevel(store, path, level, error)) << error;
            found = pristineLevels.emplace(path, std::move(level)).first;
        }
        return found->second;
    }

    // The run's stand-in state (script, timers, the renderer's pending animations) on `level`.
    static ReplayRun onLevel(const ReplayRun& run, LoadedLevel level) {
        ReplayRun out;
        out.store = run.store;
        out.script = run.script;
        out.tickIndex = run.tickIndex;
        out.animations = run.animations;
        out.saveCountdown = run.saveCountdown;
        out.followCamera = run.followCamera;
        out.seen = run.seen;
        out.tank = run.tank;
        out.gate = run.gate;
        out.initialDirection = run.initialDirection;
        out.difficulty = run.difficulty;
        out.current = std::move(level);
        return out;
    }

    // The run on a fresh world of its level into which `c` was restored.
    bool restoredCopy(const ReplayRun& run, const WorldCheckpoint& c, ReplayRun& out, std::string& error) {
        const LoadedLevel& fresh = pristine(run.current.content->levelPath);
        if (fresh.world == nullptr) {
            error = "no fresh world";
            return false;
        }
        LoadedLevel level = spares.copyOf(fresh);
        if (!level.world->restoreCheckpoint(c, error)) {
            return false;
        }
        // Session switches, not game state: the restore sets its own.
        level.world->setEnemyAIEnabled(run.current.world->enemyAIEnabled);
        level.world->godMode = run.current.world->godMode;
        out = onLevel(run, std::move(level));
        return true;
    }

    // Restores the capture in process and through a save file. A save ends a running surprise, so
    // the world restored from the file is held against the in-process restore of what was saved.
    void capture(const ReplayRun& run, std::list<Follower>& followers) {
        const WorldCheckpoint c = run.current.world->captureCheckpoint();
        const std::string path = run.current.content->levelPath;
        const std::string at = path + " tick " + std::to_string(run.tickIndex);
        std::string error;

        // A restore drops a pending save request: the run it is held against is the one whose save
        // was taken at this moment, so nothing is left to finish.
        std::optional<ReplayRun> asSaved;
        if (run.saveCountdown || run.current.world->savingZone.saveRequest) {
            asSaved = onLevel(run, LoadedLevel(run.current));
            asSaved->saveCountdown.reset();
            asSaved->world().savingZone.saveRequest.reset();
        }

        Follower inProcess{"restored in process", run.tickIndex, {}, asSaved};
        if (!restoredCopy(run, c, inProcess.run, error)) {
            ADD_FAILURE() << at << ": the restore refuses its own capture: " << error;
            return;
        }
        // Restoring changes nothing the world keeps.
        EXPECT_EQ(writeRandomState(inProcess.run.world().random), c.randomState) << at;
        inProcess.run.saveCountdown.reset();
        followers.push_back(std::move(inProcess));

        SaveData save;
        save.currentLevel = path;
        save.levels[path].world = c;
        std::vector<uint8_t> bytes;
        if (!encodeSave(std::as_const(save), bytes, error)) {
            ADD_FAILURE() << at << ": the capture cannot be saved: " << error;
            return;
        }
        SaveData back;
        if (!decodeSave(bytes, back, error)) {
            ADD_FAILURE() << at << ": the save cannot be read: " << error;
            return;
        }
        WorldCheckpoint prepared = c;
        prepareCheckpointForSave(prepared);
        std::vector<uint8_t> asCaptured, asPrepared;
        const bool settled = c.surprise.type == 0 && !c.surprise.started &&
                             encodeWorldCheckpoint(c, asCaptured, error) &&
                             encodeWorldCheckpoint(prepared, asPrepared, error) && asCaptured == asPrepared;
        // With nothing for the save to settle, the file's world goes on like the run itself.
        Follower fromFile{"restored from a save file", run.tickIndex, {}, std::nullopt};
        if (settled && asSaved) {
            fromFile.reference.emplace(onLevel(*asSaved, LoadedLevel(asSaved->current)));
        } else if (!settled) {
            fromFile.reference.emplace();
        }
        if ((!settled && !restoredCopy(run, prepared, *fromFile.reference, error)) ||
            !restoredCopy(run, back.levels.at(path).world, fromFile.run, error)) {
            ADD_FAILURE() << at << ": the restore refuses a saved capture: " << error;
            return;
        }
        fromFile.run.saveCountdown.reset();
        if (fromFile.reference) {
            fromFile.reference->saveCountdown.reset();
        }
        followers.push_back(std::move(fromFile));
    }

    // Plays the run to its end, capturing at `captureAt` ticks and wherever the run reaches a
    // moment it had not reached before; returns the moments captured in. The followers' replay
    // hashes are compared every tick, their whole state hashes on a few ticks after the capture.
    uint32_t playAndCapture(ReplayRun run, int ticks, const std::function<bool(int)>& captureAt) {
        std::list<Follower> followers;
        uint32_t reached = 0;
        int captures = 0;
        const auto retire = [&](std::list<Follower>::iterator f) {
            spares.keep(f->run);
            if (f->reference) {
                spares.keep(*f->reference);
            }
            return followers.erase(f);
        };
        const auto fail = [&](const Follower& f, const std::string& why) {
            ADD_FAILURE() << run.current.content->levelPath << ": captured at tick " << f.capturedAt << ", " << f.what
                          << ", " << why << " at tick " << f.run.tickIndex;
        };
        while (run.tickIndex < ticks && !HasFatalFailure()) {
            run.step();
            if (run.current.world->content == nullptr) {
                break;
            }
            std::optional<uint64_t> whole;
            for (auto f = followers.begin(); f != followers.end();) {
                f->run.step();
                ReplayRun& reference = f->reference ? *f->reference : run;
                if (f->reference) {
                    f->reference->step();
                }
                const int after = f->run.tickIndex - f->capturedAt;
                std::string error;
                bool same = replay::worldHash(f->run.world(), true) == replay::worldHash(reference.world(), true);
                if (same && (after <= 3 || after == 10 || after == kFollowTicks)) {
                    uint64_t want = 0;
                    if (f->reference) {
                        want = stateHash(reference.world(), error);
                    } else {
                        whole = whole ? whole : stateHash(run.world(), error);
                        want = *whole;
                    }
                    same = error.empty() && stateHash(f->run.world(), error) == want && error.empty();
                }
                if (!same) {
                    fail(*f, error.empty() ? "differs" : "cannot be stored (" + error + ")");
                    return reached;
                }
                f = after >= kFollowTicks ? retire(f) : std::next(f);
            }
            const uint32_t moments = momentsOf(run);
            if ((moments & ~reached) != 0 || captureAt(run.tickIndex)) {
                reached |= moments;
                capture(run, followers);
                ++captures;
            }
        }
        std::printf("%s: %d ticks, %d captures\n", run.current.content->levelPath.c_str(), run.tickIndex, captures);
        for (auto f = followers.begin(); f != followers.end();) {
            f = retire(f);
        }
        spares.keep(run);
        return reached;
    }

    // Plays the script that `script` writes for the level as `edit` changed it, with the enemy AI
    // hunting a player it cannot kill when `hunting`; the restores load the edited level too.
    // `prepare`, when given, sets the run's world going from a state its tick may reach.
    uint32_t playEdited(const std::string& path, const std::function<void(SceneContent&)>& edit,
                        const std::function<std::vector<WorldInput>(const LoadedLevel&)>& script, bool hunting,
                        const std::function<bool(int)>& captureAt,
                        const std::function<void(GameWorld&)>& prepare = nullptr) {
        LoadedLevel level;
        std::string error;
        if (!loadEdited(store, path, edit, level, error)) {
            ADD_FAILURE() << path << ": " << error;
            return 0;
        }
        return playLoaded(path, std::move(level), script, hunting, captureAt, prepare);
    }

    // The same on a level loaded by the caller; the restores load copies of it as it is now.
    uint32_t playLoaded(const std::string& path, LoadedLevel level,
                        const std::function<std::vector<WorldInput>(const LoadedLevel&)>& script, bool hunting,
                        const std::function<bool(int)>& captureAt,
                        const std::function<void(GameWorld&)>& prepare = nullptr) {
        ReplayRun run;
        run.store = &store;
        run.script = script(level);
        pristineLevels.erase(path);
        pristineLevels.emplace(path, LoadedLevel(level));
        run.current = std::move(level);
        if (hunting) {
            run.world().setEnemyAIEnabled(true);
            run.world().godMode = true;
        }
        if (prepare) {
            prepare(run.world());
        }
        const int ticks = static_cast<int>(run.script.size());
        return playAndCapture(std::move(run), ticks, captureAt);
    }

    // Reports which moments some capture fell in; each is expected somewhere among the runs.
    static std::string describe(uint32_t moments) {
        std::string text;
        for (uint32_t m = 0; m < kMomentCount; ++m) {
            if ((moments & (1u << m)) != 0) {
                text += text.empty() ? "" : ", ";
                text += kMomentNames[m];
            }
        }
        return text;
    }

    ResourceStore store;
    std::map<std::string, LoadedLevel> pristineLevels;
    // The worlds of finished followers, into which the next restores copy their level.
    checkpoint_test::SpareWorlds spares;
};

// A script of random segments: drive, turn, aim, fire and cycle weapons, now and then placed
// straight next to an enemy so that the hunts start early.
inline std::vector<WorldInput> randomScript(const LoadedLevel& level, uint32_t seed, int ticks) {
    std::mt19937 pick(seed);
    std::vector<uint64_t> enemies;
    for (uint64_t i = 0; i < level.world->actors.size(); ++i) {
        if (level.world->actors[i].isEnemy && level.world->actors[i].alive) {
            enemies.push_back(i);
        }
    }
    std::vector<WorldInput> script;
    while (static_cast<int>(script.size()) < ticks) {
        WorldInput input;
        const uint32_t kind = pick() % 8;
        if (kind == 0 && !enemies.empty()) {
            const uint64_t hunter = enemies[pick() % enemies.size()];
            if (const auto spot = checkpoint_test::spotFrom(level, hunter, 90.0f + static_cast<float>(pick() % 120))) {
                input = checkpoint_test::placed(*spot);
                script.insert(script.end(), 2, input);
                continue;
            }
        }
        input.thrust = static_cast<float>(static_cast<int>(pick() % 3) - 1);
        input.turn = static_cast<float>(static_cast<int>(pick() % 3) - 1);
        input.aimPresent = pick() % 2 == 0;
        input.aimX = static_cast<float>(static_cast<int>(pick() % 201) - 100) / 100.0f;
        input.aimY = static_cast<float>(static_cast<int>(pick() % 201) - 100) / 100.0f;
        input.fire = pick() % 3 != 0;
        input.weaponCycle = pick() % 16 == 0 ? 1 : 0;
        script.insert(script.end(), 5 + pick() % 40, input);
    }
    script.resize(static_cast<size_t>(ticks));
    return script;
}

} // namespace kavel::mid_game_test
