// A game loaded from a save file plays on as the game that was saved. At every capture the world
// restored from the capture itself (the raw road) and the world restored from its decoded save (the
// save's preparation, the encoding and the decoding) are each held against the live world, member
// by member with the records' and the world's own equality, which a member added later joins by
// default; then all three tick on with the same input and are held together again. The save's
// preparation ends a running surprise on purpose: while one runs, the decoded road is held against
// the raw restore of the prepared capture instead. What the equality passes over is named where it
// is declared (GameWorldBeside, the restore's own resets), and the navigation graph is compared in
// one layout of its free slots. Captures fall where the game is in the middle of something, and
// where every member the save stores is away from its default.

#include "world_differences.h"

namespace kavel::decoded_restore_test {
namespace {

using mid_game_test::loadEdited;
using mid_game_test::randomScript;
using mid_game_test::setClassAndPlaced;
using mid_game_test::setStatements;
using replay::LoadedLevel;
using replay::ReplayRun;
using world_differences::differences;

constexpr int kFollowTicks = 40;
constexpr int kPursuitEvery = 45; // ticks between captures while an enemy pursues with a search
constexpr size_t kRecyclingFrom = 1030; // actors in a level whose finished effects give their slots again

enum Moment : uint32_t {
    kPursuitSearch = 1u << 0, // an enemy pursues while its path search runs
    kGateMoving = 1u << 1,
    kLiftMoving = 1u << 2,
    kTimedCode = 1u << 3, // a held code counts down
    kItemHeld = 1u << 4,
    kItemReturned = 1u << 5, // after the load, a held item went back onto its placed object
    kPlainShot = 1u << 6,
    kGuidedShot = 1u << 7,
    kBouncingShot = 1u << 8,     // bobbing up and down
    kWallBouncingShot = 1u << 9, // bouncing off walls
    kBlinkingShot = 1u << 10,
    kCreatingShot = 1u << 11, // a CREATE list running
    kLaunchedShot = 1u << 12,
    kCarriedShot = 1u << 13, // drawn by a carrier body
    kBareShot = 1u << 14,    // without one
    kFiringShown = 1u << 15, // a "Visible-when-firing" body firing
    kCarrierHidden = 1u << 16, // a carried blinking shot in its hidden phase
    kGrenadeAtRest = 1u << 17, // a grenade's carrier that may still bounce from rest, until it has
    kSlotReused = 1u << 18,    // a pooled slot taken again by a spawn
    kHitFlash = 1u << 19,      // the player's hit flash, as the frame sets it
    kCopyReturned = 1u << 20,  // after the load, the game's own return put a held copy back on the map
    kOnlyBaseTank = 1u << 21,  // a tank placed with "Only-base"
    kSplitTurret = 1u << 22,   // a two-piece turret whose top was destroyed
    kSplitTank = 1u << 23,     // the same of a tank
    kMomentCount = 24,
};
constexpr const char* kMomentNames[kMomentCount] = {
    "an enemy pursuing with a path search", "a gate moving",       "a lift moving",
    "a timed code",                         "an item held",        "an item returned",
    "a plain shot",                         "a guided shot",       "a bobbing shot",
    "a wall-bouncing shot",                 "a blinking shot",     "a creating shot",
    "a launched shot",                      "a carried shot",      "a bare shot",
    "a body shown while it fires",          "a hidden carrier",    "a grenade at rest",
    "a reused slot",                        "the hit flash",       "a held copy put back",
    "an Only-base tank",                    "a split turret",      "a split tank"};

std::string describe(uint32_t moments) {
    std::string text;
    for (uint32_t m = 0; m < kMomentCount; ++m) {
        if ((moments & (1u << m)) != 0) {
            text += text.empty() ? "" : ", ";
            text += kMomentNames[m];
        }
    }
    return text.empty() ? "nothing" : text;
}

bool classSays(const GameWorld& w, uint64_t actor, std::string_view name) {
    const ContentObject& object = w.content->objects[actor];
    return object.classIndex < w.content->classes.size() &&
           readPropertyBool(textNodesOrEmpty(w.content->classes[object.classIndex].properties), name, false);
}

uint32_t momentsOf(const GameWorld& w) {
    uint32_t moments = 0;
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        const ActorState& a = w.actors[i];
        if (a.alive && a.search && a.avoidOthers) {
            moments |= kPursuitSearch;
        }
        if (a.gate && (a.gateState.flags & (kGateOpened | kGateClosing)) != 0) {
            moments |= kGateMoving;
        }
        if (a.lift && (a.liftState.flags & kLiftGoingUp) != 0) {
            moments |= kLiftMoving;
        }
        moments |= a.animFiring ? kFiringShown : 0u;
        moments |= a.alive && a.bodyHidden ? kCarrierHidden : 0u;
        moments |= a.alive && a.bounceRestartCounter != 0 ? kGrenadeAtRest : 0u;
        moments |= a.spawnFlag ? kSlotReused : 0u;
        if (a.alive && i < w.content->objects.size()) {
            const std::string sub = objectSubType(w.content->objects[i]);
            const bool split = a.baseOnly && classSays(w, i, "Two-pieces");
            moments |= sub == "tank" && classSays(w, i, "Only-base") ? kOnlyBaseTank : 0u;
            moments |= split && sub == "turret" ? kSplitTurret : 0u;
            moments |= split && sub == "tank" ? kSplitTank : 0u;
        }
    }
    if (w.player < w.actors.size()) {
        for (const HeldClassEntry& entry : w.actors[w.player].heldClasses) {
            if (entry.isCode && entry.source && entry.source->remainingTimeoutMs > 0.0f) {
                moments |= kTimedCode;
            }
        }
        moments |= w.actors[w.player].hitTimerMs > 0.0f ? kHitFlash : 0u;
    }
    moments |= w.heldItems.empty() ? 0u : kItemHeld;
    for (const Projectile& p : w.projectiles) {
        if (!p.live) {
            continue;
        }
        const bool blinking = p.onMaxMs != 0.0f || p.offMaxMs != 0.0f || p.hiddenTimerMs != 0.0f;
        uint32_t kinds = (p.targetClass ? kGuidedShot : 0u) | (p.verticalBounce ? kBouncingShot : 0u) |
                         (p.objectHitsOnly ? kWallBouncingShot : 0u) | (blinking ? kBlinkingShot : 0u) |
                         (p.createEntries.empty() ? 0u : kCreatingShot) | (p.launched ? kLaunchedShot : 0u);
        moments |= kinds == 0 ? kPlainShot : kinds;
        moments |= p.carrier ? kCarriedShot : kBareShot;
    }
    return moments;
}

// What a restored world reached while it ticked on from the items `held` at the restore: a held
// copy put back on the map by the game's own return, which leaves its object's slot one reuse past
// the copy's and of the copy's class, or else a held item gone back onto its placed object (a code
// reappearing there reuses nothing).
uint32_t returnsOf(const std::vector<HeldItem>& held, const GameWorld& after) {
    uint32_t moments = 0;
    for (const HeldItem& item : held) {
        const bool kept = std::any_of(after.heldItems.begin(), after.heldItems.end(), [&](const HeldItem& other) {
            return other.identity() == item.identity();
        });
        if (kept) {
            continue;
        }
        const uint64_t slot = item.object.index;
        const bool putBack =
            after.content != nullptr && slot < after.actors.size() && slot < after.content->objects.size() &&
            static_cast<uint32_t>(after.actors[slot].lifeSerial) == static_cast<uint32_t>(item.actor.lifeSerial) + 1u &&
            after.content->objects[slot].classIndex < after.content->classes.size() &&
            after.content->classes[after.content->objects[slot].classIndex].name == item.className;
        moments |= putBack ? kCopyReturned : kItemReturned;
    }
    return moments;
}

// One row of the table: a level at a difficulty, its content as the row edits it, and a script.
struct Case {
    std::string name;
    std::string level;
    uint32_t difficulty = 0;
    std::function<void(SceneContent&)> edit;
    std::function<std::vector<WorldInput>(const LoadedLevel&)> script;
    // The script once a lift has brought the player to another level.
    std::function<std::vector<WorldInput>(const LoadedLevel&)> arrival;
    uint32_t expected = 0; // moments the row must capture in
    bool mortal = false;   // the player takes damage (and flashes)
    // Done to the live world before each tick, as the game itself would do it.
    std::function<void(GameWorld&, int)> during = nullptr;
};

void noEdit(SceneContent&) {}

// Every class of that name: a level's files may define one more than once.
std::vector<ContentClass*> classesNamed(SceneContent& content, std::string_view name) {
    std::vector<ContentClass*> found;
    for (ContentClass& cls : content.classes) {
        if (cls.name == name) {
            found.push_back(&cls);
        }
    }
    return found;
}

// The sample world's shots are plain: here the ammunition classes take the behaviours a class may
// give a shot. The player's shells and laser bolts are guided; the shell leaves a trail and blinks
// in its body; the bolt blinks, flies without a body and bounces off walls, as the flame does; the
// tank shell bobs in an arc as a grenade, which the game knows by its class name, and the tank shows
// itself while it fires. The code parts count down and go back onto the map when their time is up;
// the red gate keeps the key it opens for. Beacons fill the level past the size from which the tick
// takes the slots of finished effects again.
void everyShotKind(SceneContent& content) {
    setClassAndPlaced(content, "Tank", "Visible-when-firing", "yes");
    const auto beacon = std::find_if(content.classes.begin(), content.classes.end(),
                                     [](const ContentClass& cls) { return cls.name == "Beacon-Light"; });
    ASSERT_NE(beacon, content.classes.end());
    while (content.objects.size() < kRecyclingFrom) {
        ContentObject& object = content.objects.emplace_back();
        object.index = static_cast<uint32_t>(content.objects.size() - 1);
        object.classIndex = static_cast<uint32_t>(beacon - content.classes.begin());
        object.position = {40.0f, 40.0f};
        object.flags = beacon->flags;
        object.body = beacon->body;
        object.properties = beacon->properties;
    }
    // A shot's CREATE makes only bodies that stand still.
    for (ContentClass* effect : classesNamed(content, "Small-Explosion")) {
        effect->behaviours.push_back("fixed");
    }
    for (ContentClass* shell : classesNamed(content, "Shell")) {
        shell->behaviours.push_back("tracker");
        setStatements(shell->properties,
                      {textBlock("create", {},
                                 {textAssign("Name", {"Small-Explosion"}), textAssign("Delay", {"0"}),
                                  textAssign("Repeat-timeout", {"90"})}),
                       textBlock("Random-on-timeout", {},
                                 {textAssign("Initial", {"60"}), textAssign("Min", {"40"}), textAssign("Max", {"90"})}),
                       textBlock("Random-off-timeout", {},
                                 {textAssign("Initial", {"60"}), textAssign("Min", {"40"}), textAssign("Max", {"90"})})});
    }
    for (ContentClass* bolt : classesNamed(content, "Laser-Bolt")) {
        TextNodeList properties = textNodesOrEmpty(bolt->properties);
        properties.eraseIf([](const TextNode& node) { return namesEqualIgnoringCase(node.name, "type") &&
                                                             !node.words.empty() &&
                                                             namesEqualIgnoringCase(node.words.front(), "explosion"); });
        bolt->properties = std::make_shared<TextNodeList>(std::move(properties));
        bolt->flags.invisible = true;
        setStatements(bolt->properties, {textBlock("Random-on-timeout", {}, {textAssign("Initial", {"120"}), textAssign("Min", {"60"}),
                                                                   textAssign("Max", {"200"})}),
                              textBlock("Random-off-timeout", {}, {textAssign("Initial", {"80"}), textAssign("Min", {"40"}),
                                                                    textAssign("Max", {"150"})}),
                              textAssign("Keep-bb-when-invisible", {"yes"})});
    }
    for (ContentClass* shell : classesNamed(content, "Tank-Shell")) {
        setStatements(shell->properties, {textAssign("Vertical-Bounce", {"yes"}), textAssign("Bounce-period", {"300"}),
                               textAssign("Launched", {"yes"})});
        shell->name = "Grenade-Ammo";
    }
    mid_game_test::visitEveryStatement(content, [](TextNode& node) {
        std::replace(node.values.begin(), node.values.end(), std::string("Tank-Shell"), std::string("Grenade-Ammo"));
    });
    mid_game_test::setTypeValue(content, "Red-Gate", "gate", "Destroy-key", "yes");
    std::vector<ContentClass*> bouncing = classesNamed(content, "Flame");
    for (ContentClass* bolt : classesNamed(content, "Laser-Bolt")) {
        bolt->behaviours.push_back("tracker");
        bouncing.push_back(bolt);
    }
    for (ContentClass* flame : bouncing) {
        TextNodeList properties = textNodesOrEmpty(flame->properties);
        for (TextNode& node : properties) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() && namesEqualIgnoringCase(node.words.front(), "ammo")) {
                node.children.push_back(textAssign("on-object-hit", {"yes"}));
                node.children.push_back(textAssign("on-hit", {"no"}));
            }
        }
        flame->properties = std::make_shared<TextNodeList>(std::move(properties));
        setStatements(flame->properties, {textAssign("Elasticity", {"0.8"})});
    }
    const auto timed = [](SharedTextNodes& list) {
        TextNodeList properties = textNodesOrEmpty(list);
        for (TextNode& node : properties) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() && namesEqualIgnoringCase(node.words.front(), "item")) {
                node.children.push_back(textAssign("Has-timeout", {"yes"}));
                node.children.push_back(textAssign("Timeout", {"600"}));
                node.children.push_back(textAssign("Reactivate-after", {"500"}));
            }
        }
        list = std::make_shared<TextNodeList>(std::move(properties));
    };
    for (ContentClass& cls : content.classes) {
        if (cls.name == "Code-Part-1" || cls.name == "Code-Part-2") {
            timed(cls.properties);
        }
    }
    for (ContentObject& object : content.objects) {
        const std::string& name = content.classes.at(object.classIndex).name;
        if (name == "Code-Part-1" || name == "Code-Part-2") {
            timed(object.properties);
        }
    }
}

