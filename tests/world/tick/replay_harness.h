#pragma once

// A headless stand-in for the application around the world: it loads levels from the sample world
// the way the game does, drives the tick with a script, plays the renderer's, audio's and shell's
// parts of each frame in the main loop's order, and hashes a canonical dump of the world.

#include "content/content_loading.h"
#include "content/fnv1a.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace kavel::replay {

// The float 1/60: bits 0x3C888889.
inline constexpr float kStep = 1.0f / 60.0f;
inline constexpr uint32_t kDifficulty = 1;
inline constexpr int kAnimationTicks = 20; // a lift or gate animation "plays" this long
inline constexpr int kSaveTicks = 30;      // the background save takes this long
inline constexpr double kEffectAgeMs = 700.0;

// The sample world's folder, by the name the replay tests use.
inline std::filesystem::path sampleWorld() {
    return sample_levels::sampleWorldDir();
}

// A level as the application holds it. The terrain is shared by copies; content and world are not.
struct LoadedLevel {
    std::shared_ptr<Level> level;
    std::unique_ptr<SceneContent> content;
    std::unique_ptr<GameWorld> world;

    LoadedLevel() = default;
    LoadedLevel(LoadedLevel&&) = default;
    LoadedLevel& operator=(LoadedLevel&&) = default;
    // A member-wise copy of the world with its content, the copy pointing at its own content.
    LoadedLevel(const LoadedLevel& other)
        : level(other.level), content(std::make_unique<SceneContent>(*other.content)),
          world(std::make_unique<GameWorld>(*other.world)) {
        world->content = content.get();
    }
};

inline bool loadLevel(const ResourceStore& store, const std::string& levelPath, LoadedLevel& out, std::string& error,
                      uint32_t difficulty = kDifficulty) {
    auto level = std::make_shared<Level>();
    auto content = std::make_unique<SceneContent>();
    auto world = std::make_unique<GameWorld>();
    world->messages.language = 1;
    world->playerName = "Replay";
    if (!sample_levels::loadLevelInto(sample_levels::storeReader(store), levelPath, *level, *content, *world, error,
                                      {.difficulty = difficulty})) {
        return false;
    }
    world->setEnemyAIEnabled(false);
    out.level = std::move(level);
    out.content = std::move(content);
    out.world = std::move(world);
    return true;
}

// The canonical dump, streamed into 64-bit FNV-1a.
struct Hasher {
    uint64_t state = kFnv1a64Offset;

    template <typename T> void pod(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        state = fnv1a64(state, bytes, sizeof(T));
    }
    void text(const std::string& value) {
        pod(uint64_t{value.size()});
        state = fnv1a64(state, value);
    }
};

// With `restorable` the hash leaves out what a checkpoint restore rebuilds or empties by design:
// the revision, the message feed and the diagnostics.
inline uint64_t worldHash(const GameWorld& w, bool restorable = false) {
    Hasher h;
    h.pod(w.clockMs);
    if (!restorable) {
        h.pod(w.revision);
    }
    h.pod(w.killCount);
    h.pod(w.shotsWithHit);
    h.pod(w.shotsWithoutHit);
    h.pod(w.enemiesToKillForSave());

    const SurpriseState& s = w.surprise;
    h.pod(s.type);
    h.pod(s.startDelayMs);
    h.pod(s.remainingMs);
    h.pod(s.started);
    for (const AmmoStock& stock : s.savedAmmo) {
        h.text(stock.name);
        h.pod(stock.count);
        h.pod(stock.max);
    }
    h.pod(s.droneStart);
    h.pod(s.pullFrom);
    h.pod(s.pullStarted);
    h.pod(s.savedHidden);
    h.pod(s.savedSolid);
    h.pod(s.weaponJammed);
    h.pod(s.circularShots);
    h.pod(s.timeWarpPhase);
    h.pod(s.tripleFireLevel);
    h.pod(s.nextOrbitSpawnMs);
    h.pod(s.orbitPoints);
    h.pod(s.orbitPointsSet);
    h.pod(s.fxAltitudes);
    h.pod(s.fxPrepared);
    h.pod(s.shakeMs);
    h.pod(s.shakeLevel);
    h.pod(s.shakeOffset);

    if (!restorable) {
        h.pod(uint64_t{w.messages.entries.size()});
        for (const WorldMessage& message : w.messages.entries) {
            h.text(message.text);
            h.pod(message.elapsedMs);
            h.pod(message.durationMs);
        }
        h.pod(uint64_t{w.diagnostics.size()});
        for (const std::string& line : w.diagnostics) {
            h.text(line);
        }
    }
    h.pod(w.actorPool.nextGeneration);
    h.pod(w.actorPool.liveCount);
    for (uint64_t slot : w.actorPool.dense) {
        h.pod(slot);
    }
    for (const NativeRandomState& stream : w.nativeRandoms) {
        h.pod(stream.value);
        h.pod(stream.counter);
    }
    // The engine's text has two forms for one state (its standard words, or its twisted buffer with
    // the position in it); the next 624 draws name the state in one.
    std::mt19937 engine = w.random;
    for (int i = 0; i < 624; ++i) {
        h.pod(static_cast<uint32_t>(engine()));
    }

    h.pod(uint64_t{w.actors.size()});
    for (size_t i = 0; i < w.actors.size(); ++i) {
        const ActorState& a = w.actors[i];
        h.pod(a.alive);
        h.pod(a.generation);
        h.pod(a.kind);
        if (w.content != nullptr && i < w.content->objects.size()) {
            h.pod(w.content->objects[i].position);
        }
        h.pod(a.energy);
        h.pod(a.energyMax);
        h.pod(a.shield);
        h.pod(a.shieldMax);
        h.pod(a.money);
        h.pod(a.direction);
        h.pod(a.velocityX);
        h.pod(a.velocityY);
        h.pod(a.itemTimerMs);
        h.pod(a.inActiveSet);
        h.pod(a.activeSlot);
    }
    h.pod(uint64_t{w.projectiles.size()});
    for (const Projectile& p : w.projectiles) {
        h.pod(p.id);
        h.pod(p.live);
        h.pod(p.x);
        h.pod(p.y);
        h.pod(p.velocityX);
        h.pod(p.velocityY);
        h.pod(p.ageMs);
    }
    for (uint64_t id : w.activeSet) {
        h.pod(id);
    }
    return h.state;
}

// What the script asks for over one range of ticks.
// What the frame after a tick does to the world besides drawing: its events and flashes taken, the
// bodies' graphics advanced in a 640 x 480 view.
inline void frameAfterTick(GameWorld& w) {
    w.events.clear();
    w.playerStepped = false;
    w.bodyGraphicsEvents.clear();
    w.consumePlayerHitFlash(false, 0);
    BodyGraphicsView shown{0, 0, 640, 480, false, false};
    if (w.view) {
        shown.originX = w.view->originX;
        shown.originY = w.view->originY;
    }
    w.advanceVisibleBodyGraphics(shown, false);
}

struct Segment {
    int length = 0;
    WorldInput input;
};

// Facts of the run that the milestone checks.
struct Observations {
    bool fired = false;
    bool turned = false;
    bool tankDestroyed = false;
    uint64_t pickups = 0;
    bool gateOpened = false;
    bool saveRequested = false;
    bool saveFinished = false;
    std::string transitionTarget;
    int64_t carriedMoney = -1;
    bool changedLevel = false;
    std::string failure;
};

// The application around one world: the loaded level, the stand-in's own timers, the hashes.
struct ReplayRun {
    const ResourceStore* store = nullptr;
    LoadedLevel current;
    std::vector<WorldInput> script; // one per tick
    int tickIndex = 0;
    std::map<uint64_t, std::pair<uint64_t, int>> animations; // actor: serial seen, ticks until reported
    std::optional<int> saveCountdown;
    bool followCamera = false;
    std::vector<uint64_t> hashes;
    Observations seen;
    uint64_t tank = kNoIndex;
    uint64_t gate = kNoIndex;
    uint32_t initialDirection = 0;
    uint32_t difficulty = kDifficulty; // of the levels a lift leads to