// The milestone's road with the enemies awake: the key and the codes, the key's gate, the energy, then
// the lift.
std::vector<WorldInput> pickUpsGateAndLift(const LoadedLevel& level) {
    const auto position = [&level](const char* name) {
        return level.content->objects.at(checkpoint_test::objectOfClass(level, name)).position;
    };
    std::vector<WorldInput> script = randomScript(level, 97, 200);
    // Firing at the tank from where it is in sight, for guided shells.
    const ContentPosition tank = position("Tank");
    if (const auto spot = replay::milestone::firingSpot(level, tank)) {
        WorldInput shoot = replay::milestone::placed(spot->first, spot->second);
        shoot.fire = true;
        script.insert(script.end(), 90, shoot);
    }
    // The key is the first item held and the code parts the first timed: the gate takes the key
    // within the follow of those captures, and the codes run out within the gate's.
    for (const char* item : {"Red-Key", "Code-Part-1", "Code-Part-2"}) {
        script.insert(script.end(), 12, checkpoint_test::placed(position(item)));
    }
    const ContentPosition gate = position("Red-Gate");
    script.insert(script.end(), 150, checkpoint_test::placed({gate.x - 100.0f, gate.y}));
    script.insert(script.end(), 12, checkpoint_test::placed(position("Energy-Pack")));
    script.insert(script.end(), 500, checkpoint_test::placed(position("Lift")));
    return script;
}

// The money for the ride's fare, then the lift.
std::vector<WorldInput> toTheLift(const LoadedLevel& level) {
    const auto position = [&level](const char* name) {
        return level.content->objects.at(checkpoint_test::objectOfClass(level, name)).position;
    };
    std::vector<WorldInput> script(30);
    script.insert(script.end(), 12, checkpoint_test::placed(position("Money-Bag")));
    script.insert(script.end(), 700, checkpoint_test::placed(position("Lift")));
    return script;
}

// The first object of the class, or none.
uint64_t classObject(const GameWorld& w, std::string_view name) {
    for (uint64_t i = 0; i < w.content->objects.size(); ++i) {
        const uint32_t cls = w.content->objects[i].classIndex;
        if (cls < w.content->classes.size() && w.content->classes[cls].name == name) {
            return i;
        }
    }
    return kNoIndex;
}

// The key also driven by the ordinary enemy AI, as content may make any class: a cop seeking the
// player. Its gate takes it and puts it back to be destroyed. The lift loads the next level as it stands, so the edit is the
// first level's alone: a key carried on takes its own statements along.
void keyAnEnemy(SceneContent& content) {
    if (content.levelPath.find("T1U1") == std::string::npos) {
        return;
    }
    const auto drive = [](SharedTextNodes& list, std::vector<std::string>& behaviours) {
        setStatements(list, {textAssign("Sub-type", {"cop"})});
        TextNodeList properties = textNodesOrEmpty(list);
        properties.push_back(textBlock("type", {"seeker"}, {textAssign("Target", {"Kavel"}), textAssign("Sensor-Range", {"300"}),
                                                             textAssign("Min-distance", {"100"})}));
        list = std::make_shared<TextNodeList>(std::move(properties));
        behaviours = {"fixed", "seeker"};
    };
    for (ContentClass* key : classesNamed(content, "Red-Key")) {
        drive(key->properties, key->behaviours);
    }
    mid_game_test::setTypeValue(content, "Red-Gate", "gate", "Destroy-key", "yes");
    for (ContentObject& object : content.objects) {
        if (content.classes.at(object.classIndex).name == "Red-Key") {
            drive(object.properties, object.behaviours);
        }
    }
}