    GameWorld& world() { return *current.world; }

    // One main-loop tick: the world's step, then the renderer's, audio's and shell's parts.
    void step() {
        const WorldInput input =
            static_cast<size_t>(tickIndex) < script.size() ? script[static_cast<size_t>(tickIndex)] : WorldInput{};
        GameWorld& w = world();
        if (followCamera && w.player < w.content->objects.size()) {
            const ContentPosition at = w.content->objects[w.player].position;
            w.view = WorldView{-static_cast<int32_t>(at.x) + 320, -static_cast<int32_t>(at.y) + 240, 640, 480, 0, 0,
                               true};
        }
        w.tick(kStep, input);
        ++tickIndex;
        observe(input);

        frameAfterTick(w);
        reportAnimations();
        for (uint64_t i = 0; i < w.actors.size(); ++i) {
            const ActorState& a = w.actors[i];
            if (a.alive && a.effectBody && !a.explosion.exploding && a.ageMs >= kEffectAgeMs) {
                w.retireActor(i);
            }
        }
        if (w.savingZone.saveRequest && !saveCountdown) {
            saveCountdown = kSaveTicks;
            seen.saveRequested = true;
        }
        if (saveCountdown && --*saveCountdown <= 0) {
            saveCountdown.reset();
            w.finishZoneSave(true, "");
            seen.saveFinished = true;
        }
        if (w.pendingTransition) {
            changeLevel();
        }
    }

    void reportAnimations() {
        GameWorld& w = world();
        for (uint64_t i = 0; i < w.actors.size(); ++i) {
            const ActorState& a = w.actors[i];
            if (!a.lift && !a.gate) {
                continue;
            }
            auto [entry, fresh] = animations.try_emplace(i, a.animationSerial, kAnimationTicks);
            if (!fresh && entry->second.first != a.animationSerial) {
                entry->second = {a.animationSerial, kAnimationTicks};
            }
            if (entry->second.second > 0 && --entry->second.second == 0) {
                w.noteAnimationFinished(i, a.animationSerial);
            }
        }
    }

    void observe(const WorldInput& input) {
        GameWorld& w = world();
        seen.fired = seen.fired || (input.fire && w.shotsFired > 0);
        seen.turned = seen.turned || w.playerTurn.direction != static_cast<int32_t>(initialDirection);
        if (tank < w.actors.size() && !w.actors[tank].alive) {
            seen.tankDestroyed = true;
        }
        seen.pickups = std::max(seen.pickups, w.pickupsTaken);
        if (gate < w.actors.size() && (w.actors[gate].gateState.flags & kGateOpened) != 0) {
            seen.gateOpened = true;
        }
    }

    void changeLevel() {
        GameWorld& w = world();
        const LevelTransition transition = *w.pendingTransition;
        seen.transitionTarget = transition.target;
        if (!transition.target.empty() && transition.target.front() == '*') {
            w.commitLevelTransition();
            return;
        }
        PlayerCarry carry = w.capturePlayerCarry();
        carry.money -= transition.price; // the ride's fare
        std::string target = transition.target;
        for (char& c : target) {
            c = c == '\\' ? '/' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        LoadedLevel next;
        std::string error;
        if (!loadLevel(*store, target, next, error, difficulty)) {
            w.failLevelChange(error);
            seen.failure = error;
            return;
        }
        next.world->applyPlayerCarry(carry);
        const NativePoolReplacementContext context = w.nativePoolReplacementContext();
        if (!next.world->reconstructNativePoolForReplacement(context, error, false)) {
            w.failLevelChange(error);
            seen.failure = error;
            return;
        }
        current = std::move(next);
        animations.clear();
        saveCountdown.reset();
        tank = kNoIndex;
        gate = kNoIndex;
        seen.changedLevel = true;
        seen.carriedMoney = world().playerActor().money;
    }
};

} // namespace kavel::replay