// The enemy key the level's last enemy: every other one destroyed early, so that carrying the key
// away pays the bonus.
void onlyTheKeyLeft(GameWorld& w, int tick) {
    if (tick != 5) {
        return;
    }
    const uint64_t key = classObject(w, "Red-Key");
    for (uint64_t a = 0; a < w.actors.size(); ++a) {
        if (a != key && w.actors[a].alive && w.actors[a].isEnemy) {
            w.dealDamage(a, 100000.0f, w.player, true, false);
        }
    }
}

// The enemy key picked up, then with `gate` given to its gate: the player's first shot, fired on
// the way, is captured with the key held, and the gate takes it within that capture's follow. Then
// the money for the ride's fare and the lift, which takes a key still held along.
std::vector<WorldInput> keyThenLift(const LoadedLevel& level, bool gate) {
    const auto position = [&level](const char* name) {
        return level.content->objects.at(checkpoint_test::objectOfClass(level, name)).position;
    };
    std::vector<WorldInput> script(10);
    script.insert(script.end(), 12, checkpoint_test::placed(position("Red-Key")));
    if (gate) {
        const ContentPosition at = position("Red-Gate");
        WorldInput shoot = checkpoint_test::placed({at.x - 100.0f, at.y});
        shoot.fire = true;
        script.push_back(shoot);
        script.insert(script.end(), 150, checkpoint_test::placed({at.x - 100.0f, at.y}));
    }
    script.insert(script.end(), 12, checkpoint_test::placed(position("Money-Bag")));
    script.insert(script.end(), 500, checkpoint_test::placed(position("Lift")));
    return script;
}

// The turret's and the tank's tops destroyed by the player early in the run: each splits.
void splitBothEarly(GameWorld& w, int tick) {
    if (tick != 20) {
        return;
    }
    for (const char* name : {"Turret", "Tank"}) {
        if (const uint64_t body = classObject(w, name); body != kNoIndex) {
            w.dealDamage(body, 100000.0f, w.player, true, false);
        }
    }
}

class DecodedRestore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // The run as it stands, on a fresh load of its level into which `c` was restored: a copy of
    // the level loaded once for the row, made in a world kept from an earlier restore.
    bool restoredRun(const ReplayRun& run, const WorldCheckpoint& c, ReplayRun& out, std::string& error) {
        const std::pair<std::string, uint32_t> key{run.current.content->levelPath, run.difficulty};
        auto fresh = freshLevels.find(key);
        if (fresh == freshLevels.end()) {
            LoadedLevel loaded;
            if (!loadEdited(store, key.first, edit, loaded, error, key.second)) {
                return false;
            }
            fresh = freshLevels.emplace(key, std::move(loaded)).first;
        }
        LoadedLevel level = spares.copyOf(fresh->second);
        if (!level.world->restoreCheckpoint(c, error)) {
            return false;
        }
        // Session switches, not game state.
        level.world->setEnemyAIEnabled(run.current.world->enemyAIEnabled);
        level.world->godMode = run.current.world->godMode;
        out.store = run.store;
        out.script = run.script;
        out.tickIndex = run.tickIndex;
        out.animations = run.animations;
        out.difficulty = run.difficulty;
        out.current = std::move(level);
        return true;
    }

    // Holds each restore against the world it must equal, now and as they tick on together.
    // Returns the moments the restores reached.
    uint32_t compareAt(const ReplayRun& run) {
        const std::string at = run.current.content->levelPath + " tick " + std::to_string(run.tickIndex);
        const WorldCheckpoint captured = run.current.world->captureCheckpoint();
        WorldCheckpoint prepared = captured;
        prepareCheckpointForSave(prepared);
        std::vector<uint8_t> bytes, asCaptured;
        WorldCheckpoint decoded;
        std::string error;
        if (!encodeWorldCheckpoint(prepared, bytes, error) ||
            !decodeWorldCheckpoint(bytes, kSaveFormatVersion, decoded, error) ||
            !encodeWorldCheckpoint(captured, asCaptured, error)) {
            ADD_FAILURE() << at << ": the capture does not save: " << error;
            return 0;
        }
        // The live world goes on in a copy. A pending save is taken at this moment by the save
        // itself, so the copy has none to finish, as a restore has none.
        ReplayRun live = run;
        live.saveCountdown.reset();
        live.world().savingZone.saveRequest.reset();
        ReplayRun raw, loaded;
        std::optional<ReplayRun> asPrepared;
        if (asCaptured != bytes) {
            // The preparation ended something (a running surprise): the save's world goes on
            // from the prepared capture.
            asPrepared.emplace();
        }
        const checkpoint_test::KeepWorldsOnExit keep{spares, {&raw, &loaded, asPrepared ? &*asPrepared : nullptr}};
        if (!restoredRun(run, captured, raw, error) || !restoredRun(run, decoded, loaded, error) ||
            (asPrepared && !restoredRun(run, prepared, *asPrepared, error))) {
            ADD_FAILURE() << at << ": the restore refuses a capture: " << error;
            return 0;
        }
        ReplayRun& loadedAgainst = asPrepared ? *asPrepared : live;
        const std::vector<HeldItem> held = raw.world().heldItems;
        for (int t = 0; t <= kFollowTicks; ++t) {
            if (t > 0) {
                for (ReplayRun* r : {&live, &raw, &loaded}) {
                    r->step();
                }
                if (asPrepared) {
                    asPrepared->step();
                }
                if (live.current.world->content == nullptr ||
                    live.current.content->levelPath != run.current.content->levelPath) {
                    break;
                }
            }
            if (t > 1 && t < kFollowTicks) {
                continue;
            }
            const std::string when = t == 0 ? "restored" : std::to_string(t) + " ticks later";
            const std::string rawDiffers = differences(raw.world(), live.world());
            EXPECT_EQ(rawDiffers, "") << at << ": the capture's restore differs from the live game, " << when;
            const std::string loadedDiffers = differences(loaded.world(), loadedAgainst.world());
            EXPECT_EQ(loadedDiffers, "") << at << ": the decoded save's restore differs from the "
                                         << (asPrepared ? "prepared capture's" : "live game") << ", " << when;
            if (!rawDiffers.empty() || !loadedDiffers.empty()) {
                return 0;
            }
        }
        // Reached by the restored worlds themselves, both.
        return returnsOf(held, raw.world()) & returnsOf(held, loaded.world());
    }

    // Plays the row, capturing wherever the game reaches a moment this row has not captured in.
    uint32_t play(const Case& row) {
        edit = row.edit;
        freshLevels.clear();
        ReplayRun run;
        run.store = &store;
        run.difficulty = row.difficulty;
        std::string error;
        if (!loadEdited(store, row.level, edit, run.current, error, row.difficulty)) {
            ADD_FAILURE() << row.level << ": " << error;
            return 0;
        }
        run.script = row.script(run.current);
        const auto wake = [&row](GameWorld& w) {
            w.setEnemyAIEnabled(true);
            w.godMode = !row.mortal;
        };
        wake(run.world());
        uint32_t captured = 0;
        int captures = 0;
        int lastCapture = 0;
        const SceneContent* content = run.current.content.get();
        while (run.tickIndex < static_cast<int>(run.script.size()) && !HasFatalFailure()) {
            if (row.during) {
                row.during(run.world(), run.tickIndex);
            }
            run.step();
            if (run.current.world->content == nullptr) {
                break;
            }
            if (run.current.content.get() != content) {
                // A lift brought the player to another level: its restores load that level.
                content = run.current.content.get();
                wake(run.world());
                if (row.arrival) {
                    run.script.resize(static_cast<size_t>(run.tickIndex));
                    const std::vector<WorldInput> more = row.arrival(run.current);
                    run.script.insert(run.script.end(), more.begin(), more.end());
                }
                continue;
            }
            const uint32_t moments = momentsOf(run.world());
            const bool pursuit = (moments & kPursuitSearch) != 0 && run.tickIndex - lastCapture >= kPursuitEvery;
            if ((moments & ~captured) != 0 || pursuit) {
                captured |= moments;
                captured |= compareAt(run);
                ++captures;
                lastCapture = run.tickIndex;
            }
        }
        std::printf("%s: %d ticks to %s, %d captures, in %s\n", row.name.c_str(), run.tickIndex,
                    run.current.content->levelPath.c_str(), captures, describe(captured).c_str());
        return captured;
    }

    ResourceStore store;
    std::function<void(SceneContent&)> edit;
    // The row's levels as `edit` loads them, by path and difficulty, and the worlds of finished
    // restores, into which the next restores copy them.
    std::map<std::pair<std::string, uint32_t>, LoadedLevel> freshLevels;
    checkpoint_test::SpareWorlds spares;
};

TEST_F(DecodedRestore, PlaysOnAsTheLiveGame) {
    const auto driving = [](uint32_t seed, int ticks) {
        return [seed, ticks](const LoadedLevel& level) { return randomScript(level, seed, ticks); };
    };
    const auto onlyBaseTank = [](SceneContent& content) { setClassAndPlaced(content, "Tank", "Only-base", "yes"); };
    const auto twoPieceTank = [](SceneContent& content) { setClassAndPlaced(content, "Tank", "Two-pieces", "yes"); };
    const Case cases[] = {
        {"T1U1 driving about, difficulty 3", "UNDERGROUND/T1U1.3DG", 3, noEdit, driving(121, 360), nullptr,
         kPursuitSearch | kPlainShot | kHitFlash, true},
        {"T1U1 driving about, difficulty 0", "UNDERGROUND/T1U1.3DG", 0, noEdit, driving(122, 360), nullptr,
         kPlainShot},
        {"T1C1 driving about, difficulty 3", "CAVE/T1C1.3DG", 3, noEdit, driving(125, 300), nullptr, kPlainShot},
        {"T3P2 driving about, difficulty 0", "CPU/T3P2.3DG", 0, noEdit, driving(126, 300), nullptr, kPlainShot},
        {"T1U1 pick-ups, gate and lift, every shot kind, difficulty 3", "UNDERGROUND/T1U1.3DG", 3, everyShotKind,
         pickUpsGateAndLift, nullptr,
         kGateMoving | kLiftMoving | kTimedCode | kItemHeld | kItemReturned | kGuidedShot | kBouncingShot |
             kWallBouncingShot | kBlinkingShot | kCreatingShot | kLaunchedShot | kCarriedShot | kBareShot |
             kFiringShown | kCarrierHidden | kGrenadeAtRest | kSlotReused | kCopyReturned},
        {"T1U1 pick-ups, gate and lift, every shot kind, difficulty 0", "UNDERGROUND/T1U1.3DG", 0, everyShotKind,
         pickUpsGateAndLift, nullptr, kGateMoving | kLiftMoving | kItemHeld},
        {"T1H2 by the lift from T1H1, difficulty 3", "HITEK/T1H1.3DG", 3, noEdit, toTheLift, driving(123, 300),
         kLiftMoving | kPursuitSearch},
        {"T1H2 by the lift from T1H1, difficulty 0", "HITEK/T1H1.3DG", 0, noEdit, toTheLift, driving(124, 240),
         kPlainShot},
        {"T1U1 an Only-base tank, difficulty 3", "UNDERGROUND/T1U1.3DG", 3, onlyBaseTank, driving(127, 240), nullptr,
         kOnlyBaseTank},
        {"T1U1 the two-piece turret and tank split, difficulty 3", "UNDERGROUND/T1U1.3DG", 3, twoPieceTank,
         driving(128, 240), nullptr, kSplitTurret | kSplitTank, false, splitBothEarly},
        {"T1U1 the key an enemy, the last one: carried, given to its gate, then the lift, difficulty 3",
         "UNDERGROUND/T1U1.3DG", 3, keyAnEnemy, [](const LoadedLevel& l) { return keyThenLift(l, true); },
         driving(129, 120),
         kItemHeld | kCopyReturned | kLiftMoving, false, onlyTheKeyLeft},
        // No shot before the lift: the shots are captured in the next level, with the key held.
        {"T1U1 the key an enemy, the last one, carried by the lift to the next level, difficulty 3", "UNDERGROUND/T1U1.3DG", 3,
         keyAnEnemy, [](const LoadedLevel& l) { return keyThenLift(l, false); }, driving(130, 200),
         kItemHeld | kPlainShot, false, onlyTheKeyLeft},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const uint32_t captured = play(row);
        EXPECT_EQ(captured & row.expected, row.expected) << "missing: " << describe(row.expected & ~captured);
    }
}

// A dead player still holding what it picked up, as the game saves it and loads it again: each load
// goes through the save's encoding and decoding, is held against the world it was saved from,
// member by member, as it restores and 40 ticks on, and then rebuilds the pool as the game's load
// does, from the world being left. The loaded world then saves and loads again, and a restart
// revives the player over it. Beside the player's key: a code part as well, and the key held by a
// living tank.
TEST_F(DecodedRestore, ADeadHolderLoadsAndSavesAgain) {
    struct Row {
        const char* name;
        std::vector<const char*> items; // picked up in this order
        bool tankHolds;                 // the key's holder is the tank
    };
    const Row rows[] = {{"the key", {"Red-Key"}, false},
                        {"the key and a code part", {"Red-Key", "Code-Part-1"}, false},
                        {"the key, held by the tank", {"Red-Key"}, true}};
    const auto shareTheirBodies = [](GameWorld& w, const std::string& when) {
        const ActorState& player = w.actors[w.player];
        EXPECT_FALSE(player.alive) << when;
        EXPECT_EQ(player.poolHandle, kNoIndex) << when;
        EXPECT_EQ(player.generation, 0u) << when;
        const uint64_t key = classObject(w, "Red-Key");
        bool keyHeld = false;
        for (const HeldItem& item : w.heldItems) {
            keyHeld = keyHeld || item.object.index == key;
            const ActorState& source = w.actors[item.object.index];
            EXPECT_TRUE(source.isHeld) << when << ": " << item.className;
            EXPECT_EQ(item.actor.poolHandle, source.poolHandle) << when << ": " << item.className;
            EXPECT_EQ(item.actor.generation, source.generation) << when << ": " << item.className;
            EXPECT_TRUE(w.actorPool.isLive(item.actor.poolHandle)) << when << ": " << item.className;
        }
        EXPECT_TRUE(keyHeld) << when;
        std::string error;
        EXPECT_TRUE(w.judgeCheckpoint(w.captureCheckpoint(), error)) << when << ": " << error;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        edit = noEdit;
        freshLevels.clear();
        ReplayRun run;
        run.store = &store;
        run.difficulty = 3;
        std::string error;
        ASSERT_TRUE(loadEdited(store, "UNDERGROUND/T1U1.3DG", edit, run.current, error, run.difficulty)) << error;
        run.world().setEnemyAIEnabled(true);
        const WorldCheckpoint levelStart = run.world().captureCheckpoint();
        for (const char* item : row.items) {
            const ContentPosition at =
                run.current.content->objects.at(checkpoint_test::objectOfClass(run.current, item)).position;
            run.script.insert(run.script.end(), 12, checkpoint_test::placed(at));
        }
        while (run.tickIndex < static_cast<int>(run.script.size())) {
            run.step();
        }
        GameWorld& w = run.world();
        for (const char* item : row.items) {
            ASSERT_TRUE(std::any_of(w.heldItems.begin(), w.heldItems.end(), [item](const HeldItem& held) {
                return held.className == item;
            })) << item;
        }
        const uint64_t tank = classObject(w, "Tank");
        if (row.tankHolds) {
            ASSERT_TRUE(w.actors[tank].alive);
            w.heldItems.front().holder = tank;
        }
        w.dealDamage(w.player, 100000.0f, std::nullopt, false, false);
        run.script.clear();
        run.step(); // the frame that shows the death reads its events
        shareTheirBodies(w, "the live game");

        // Two loads in turn, each saved from the world the one before it left.
        ReplayRun* saved = &run;
        std::optional<ReplayRun> loads[2];
        for (int hop = 0; hop < 2; ++hop) {
            const std::string when = "load " + std::to_string(hop + 1);
            WorldCheckpoint prepared = saved->world().captureCheckpoint();
            prepareCheckpointForSave(prepared);
            std::vector<uint8_t> bytes;
            WorldCheckpoint decoded;
            ASSERT_TRUE(saved->world().judgeCheckpoint(prepared, error)) << when << ": " << error;
            ASSERT_TRUE(encodeWorldCheckpoint(prepared, bytes, error) &&
                        decodeWorldCheckpoint(bytes, kSaveFormatVersion, decoded, error))
                << when << ": " << error;
            ReplayRun loaded;
            ASSERT_TRUE(restoredRun(*saved, decoded, loaded, error)) << when << ": " << error;
            ReplayRun live = *saved;
            ReplayRun follow = loaded;
            const checkpoint_test::KeepWorldsOnExit keep{spares, {&live, &follow}};
            EXPECT_EQ(differences(loaded.world(), live.world()), "") << when << ", restored";
            for (int t = 0; t < kFollowTicks; ++t) {
                live.step();
                follow.step();
            }
            EXPECT_EQ(differences(follow.world(), live.world()), "") << when << ", " << kFollowTicks << " ticks later";
            const NativePoolReplacementContext leaving = saved->world().nativePoolReplacementContext();
            ASSERT_TRUE(loaded.world().reconstructNativePoolForReplacement(leaving, error, true))
                << when << ": " << error;
            loads[hop].emplace(std::move(loaded));
            saved = &*loads[hop];
            shareTheirBodies(saved->world(), when);
        }

        // A restart over the dead player: the level's start, the pool carried over from the loaded world.
        ReplayRun restarted;
        ASSERT_TRUE(restoredRun(*saved, levelStart, restarted, error)) << error;
        GameWorld& revived = restarted.world();
        ASSERT_TRUE(
            revived.reconstructNativePoolForReplacement(saved->world().nativePoolReplacementContext(), error, true))
            << error;
        EXPECT_TRUE(revived.actors[revived.player].alive);
        EXPECT_TRUE(revived.actorPool.isLive(revived.actors[revived.player].poolHandle));
        EXPECT_TRUE(revived.heldItems.empty());
        EXPECT_TRUE(revived.judgeCheckpoint(revived.captureCheckpoint(), error)) << error;
        for (std::optional<ReplayRun>& load : loads) {
            spares.keep(*load);
        }
        spares.keep(restarted);
        spares.keep(run);
    }
}

} // namespace
} // namespace kavel::decoded_restore_test
