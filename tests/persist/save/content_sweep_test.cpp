// Content a level author may write, swept: each row edits class files of the sample world as text,
// loads the level through the content reader, plays it with fire and a pick-up, and at a few ticks
// holds the capture's restore and the decoded save's restore against the live world member by
// member, then plays all three on together and holds them again; every save along the way must be
// written, read back and saved again. The rows are the readings that become stored members, each at
// below 0, 0 and the largest number the reader accepts, on an item (the red key), an effect (the
// small explosion), a launched part (a spark the drone creates) and a spawned class (the scout, born
// of a generator on the drone); the AI sub-types and behaviours on them; and the blocks a body may
// take together (carry, lift, generator, AI, effect, launched part). While a body is carried it does
// nothing on the map: it neither moves nor shoots. The variants their authors played from the
// command line are played as the program plays that command line, in its own session steps (the
// placement, the ticks with fire held, the damage, the save, and with "--play" the main loop's
// frames), held against their restores at the last ticks and saved; the save is then loaded as the
// game loads it, played and saved again. Each row must reach what its edits make (a created body, a
// launched part in flight, an AI block, ...: askedOf), seen at a capture: a row that reaches
// nothing tests nothing.

#include "content_sweep.h"
#include "world_differences.h"

#include "app/app.h"
#include "app/input/tick_input.h"
#include "app/model/presentation_screen.h"
#include "app/program/application.h"
#include "app/session/level_load.h"
#include "app/session/level_transition.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "world/content_readings/classification.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

namespace kavel::content_sweep {
namespace {

using replay::LoadedLevel;
using replay::ReplayRun;

// The differences beside the diagnostics: notes for the session that a restore does not carry (a
// CREATE the load cannot honour is noted once as it runs, in the live world alone).
std::string differences(GameWorld& a, GameWorld& b) {
    std::vector<std::string> notesA = std::exchange(a.diagnostics, {});
    std::vector<std::string> notesB = std::exchange(b.diagnostics, {});
    auto onceA = std::exchange(a.reportedClassDiagnostics, {});
    auto onceB = std::exchange(b.reportedClassDiagnostics, {});
    std::string found = world_differences::differences(a, b);
    a.diagnostics = std::move(notesA);
    b.diagnostics = std::move(notesB);
    a.reportedClassDiagnostics = std::move(onceA);
    b.reportedClassDiagnostics = std::move(onceB);
    return found;
}

constexpr int kFollowTicks = 12;  // how long the restores tick on beside the live game
constexpr int kPickupTicks = 8;   // standing on the body picked up
constexpr int kAfterTicks = 30;   // playing on with fire after the pick-up
constexpr int kLiftTicks = 420;   // waiting on the lift for the next level
constexpr int kArrivalTicks = 40; // playing on in the next level
constexpr const char* kLowest = "-3.4e38";
constexpr const char* kLargest = "3.4e38"; // about the largest finite float the reader takes

// What a row reaches in its play, seen at its captures.
enum Reached : uint32_t {
    kItemHeld = 1u << 0,
    kEffectAlive = 1u << 1,
    kLaunchedAlive = 1u << 2, // a launched part in flight
    kSpawned = 1u << 3,
    kShotFlying = 1u << 4,
    kPlayerDead = 1u << 5,
    kNextLevel = 1u << 6, // a level entered by a lift, the one it left included
    kCreated = 1u << 7,   // a body of each class a CREATE of the row names, alive
    kCreateWaiting = 1u << 8,
    kShotCreates = 1u << 9, // a shot in flight with a CREATE list
    kHostAI = 1u << 10,     // an AI block on a body the row gives a sub-type
    kLaunchedAI = 1u << 11,
    kSubTypeKind = 1u << 12, // a body the row gives a sub-type, of the kind the word names
    kGuidedRoute = 1u << 13, // a guided shot following a planned route
    kChangePending = 1u << 14,
    kItemCopies = 1u << 15,
    kZoneSave = 1u << 16,
    kBehaviourAsWritten = 1u << 17, // a body the row gives a behaviour, with its words
    kEditedShot = 1u << 18,         // a shot of a class the row edits, in flight
    kReachedCount = 19,
};
constexpr const char* kReachedNames[kReachedCount] = {"an item held",
                                                      "an effect",
                                                      "a launched part in flight",
                                                      "a spawned body",
                                                      "a shot",
                                                      "the player dead",
                                                      "a level entered",
                                                      "the created bodies",
                                                      "a CREATE waiting",
                                                      "a shot's CREATE in flight",
                                                      "an AI block on a sub-typed body",
                                                      "an AI block on a launched part in flight",
                                                      "the sub-type's kind",
                                                      "a guided shot on its route",
                                                      "a level change asked of a lift",
                                                      "copies of an item held",
                                                      "the saving zone's save",
                                                      "the behaviour as written",
                                                      "an edited shot in flight"};

std::string describe(uint32_t reached) {
    std::string text;
    for (uint32_t r = 0; r < kReachedCount; ++r) {
        if ((reached & (1u << r)) != 0) {
            text += text.empty() ? "" : ", ";
            text += kReachedNames[r];
        }
    }
    return text.empty() ? "nothing" : text;
}

// What a row asks to reach, read from the text of its edits, so that a new row is held to what its
// text makes: an edited shot class its shot in flight, a body's CREATE its created bodies alive (or, when its delay
// outlasts any play, the CREATE waiting), a shot's CREATE a shot in flight carrying it, a launched class a part in
// flight, a sub-type the body of its kind, and with a word the AI drives its AI block (on a launched part in flight
// too, when the class is launched), a tracker block on a shot a guided shot on its route, a lift's target a level
// change asked of the lift, a behaviour a body with its words.
struct Asked {
    uint32_t flags = 0;
    std::set<std::string> created;                     // the classes a body's CREATE makes in the play
    std::set<std::string> waiting;                     // the classes a body's CREATE waits to make
    std::map<std::string, ActorKind> subTypes;         // the class given a sub-type, and its kind
    std::set<std::string> driven;                      // of those, the classes the AI drives
    std::map<std::string, BehaviourConfig> behaviours; // the class given a behaviour: its words alone
    std::set<std::string> shots;                       // the shot classes edited
};

// The movement and pursuit words of a "behaviour" line.
BehaviourConfig behaviourWords(const std::string& line) {
    BehaviourConfig config;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
        config.mode = word == "Fixed"      ? kMovementFixed
                      : word == "Straight" ? kMovementStraight
                      : word == "Random"   ? kMovementRandom
                      : word == "Patrol"   ? kMovementPatrol
                                           : config.mode;
        config.seeker = config.seeker || word == "Seeker";
        config.tracker = config.tracker || word == "Tracker";
    }
    return config;
}

constexpr double kLongestPlayMs = 60000.0; // longer than any row plays

// The class an edit writes into: the one it names, or the one its text defines.
std::string editedClass(const TextEdit& edit) {
    if (!edit.className.empty()) {
        return edit.className;
    }
    for (const std::string& line : splitLines(edit.text)) {
        if (trimmed(line).rfind("Name = ", 0) == 0) {
            return trimmed(line).substr(7);
        }
    }
    return {};
}

// The value of the first "<name> = " line of `lines` from `from` to the block's end, or "".
std::string valueIn(const std::vector<std::string>& lines, size_t from, const std::string& name) {
    int depth = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.rfind(name + " = ", 0) == 0 && depth == 1) {
            return line.substr(name.size() + 3);
        }
        depth += line.size() >= 1 && line.back() == '[' ? 1 : 0;
        depth -= line == "]" ? 1 : 0;
        if (depth <= 0 && i > from) {
            break;
        }
    }
    return {};
}

Asked askedOf(const std::vector<TextEdit>& edits) {
    Asked asked;
    std::set<std::string> launched;
    std::set<std::string> effects, lifts, spiders;
    std::set<std::string> driven;
    for (const TextEdit& edit : edits) {
        const std::string cls = editedClass(edit);
        const bool shot = edit.file.find("AMMO") != std::string::npos; // the ammunition's classes fly as shots
        const std::vector<std::string> lines = splitLines(edit.text);
        if (shot) {
            asked.shots.insert(cls);
            asked.flags |= kEditedShot;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string line = trimmed(lines[i]);
            if (line == "create [") {
                const std::string name = valueIn(lines, i, "Name");
                const double delay = std::strtod(valueIn(lines, i, "Delay").c_str(), nullptr);
                if (shot) {
                    asked.flags |= kShotCreates;
                } else if (delay > kLongestPlayMs) {
                    asked.flags |= kCreateWaiting;
                    asked.waiting.insert(name);
                } else {
                    asked.flags |= kCreated;
                    asked.created.insert(name);
                }
            } else if (line == "Launched = yes" && !shot) {
                launched.insert(cls);
            } else if (line.rfind("Sub-type = ", 0) == 0) {
                const std::string word = line.substr(11);
                asked.subTypes[cls] = actorKindOfTypeWord(word);
                const bool moves =
                    edit.text.find("Seeker") != std::string::npos || edit.text.find("Tracker") != std::string::npos;
                const bool always = word == "cop" || word == "walker" || word == "burner" || word == "spider";
                const bool whenMoving =
                    word == "jeep" || word == "roller" || word == "heli" || word == "turret" || word == "tank";
                if (always || (whenMoving && moves)) {
                    driven.insert(cls);
                }
                if (word == "spider") {
                    spiders.insert(cls);
                }
                if (edit.file.find("FX") != std::string::npos) {
                    effects.insert(cls);
                }
            } else if (line == "type lift [") {
                lifts.insert(cls);
            } else if (line.rfind("behaviour = ", 0) == 0 && !shot) {
                asked.behaviours[cls] = behaviourWords(line.substr(12));
            } else if (line == "type tracker [" && shot) {
                asked.flags |= kGuidedRoute;
            } else if (line.rfind("3do-file = ", 0) == 0 && edit.placement) {
                asked.flags |= kChangePending;
            }
        }
    }
    // The sub-type gives the kind alone to an effect that is not launched, which is an explosion's,
    // whose behaviour the explosion switches off, and to a lift, whose behaviour its lift replaces.
    // A launched part moves on its own, taking no AI step: it keeps the enemy AI block its spawn
    // gives it, but a spider's block is made by a step.
    for (const std::string& cls : driven) {
        const bool isLaunched = launched.count(cls) != 0;
        if ((effects.count(cls) == 0 || isLaunched) && lifts.count(cls) == 0 &&
            !(isLaunched && spiders.count(cls) != 0)) {
            asked.driven.insert(cls);
        }
    }
    asked.flags |= asked.behaviours.empty() ? 0u : kBehaviourAsWritten;
    asked.flags |= launched.empty() ? 0u : kLaunchedAlive;
    asked.flags |= asked.subTypes.empty() ? 0u : kSubTypeKind;
    asked.flags |= asked.driven.empty() ? 0u : kHostAI;
    for (const std::string& cls : asked.driven) {
        asked.flags |= launched.count(cls) != 0 ? kLaunchedAI : 0u;
    }
    return asked;
}

std::string classOf(const GameWorld& w, uint64_t i) {
    const uint32_t cls = i < w.content->objects.size() ? w.content->objects[i].classIndex : ~0u;
    return cls < w.content->classes.size() ? w.content->classes[cls].name : std::string();
}

// What the world holds now of what rows reach; the created classes seen alive go into `created`.
uint32_t reachedIn(const GameWorld& w, const Asked& asked, std::set<std::string>& created) {
    uint32_t reached = w.heldItems.empty() ? 0u : kItemHeld;
    std::map<std::string, int> held;
    for (const HeldItem& item : w.heldItems) {
        reached |= ++held[item.className] > 1 ? kItemCopies : 0u;
    }
    for (uint64_t i = 0; i < w.actors.size() && i < w.content->objects.size(); ++i) {
        const ActorState& a = w.actors[i];
        const bool flying = a.alive && a.launchedPart && (a.velocityX != 0.0f || a.velocityY != 0.0f);
        const bool ai = a.enemyAI || a.spiderAI;
        reached |= a.alive && a.effectBody ? kEffectAlive : 0u;
        reached |= flying ? kLaunchedAlive : 0u;
        reached |= flying && ai ? kLaunchedAI : 0u;
        reached |= a.alive && a.bornOf ? kSpawned : 0u;
        if (!a.alive && a.itemTimerMs < 0.0f) {
            continue;
        }
        if (asked.created.empty() && asked.waiting.empty() && asked.subTypes.empty() && asked.behaviours.empty()) {
            continue;
        }
        const std::string cls = classOf(w, i);
        if (asked.created.count(cls) != 0 && a.alive) {
            created.insert(cls);
        }
        for (const CreateEntry& entry : a.createEntries) {
            const bool waiting = !entry.done && static_cast<double>(entry.dueMs) > a.ageMs;
            reached |= waiting && entry.classIndex < w.content->classes.size() &&
                               asked.waiting.count(w.content->classes[entry.classIndex].name) != 0
                           ? kCreateWaiting
                           : 0u;
        }
        const auto subType = asked.subTypes.find(cls);
        const auto behaviour = asked.behaviours.find(cls);
        if (behaviour != asked.behaviours.end()) {
            const BehaviourConfig& b = behaviour->second;
            reached |= a.behaviour.mode == b.mode && a.behaviour.seeker == b.seeker && a.behaviour.tracker == b.tracker
                           ? kBehaviourAsWritten
                           : 0u;
        }
        if (subType != asked.subTypes.end()) {
            reached |= a.kind == static_cast<int32_t>(subType->second) ? kSubTypeKind : 0u;
            reached |= ai && asked.driven.count(cls) != 0 ? kHostAI : 0u;
        }
    }
    for (const Projectile& p : w.projectiles) {
        reached |= p.live ? kShotFlying : 0u;
        reached |= p.live && p.classIndex < w.content->classes.size() &&
                           asked.shots.count(w.content->classes[p.classIndex].name) != 0
                       ? kEditedShot
                       : 0u;
        reached |= p.live && !p.createEntries.empty() ? kShotCreates : 0u;
        reached |= p.live && p.guidance && p.mode == MissileGuidanceMode::Following && !p.path.empty() &&
                           (p.guidance->route.planned || !p.guidance->route.legPoints.empty())
                       ? kGuidedRoute
                       : 0u;
    }
    reached |= w.player < w.actors.size() && !w.actors[w.player].alive ? kPlayerDead : 0u;
    reached |= w.pendingTransition || !w.failedExits.empty() ? kChangePending : 0u;
    reached |= w.savingZone.saveRequest ? kZoneSave : 0u;
    return reached;
}

// What a row reached at its captures, against what it asks: the flags and each created class.
struct Reach {
    Asked asked;
    uint32_t expected = 0;
    uint32_t reached = 0;
    std::set<std::string> created;

    void see(const GameWorld& w) { reached |= reachedIn(w, asked, created); }
    // Whether the world shows something asked that no capture has seen yet: the play captures
    // there too, so that what is reached is reached at a capture. A held item, a death and a level
    // entered have captures of their own that follow them.
    bool fresh(const GameWorld& w) const {
        constexpr uint32_t kFollowed = kItemHeld | kPlayerDead | kNextLevel;
        std::set<std::string> now;
        const uint32_t flags = reachedIn(w, asked, now) & expected & ~reached & ~kFollowed;
        return flags != 0 ||
               std::any_of(now.begin(), now.end(), [this](const std::string& cls) { return created.count(cls) == 0; });
    }
    uint32_t seen() const {
        const bool all = std::all_of(asked.created.begin(), asked.created.end(),
                                     [this](const std::string& cls) { return created.count(cls) != 0; });
        return all && !asked.created.empty() ? reached | kCreated : reached;
    }
    void check(const std::string& row) const {
        EXPECT_EQ(seen() & expected, expected) << row << ": not reached: " << describe(expected & ~seen());
    }
};

// One row: the edits, the level, where the player stands to fire, what it picks up.
struct Row {
    std::string name;
    std::string level = "UNDERGROUND/T1U1.3DG";
    std::vector<TextEdit> edits;
    ContentPosition player{1460.0f, 752.0f}; // where it is placed, as the command line places it
    ContentPosition aim{1.0f, 0.0f};         // where it fires, from the view's centre
    std::string pickup = "Red-Key";          // the class whose first body on the map it goes onto
    int fireTicks = 90;
    bool die = false;     // the player killed once it holds the pick-up
    bool toLift = false;  // then the money bag and the lift, holding it
    bool refused = false; // the content load refuses the edit
    uint32_t expected = 0; // beside what its edits ask (askedOf)
    std::string destroyed; // the class whose first body the player destroys early, as by a hit
    // Played as the program plays this command line instead, its "--write-save" file then loaded by
    // "--load-save" and played and saved again by `reload`.
    std::vector<std::string> command;
    std::vector<std::string> reload;
    // What its edits ask that the game never makes of them: a CREATE's body placed off the level is
    // skipped, so its behaviour is never seen.
    uint32_t outOfReach = 0;
};

// The row by its name, in the test's report.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

Row variant(std::string name, std::string level, std::vector<TextEdit> edits,
            ContentPosition player = {1460.0f, 752.0f}, ContentPosition aim = {1.0f, 0.0f},
            std::string pickup = "Red-Key", int fireTicks = 90, bool die = false, bool toLift = false,
            bool refused = false, uint32_t expected = 0) {
    return {std::move(name), std::move(level), std::move(edits), player, aim, std::move(pickup), fireTicks, die,
            toLift,          refused,          expected,         "", {}, {}};
}

// The command's options after "--level <level>", and for the load of what it saved.
Row commanded(Row row, std::vector<std::string> options, std::vector<std::string> reload = {"--simulate-ms", "1000",
                                                                                            "--fire"}) {
    row.command = {"--level", row.level};
    row.command.insert(row.command.end(), options.begin(), options.end());
    row.reload = std::move(reload);
    return row;
}

Row expecting(Row row, uint32_t expected) {
    row.expected |= expected;
    return row;
}

Row outOfReach(Row row, uint32_t flags) {
    row.outOfReach |= flags;
    return row;
}

Row destroying(Row row, std::string cls) {
    row.destroyed = std::move(cls);
    return row;
}

Row named(std::string name) {
    Row row;
    row.name = std::move(name);
    return row;
}

// What the row is held to reach: what its edits ask, and what it names beside.
Reach reachOf(const Row& row) {
    Reach reach;
    reach.asked = askedOf(row.edits);
    reach.expected = (row.expected | reach.asked.flags) & ~row.outOfReach;
    return reach;
}

// ---- The edits -------------------------------------------------------------------------------

TextEdit atEnd(const std::string& file, const std::string& cls, const std::string& text) {
    return {file, cls, text, "", false, true};
}

const char* const kFx[] = {"COMMON/FX.3DC", "UNDERGROUND/FX.3DC"};

// The text with each '@' standing for the value.
std::string replaced(std::string text, const std::string& value) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + value.size())) {
        text.replace(at, 1, value);
    }
    return text;
}

// The hosts of the property rows: a spark class the drone creates, launched, and a generator on the
// drone giving birth to scouts.
std::vector<TextEdit> hosts() {
    std::vector<TextEdit> edits;
    // Blue sparks are made by the CREATE rows alone.
    for (const char* fx : kFx) {
        for (const char* spark : {"Red-Spark", "Blue-Spark"}) {
            edits.push_back(TextEdit{fx, "", sparkClass(spark), "", false, false});
        }
    }
    edits.push_back(atEnd("COMMON/THING.3DC", "Drone", R"(    create [
        Name = Red-Spark
        Delay = 100
        Repeat-timeout = 300
        Set-speed = yes
        Speed = 30
    ]
    type generator [
        Product = Scout
        Max-births = 2
        Birth-count = 1
        Birth-delay = 200
        Birth-duration = 100
        Active = yes
        Stressable = no
        Stable-population = 2
    ])"));
    return edits;
}

enum Host : uint32_t { kItem = 1, kEffect = 2, kLaunched = 4, kSpawnedClass = 8, kAllHosts = 15 };

// A launched part flies straight: the behaviour a row writes on it keeps "Straight" for its movement
// word, beside the row's pursuit word, so that the part is still launched.
std::string flyingStraight(const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    std::string out;
    for (std::string& line : lines) {
        const std::string bare = trimmed(line);
        if (bare.rfind("behaviour = ", 0) == 0) {
            const bool seeker = bare.find("Seeker") != std::string::npos;
            const bool tracker = bare.find("Tracker") != std::string::npos;
            line = std::string("    behaviour = ") + (seeker    ? "\"Straight Seeker\""
                                                      : tracker ? "\"Straight Tracker\""
                                                                : "Straight");
        }
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

// The statements at the end of every host's class.
std::vector<TextEdit> onHosts(uint32_t which, const std::string& text) {
    std::vector<TextEdit> edits = hosts();
    if ((which & kItem) != 0) {
        edits.push_back(atEnd("COMMON/ITEM.3DC", "Red-Key", text));
    }
    for (const char* fx : kFx) {
        if ((which & kEffect) != 0) {
            edits.push_back(atEnd(fx, "Small-Explosion", text));
        }
        if ((which & kLaunched) != 0) {
            edits.push_back(atEnd(fx, "Red-Spark", flyingStraight(text)));
        }
    }
    if ((which & kSpawnedClass) != 0) {
        edits.push_back(atEnd("COMMON/THING.3DC", "Scout", text));
    }
    return edits;
}

const std::string kSeeker = R"(    type seeker [
        Target = Kavel
        Sensor-Range = 300
        Min-distance = 100
    ])";

// The readings that become stored members, '@' standing for the value, and the hosts they apply to.
struct Property {
    std::string name;
    std::string text;
    uint32_t hosts = kAllHosts;
};

std::vector<Property> properties() {
    return {
        {"Life-Time", "    Life-Time = @"},
        // Not on the launched part: one of any size but 0 is an ordinary effect, as the effect host is.
        {"Bounding-box-size", "    Bounding-box-size = @", kAllHosts & ~kLaunched},
        {"Speed-max", "    Speed-max = @"},
        {"Turn-timeout", "    Turn-timeout = @"},
        {"Altitude", "    Altitude = @"},
        {"Acceleration and deceleration steps", "    Acceleration-step = @\n    Decceleration-step = @"},
        {"Elasticity and Grip", "    Elasticity = @\n    Grip = @"},
        {"Energy", "    Energy [\n        Initial = @\n        Min = @\n        Max = @\n    ]"},
        {"Shield",
         "    Shield [\n        Initial = @\n        Min = @\n        Max = @\n    ]\n    Shield-up-step = @"},
        {"Thrust", "    Thrust [\n        Initial = @\n        Min = @\n        Max = @\n    ]"},
        {"Weight", "    Weight [\n        Initial = @\n    ]"},
        {"Random-on-timeout", "    Random-on-timeout [\n        Initial = @\n        Min = @\n        Max = @\n    ]"},
        {"Random-off-timeout",
         "    Random-off-timeout [\n        Initial = @\n        Min = @\n        Max = @\n    ]"},
        {"Damage and Damage-zone",
         "    type explosion [\n        Boom-fx = Shock-Wave\n        Damage = @\n        Damage-zone = @\n    ]"},
        // A launched part, as the ordinary CREATE makes with a speed.
        {"CREATE delay, repeat and speed",
         "    create [\n        Name = Blue-Spark\n        Delay = @\n"
         "        Repeat-timeout = @\n        Set-speed = yes\n        Speed = @\n    ]"},
        {"CREATE speed", "    create [\n        Name = Blue-Spark\n        Delay = 50\n        Repeat-timeout = 200\n"
                         "        Set-speed = yes\n        Speed = @\n    ]"},
        {"seeker readings", "    behaviour = \"Fixed Seeker\"\n    type seeker [\n        Target = Kavel\n"
                            "        Scan-Delay = @\n        Sensor-Range = @\n        Vision-Angle = @\n"
                            "        Min-distance = @\n    ]"},
        {"random readings", "    behaviour = Random\n    type random [\n        Range = @\n        Delay = @\n    ]"},
        {"Reward", "    Reward = @"},
        {"Bounce-period", "    Vertical-Bounce = yes\n    Bounce-period = @"},
        {"item readings",
         "    type item [\n        Only-for-player = yes\n        Has-timeout = yes\n        Timeout = @\n"
         "        Reactivate-after = @\n        Add-NRJ = @\n        Add-Shield = @\n        Add-Money = @\n    ]",
         kItem},
        {"generator readings",
         "    type generator [\n        Product = Drone\n        Max-births = @\n        Birth-count = 1\n"
         "        Birth-delay = @\n        Birth-duration = @\n        Active = yes\n    ]",
         kItem}, // on the item alone: on the scout its births would multiply with the drone's
        {"lift readings",
         "    type lift [\n        Active = yes\n        Present = yes\n        Delay = @\n        Usage-Count = @\n   "
         " ]",
         kItem},
    };
}

// The variants the content authors sent, as their patches change the class files.
std::vector<Row> variantRows() {
    const auto carry = [](const std::string& file, const std::string& cls, const std::string& key) {
        std::string text = "    Carry = yes\n    type item [\n        Only-for-player = yes\n    ]";
        if (!key.empty()) {
            text += "\n    type key [\n        Id = " + key + "\n        Is-code = no\n    ]";
        }
        return TextEdit{file, cls, text, "", false, false};
    };
    const auto seeker = [](const std::string& file, const std::string& cls, const std::string& subType) {
        return TextEdit{file, cls,   "    Sub-type = " + subType + "\n    behaviour = \"Fixed Seeker\"\n" + kSeeker,
                        "",   false, false};
    };
    const auto spark = [](const std::string& ai, const std::string& lifeTime) {
        return std::string("object-class [\n    Name = Red-Spark\n    gaf-name = OBJECT/FX/IMPACT.GAF\n"
                           "    gaf-index = 1\n    type fx [\n    ]\n") +
               ai + "    Life-Time = " + lifeTime +
               "\n    Bounding-box-size = 0\n    Launched = yes\n    Use-inertia = yes\n";
    };
    const auto droneCreates = [](const std::string& speed) {
        return TextEdit{"COMMON/THING.3DC",
                        "Drone",
                        "    create [\n        Name = Red-Spark\n        Delay = 100\n        Repeat-timeout = 300\n"
                        "        Set-speed = yes\n        Speed = " +
                            speed + "\n    ]",
                        "",
                        false,
                        false};
    };
    const std::string seekingSpark =
        spark("    Sub-type = cop\n", "6000") + "    behaviour = \"Straight Seeker\"\n" + kSeeker + "\n]";
    const std::string straightSpark = spark("", "3000") + "    behaviour = Straight\n]";
    const auto shell = [](const std::string& text) {
        return TextEdit{"COMMON/AMMO.3DC", "Shell", text, "", false, false};
    };
    const std::vector<std::string> fire2000 = {"--simulate-ms", "2000", "--fire"};
    const auto at = [](const char* x, const char* y, std::vector<std::string> rest) {
        rest.insert(rest.begin(), {"--player", x, y});
        return rest;
    };
    // The variants as their command lines play them, each in the game's own session steps.
    std::vector<Row> rows = {
        commanded(variant("tank-carry", "UNDERGROUND/T1U1.3DG", {carry("COMMON/THING.3DC", "Tank", "")}),
                  at("1152", "320", fire2000)),
        commanded(variant("turret-carry", "UNDERGROUND/T1U1.3DG", {carry("COMMON/SPECIFIC.3DC", "Turret", "3")}),
                  at("2099", "704", fire2000)),
        commanded(variant("drone-spark-seeker", "HITEK/T1H2.3DG",
                          {{"COMMON/FX.3DC", "", seekingSpark, "", false, false},
                           {"UNDERGROUND/FX.3DC", "", seekingSpark, "", false, false},
                           droneCreates("30")}),
                  at("1382", "691", fire2000)),
        commanded(variant("smallfx-cop", "UNDERGROUND/T1U1.3DG",
                          {seeker(kFx[0], "Small-Explosion", "cop"), seeker(kFx[1], "Small-Explosion", "cop")}),
                  fire2000),
        commanded(variant("smallfx-walker", "UNDERGROUND/T1U1.3DG",
                          {seeker(kFx[0], "Small-Explosion", "walker"), seeker(kFx[1], "Small-Explosion", "walker")}),
                  fire2000),
        commanded(variant("barrel-negzone", "UNDERGROUND/T1U1.3DG",
                          {{"COMMON/DECOR.3DC", "Barrel", "        Damage-zone = -90", "Damage-zone", true, false}}),
                  at("640", "704", {"--simulate-ms", "300", "--fire"})),
        commanded(variant("drone-negzone", "UNDERGROUND/T1U1.3DG",
                          {{"COMMON/THING.3DC", "Drone", "        Damage-zone = -30", "Damage-zone", true, false}}),
                  at("1520", "752", {"--simulate-ms", "1000", "--fire"})),
        // With fire: without it no shell flies, and the row would test nothing.
        commanded(variant("shell-on-neg", "UNDERGROUND/T1U1.3DG",
                          {shell("    Random-on-timeout [\n        Initial = -20\n    ]")}),
                  {"--simulate-ms", "500", "--fire"}),
        commanded(variant("shell-off-neg", "UNDERGROUND/T1U1.3DG",
                          {shell("    Random-off-timeout [\n        Initial = -50\n    ]")}),
                  fire2000),
        commanded(variant("shell-offrange-neg", "UNDERGROUND/T1U1.3DG",
                          {shell("    Random-on-timeout [\n        Initial = 100\n        Min = 50\n        Max = 120\n"
                                 "    ]\n    Random-off-timeout [\n        Initial = 60\n        Min = -200\n"
                                 "        Max = -100\n    ]")}),
                  fire2000),
        commanded(variant("drone-spark-negspeed", "HITEK/T1H2.3DG",
                          {{"COMMON/FX.3DC", "", straightSpark, "", false, false}, droneCreates("-5")}),
                  at("1382", "691", {"--simulate-ms", "500", "--fire"})),
        commanded(variant("Red-Key Note of 1,100,000 characters", "UNDERGROUND/T1U1.3DG",
                          {{"COMMON/ITEM.3DC", "Red-Key", "    Note = \"" + std::string(1'100'000, 'n') + "\"", "",
                            false, false}},
                          {}, {}, "", 0, false, false, true),
                  {"--simulate-ms", "500", "--fire"}),
        commanded(variant("the player holding the key dies", "UNDERGROUND/T1U1.3DG", {}),
                  at("552", "544", {"--simulate-ms", "1500", "--damage", "100000"})),
        // The tank destroyed, for the large explosion.
        destroying(variant("bigfx-burner", "UNDERGROUND/T1U1.3DG",
                           {seeker(kFx[0], "Explosion", "burner"), seeker(kFx[1], "Explosion", "burner")},
                           {1152.0f, 320.0f}, {1, 0}, "Red-Key", 90, false, false, false, kEffectAlive),
                   "Tank"),
        // Carried through the lift to the next level.
        variant("key-enemy", "UNDERGROUND/T1U1.3DG", {seeker("COMMON/ITEM.3DC", "Red-Key", "cop")}, {552.0f, 600.0f},
                {0, -1}, "Red-Key", 90, false, true, false, kItemHeld | kNextLevel),
        variant(
            "key-lift-generator", "UNDERGROUND/T1U1.3DG",
            {{"COMMON/ITEM.3DC", "Red-Key",
              "    type generator [\n        Product = Drone\n        Max-births = 4\n        Birth-count = 1\n"
              "        Birth-delay = 300\n        Birth-duration = 100\n        Active = yes\n        Stressable = no\n"
              "        Stable-population = 2\n    ]\n    type lift [\n        Active = yes\n        Present = yes\n"
              "        Delay = 2000\n        Usage-Count = 10\n    ]",
              "", false, false}},
            // Its generator gives no birth in this play: the key lying still is not advanced, then
            // it is held.
            {552.0f, 600.0f}, {1, 0}, "Red-Key", 90, false, false, false, kItemHeld),
        // Carried through the lift to the next level.
        variant("spider-key-carry", "HITEK/T1H1.3DG", {carry("COMMON/SPECIFIC.3DC", "Spider", "5")}, {1478.0f, 1600.0f},
                {0, 1}, "Spider", 30, false, true, false, kItemHeld | kNextLevel),
        // The player's shells guided by a tracker block, so that they plan and follow routes: held
        // against their restores while they fly them.
        variant("guided shells with a tracker block", "UNDERGROUND/T1U1.3DG", {shell(R"(    behaviour = "Fixed Tracker"
    type tracker [
        Scan-Delay = 20
        Sensor-Range = 600
    ])")},
                {1496.0f, 480.0f}, {2.0f, 1.0f}, "", 60),
    };
    // The variants that the save refused when they were found, each with its command line.
    const std::string seekingSpark600 =
        spark("    Sub-type = cop\n    behaviour = \"Straight Seeker\"\n    type seeker [\n        Target = Kavel\n"
              "        Sensor-Range = 600\n        Min-distance = 100\n    ]\n",
              "6000") +
        "]";
    const auto liftTarget = [](const std::string& anchor, const std::string& text) {
        return TextEdit{"UNDERGROUND/T1U1.3DO", "Lift", text, anchor, true, false, true};
    };
    const auto placedAt = [](const std::string& cls, const std::string& position) {
        return TextEdit{"UNDERGROUND/T1U1.3DO", cls, "    position = " + position, "position", true, false, true};
    };
    const std::vector<Row> found = {
        commanded(variant("spark-ai-dir6", "HITEK/T1H2.3DG",
                          {{kFx[0], "", seekingSpark600, "", false, false},
                           {kFx[1], "", seekingSpark600, "", false, false},
                           atEnd("COMMON/THING.3DC", "Drone",
                                 "    create [\n        Name = Red-Spark\n        Delay = 100\n"
                                 "        Repeat-timeout = 300\n        Set-speed = yes\n        Speed = 30\n"
                                 "        Dir = 6\n    ]")}),
                  at("1382", "691", fire2000)),
        // The Shock-Wave 1e30 off is off the level, so none is made.
        outOfReach(commanded(variant("shell-create-offset-huge", "UNDERGROUND/T1U1.3DG",
                                     {atEnd("COMMON/AMMO.3DC", "Shell",
                                            "    create [\n        Name = Shock-Wave\n        Delay = 0\n"
                                            "        Repeat-timeout = 60\n        Offset = 1e30, 0\n    ]"),
                                      atEnd(kFx[0], "Shock-Wave", "    behaviour = Fixed"),
                                      atEnd(kFx[1], "Shock-Wave", "    behaviour = Fixed")}),
                             {"--simulate-ms", "500", "--fire"}),
                   kBehaviourAsWritten),
        commanded(variant("lift-target-2k", "UNDERGROUND/T1U1.3DG",
                          {liftTarget("Scenery", "        Scenery = " + std::string(1000, 'U')),
                           liftTarget("3do-file", "        3do-file = " + std::string(1000, 'T') + ".3DO")}),
                  at("2202", "1101", {"--money", "5000", "--simulate-ms", "3000", "--fire"})),
        commanded(variant("shell-tracker-turn", "UNDERGROUND/T1U1.3DG",
                          {{"COMMON/AMMO.3DC", "Shell", R"(    behaviour = "Fixed Tracker"
    type tracker [
        Scan-Delay = 20
        Sensor-Range = 600
    ]
    Turn-timeout = 500000000)",
                            "managed", false, false}}),
                  at("1496", "480", {"--dir", "6", "--fire", "--simulate-ms", "900"})),
        // Played on in the main loop, where the lift leads back to the level and the zone saves.
        expecting(commanded(variant("key-copies-relift", "UNDERGROUND/T1U1.3DG",
                                    {{"COMMON/ITEM.3DC", "Red-Key", "        Reactivate-after = 1e-30",
                                      "Only-for-player", false, false},
                                     {"UNDERGROUND/T1U1-EN.TXT", "", "", "", true, false},
                                     placedAt("Red-Key", "2201.6, 1100.8"),
                                     liftTarget("3do-file", "        3do-file = T1U1.3DO"),
                                     placedAt("Saving-Zone", "512, 384"),
                                     placedAt("Saving-Plot", "512, 384")}),
                            at("2202", "1101",
                               {"--money", "5000", "--simulate-ms", "3000", "--play", "--profile-frames", "600",
                                "--profile-warmup", "10"})),
                  kItemHeld | kItemCopies | kNextLevel | kZoneSave),
    };
    rows.insert(rows.end(), found.begin(), found.end());
    return rows;
}

std::vector<Row> propertyRows() {
    std::vector<Row> rows;
    // The hosts as they stand: every one of them is reached, or the rows below test nothing.
    Row base = named("hosts unedited");
    base.edits = hosts();
    base.expected = kItemHeld | kEffectAlive | kLaunchedAlive | kSpawned | kShotFlying;
    rows.push_back(base);
    for (const Property& p : properties()) {
        for (const char* value : {kLowest, "0", kLargest}) {
            Row row = named(p.name + " " + value);
            row.edits = onHosts(p.hosts, replaced(p.text, value));
            row.expected = kItemHeld;
            rows.push_back(row);
        }
    }
    // The AI sub-types and behaviours on every host.
    for (const char* subType :
         {"cop", "walker", "burner", "jeep", "roller", "heli", "turret", "spider", "tank", "drone", "staticgen"}) {
        Row row = named(std::string("Sub-type ") + subType);
        row.edits = onHosts(kAllHosts, std::string("    Sub-type = ") + subType +
                                           "\n    behaviour = \"Fixed Seeker\"\n" + kSeeker);
        rows.push_back(row);
    }
    for (const char* behaviour :
         {"Random", "Fixed", "Straight", "\"Random Seeker\"", "\"Straight Seeker\"", "\"Fixed Tracker\""}) {
        Row row = named(std::string("behaviour ") + behaviour);
        row.edits = onHosts(kAllHosts, std::string("    behaviour = ") + behaviour + "\n" + kSeeker +
                                           "\n    type random [\n        Range = 200\n        Delay = 500\n    ]");
        rows.push_back(row);
    }
    // Blocks sharing one body.
    const std::string carry = "    Carry = yes\n    type item [\n        Only-for-player = yes\n    ]";
    const std::string lift = "    type lift [\n        Active = yes\n        Present = yes\n        Delay = 500\n"
                             "        Usage-Count = 3\n    ]";
    const std::string generator = "    type generator [\n        Product = Drone\n        Max-births = 3\n"
                                  "        Birth-count = 1\n        Birth-delay = 200\n        Birth-duration = 100\n"
                                  "        Active = yes\n    ]";
    const std::string ai = "    Sub-type = cop\n    behaviour = \"Fixed Seeker\"\n" + kSeeker;
    const std::string effect = "    type fx [\n    ]\n    Life-Time = 400";
    const std::string launched = "    Launched = yes\n    Bounding-box-size = 0";
    const std::pair<const char*, std::string> pairs[] = {
        {"Carry + lift", carry + "\n" + lift},
        {"Carry + generator", carry + "\n" + generator},
        {"Carry + AI", carry + "\n" + ai},
        {"effect + AI", effect + "\n" + ai},
        {"launched + AI", launched + "\n" + ai},
        {"Carry + effect", carry + "\n" + effect},
        {"Carry + launched", carry + "\n" + launched},
        {"lift + generator", lift + "\n" + generator},
        {"lift + AI", lift + "\n" + ai},
        {"generator + AI", generator + "\n" + ai},
    };
    for (const auto& [name, text] : pairs) {
        Row row = named(name);
        // Not on the scout: the drone's generator gives birth to scouts, whose births would multiply.
        const bool births = text.find("generator") != std::string::npos;
        row.edits = onHosts(births ? kAllHosts & ~kSpawnedClass : kAllHosts, text);
        rows.push_back(row);
    }
    return rows;
}

// ---- The play --------------------------------------------------------------------------------

// The first live body of the class on the map.
std::optional<ContentPosition> bodyOf(const GameWorld& w, const std::string& cls) {
    for (uint64_t i = 0; i < w.content->objects.size() && i < w.actors.size(); ++i) {
        const ContentObject& object = w.content->objects[i];
        if (w.actors[i].alive && !w.actors[i].isHeld && object.classIndex < w.content->classes.size() &&
            w.content->classes[object.classIndex].name == cls) {
            return object.position;
        }
    }
    return std::nullopt;
}

struct Phases {
    int fireEnd = 0;
    int pickupEnd = 0;
    int end = 0;
};

Phases phasesOf(const Row& row) {
    Phases p;
    p.fireEnd = 2 + row.fireTicks;
    p.pickupEnd = p.fireEnd + (row.pickup.empty() ? 0 : kPickupTicks);
    p.end = p.pickupEnd + (row.toLift ? 12 + kLiftTicks : kAfterTicks);
    return p;
}

// The input at the tick, from the world as it stands: the placement, fire, the pick-up, then fire
// again or the way to the lift.
WorldInput inputAt(const Row& row, const GameWorld& w, int tick, bool arrived) {
    const Phases p = phasesOf(row);
    WorldInput fire;
    fire.aimPresent = true;
    fire.aimX = row.aim.x;
    fire.aimY = row.aim.y;
    fire.fire = true;
    if (arrived || tick >= p.pickupEnd) {
        if (!row.toLift || arrived) {
            return fire;
        }
        const char* target = tick < p.pickupEnd + 12 ? "Money-Bag" : "Lift";
        for (uint64_t i = 0; i < w.content->objects.size(); ++i) {
            const uint32_t cls = w.content->objects[i].classIndex;
            if (cls < w.content->classes.size() && w.content->classes[cls].name == target) {
                return checkpoint_test::placed(w.content->objects[i].position);
            }
        }
        return {};
    }
    if (tick < 2) {
        return checkpoint_test::placed(row.player);
    }
    if (tick < p.fireEnd) {
        return fire;
    }
    const std::optional<ContentPosition> at = bodyOf(w, row.pickup);
    return at ? checkpoint_test::placed(*at) : WorldInput{};
}

// A carried body on the map, as it was at the last tick.
struct HeldBody {
    uint32_t lifeSerial = 0;
    ContentPosition position;
    int32_t direction = 0;
};

class ContentSweep : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string()));
        folder = std::filesystem::temp_directory_path() /
                 ("kavel-content-sweep-" + std::to_string(::getpid()) + "-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void wake(GameWorld& w) const {
        w.setEnemyAIEnabled(true);
        w.godMode = !GetParam().die;
    }

    bool restoredRun(const ReplayRun& run, const WorldCheckpoint& c, ReplayRun& out, std::string& error) {
        if (!restoredWorld(run.current.content->levelPath, c, *run.current.world, out, error)) {
            return false;
        }
        out.store = run.store;
        out.script = run.script;
        out.tickIndex = run.tickIndex;
        out.animations = run.animations;
        out.difficulty = run.difficulty;
        return true;
    }

    // The checkpoint restored into a fresh load of the level, as `like` plays.
    bool restoredWorld(const std::string& path, const WorldCheckpoint& c, const GameWorld& like, ReplayRun& out,
                       std::string& error) {
        auto fresh = freshLevels.find(path);
        if (fresh == freshLevels.end()) {
            LoadedLevel loaded;
            if (!replay::loadLevel(store, path, loaded, error)) {
                return false;
            }
            fresh = freshLevels.emplace(path, std::move(loaded)).first;
        }
        LoadedLevel level = spares.copyOf(fresh->second);
        if (!level.world->restoreCheckpoint(c, error)) {
            return false;
        }
        level.world->setEnemyAIEnabled(like.enemyAIEnabled);
        level.world->godMode = like.godMode;
        // What the game sets on a world of its own, not from the save: the camera and the name.
        level.world->view = like.view;
        level.world->playerName = like.playerName;
        out.store = &store;
        out.current = std::move(level);
        return true;
    }

    // A world as the game holds it, held against its capture restored raw and from its decoded
    // save, and against the decoded save's restore saved and restored again.
    void holdRestores(GameWorld& live, const std::string& at) {
        const WorldCheckpoint captured = live.captureCheckpoint();
        WorldCheckpoint prepared = captured;
        prepareCheckpointForSave(prepared);
        std::vector<uint8_t> bytes;
        WorldCheckpoint decoded;
        std::string error;
        if (!encodeWorldCheckpoint(prepared, bytes, error) ||
            !decodeWorldCheckpoint(bytes, kSaveFormatVersion, decoded, error)) {
            ADD_FAILURE() << at << ": the capture does not save: " << error;
            return;
        }
        const std::string path = live.content->levelPath;
        ReplayRun raw, loaded;
        const checkpoint_test::KeepWorldsOnExit keep{spares, {&raw, &loaded}};
        if (!restoredWorld(path, captured, live, raw, error) || !restoredWorld(path, decoded, live, loaded, error)) {
            ADD_FAILURE() << at << ": the restore refuses a capture: " << error;
            return;
        }
        // A save the zone asked for waits for the application's poll, which no restore repeats.
        const std::optional<SaveRequest> request = std::exchange(live.savingZone.saveRequest, std::nullopt);
        EXPECT_EQ(differences(raw.world(), live), "") << at << ": the capture's restore differs from the live game";
        EXPECT_EQ(differences(loaded.world(), live), "") << at << ": the decoded save's restore differs from the live game";
        live.savingZone.saveRequest = request;
        WorldCheckpoint again = loaded.world().captureCheckpoint();
        prepareCheckpointForSave(again);
        if (!encodeWorldCheckpoint(again, bytes, error) || !decodeWorldCheckpoint(bytes, kSaveFormatVersion, decoded, error)) {
            ADD_FAILURE() << at << ": the loaded game does not save again: " << error;
            return;
        }
        ReplayRun second;
        const checkpoint_test::KeepWorldsOnExit keepSecond{spares, {&second}};
        if (!restoredWorld(path, decoded, live, second, error)) {
            ADD_FAILURE() << at << ": the save of the loaded game does not load: " << error;
        }
    }

    // One command line as the program runs it, in its own session steps over an App without a
    // window: the start level (or the save) loaded, the scripted options played, the world held
    // against its restores at the last ticks, then "--write-save" into `saveFile`; with "--play",
    // the main loop's frames after them (playFrames), whose saving zone saves into `saveFile`.
    // What the first command reaches goes into `reach`. False when the level or the save does not
    // load.
    bool runCommand(std::vector<std::string> args, const std::filesystem::path& saveFile, Reach* reach,
                    std::string& error) {
        const Row& row = GetParam();
        args.insert(args.begin(), "ostra");
        for (const char* option : {"--mute", "--no-music"}) {
            args.emplace_back(option);
        }
        const bool frames = std::find(args.begin(), args.end(), "--play") != args.end();
        if (!frames) {
            args.emplace_back("--write-save");
            args.push_back(saveFile.string());
        }
        const ParsedCommandLine parsed = parseGameCommandLine(args, GameCommandLine{});
        EXPECT_EQ(parsed.action, CommandLineAction::run) << parsed.text;
        SessionSetup setup;
        setup.options = parsed.options;
        const GameCommandLine& o = setup.options;
        auto app = std::make_unique<App>();
        if (!app->resources.open((replay::sampleWorld() / "tree").string()) ||
            !editStore(app->resources, row.edits, folder, error)) {
            error = "cannot open the edited sample world " + error;
            return false;
        }
        // As start-up leaves it: the window's drawable at the options' size, the save slot the
        // command names.
        app->gfx.drawableWidth = app->options.width;
        app->gfx.drawableHeight = app->options.height;
        app->saveSlotPath = o.has("--load-save") ? o.loadSave : saveFile.string();
        app->slotIsDefault = false;
        app->pendingPlayerDirection = o.dir;
        std::string said; // standard output and error, as the player's terminal shows them
        const auto quiet = [] {
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
        };
        const auto heard = [&said] {
            said += ::testing::internal::GetCapturedStdout();
            said += ::testing::internal::GetCapturedStderr();
        };
        quiet();
        const bool loads = o.has("--load-save")
                               ? loadSaveGame(*app, o.loadSave)
                               : loadLevelData(*app, o.level, nullptr, false, false, false, -1, nullptr, false);
        if (!loads) {
            heard();
            error = app->loadError;
            return false;
        }
        const std::string at = row.name + ", " + saveFile.filename().string();
        const auto hold = [&](App& a, const std::string& when) {
            heard();
            if (reach != nullptr) {
                reach->see(a.world);
            }
            holdRestores(a.world, at + " " + when);
            quiet();
        };
        const int ticks = o.simulateMs * 60 / 1000;
        const int captures[] = {ticks - 30, ticks - 5, ticks - 1, ticks};
        int captured = 0;
        runScriptedOptions(*app, setup, [&](App& a, int tick) {
            if (std::find(std::begin(captures), std::end(captures), tick) != std::end(captures) ||
                (reach != nullptr && reach->fresh(a.world))) {
                ++captured;
                hold(a, "tick " + std::to_string(tick));
            }
        });
        if (frames) {
            captured += playFrames(*app, o, hold, reach);
        }
        heard();
        for (const char* refusal : {"save failed: ", "save refused: "}) {
            const size_t failed = said.find(refusal);
            EXPECT_EQ(failed, std::string::npos)
                << at << ": " << said.substr(failed == std::string::npos ? 0 : failed, 200);
        }
        if (frames) {
            EXPECT_NE(said.find("save complete: "), std::string::npos) << at << ": the saving zone did not save";
        }
        EXPECT_TRUE(std::filesystem::exists(saveFile)) << at << " not written";
        // The world as it was saved, against the save as the game reads it; the frames play on
        // after their save, whose world was held as it was saved.
        SaveData save;
        if (!frames && std::filesystem::exists(saveFile) && readSaveFile(saveFile.string(), save, error)) {
            const auto level = save.levels.find(save.currentLevel);
            if (level != save.levels.end()) {
                ReplayRun restored;
                const checkpoint_test::KeepWorldsOnExit keep{spares, {&restored}};
                if (!restoredWorld(app->content.levelPath, level->second.world, app->world, restored, error)) {
                    ADD_FAILURE() << at << " does not restore: " << error;
                } else {
                    // The events of "--damage" wait for the next frame, which no save holds.
                    const std::vector<WorldEvent> events = std::exchange(app->world.events, {});
                    EXPECT_EQ(differences(restored.world(), app->world), "") << at << " differs from the game it saved";
                    app->world.events = events;
                }
            }
        }
        std::string outcome;
        for (size_t line = said.find("save "); line != std::string::npos; line = said.find("save ", line + 1)) {
            if (line == 0 || said[line - 1] == '\n') {
                outcome += "; " + said.substr(line, std::min(said.find('\n', line), line + 120) - line);
            }
        }
        std::printf("%s: %s after %d ticks, %d captures%s\n", row.name.c_str(), saveFile.filename().string().c_str(),
                    ticks, captured, outcome.c_str());
        error.clear();
        return true;
    }

    // The frames of "--play" as the main loop runs them with nobody at the keys, one tick a frame,
    // until the profile's frames are done; without a window, so without the drawing and the
    // window's events: the world's step, the scene, the save the world asks for, the level change.
    // `hold` holds the world against its restores where the zone asks for a save, after a level
    // is entered and at the end. The captures made.
    int playFrames(App& app, const GameCommandLine& o, const std::function<void(App&, const std::string&)>& hold,
                   Reach* reach) {
        if (o.profileFrames <= 0) {
            ADD_FAILURE() << "the harness plays the main loop only as far as \"--profile-frames\"";
            return 0;
        }
        const int frames = std::max(o.profileWarmup, 0) + o.profileFrames;
        int captured = 0;
        int enteredAt = -1;
        for (int frame = 1; frame <= frames && app.quitRequested == 0 && !app.renderFailed; ++frame) {
            const bool alive = app.world.player < app.world.actors.size() && app.world.actors[app.world.player].alive;
            if (app.screen.kind == kScreenNone && !app.paused && alive) {
                runWorldStep(app, WorldInput{});
                advanceSceneAndHud(app, kTickMs);
                dispatchFrameSounds(app);
            }
            feedSceneBackToWorld(app);
            std::string error;
            if (!app.scene.sync(app.content, error)) {
                ADD_FAILURE() << "frame " << frame << ": " << error;
                break;
            }
            const bool asked = app.world.savingZone.saveRequest && !saveTaskPending(app);
            if (asked || frame == enteredAt + 2 || frame == frames || (reach != nullptr && reach->fresh(app.world))) {
                ++captured;
                hold(app, "frame " + std::to_string(frame));
            }
            if (saveTaskPending(app) || (!app.demoActive && app.screen.kind == kScreenNone)) {
                pollSaveTasks(app, true);
            }
            if (!saveTaskPending(app) && !app.demoActive && app.world.pendingTransition && app.menu.page == 0 &&
                app.screen.kind == kScreenNone && runLevelTransition(app, *app.world.pendingTransition)) {
                enteredAt = frame;
                if (reach != nullptr) {
                    reach->reached |= kNextLevel;
                }
            }
        }
        finishSaveTaskAtShutdown(app);
        return captured;
    }

    // The command, then the load of its save played and saved again.
    void playCommands() {
        const Row& row = GetParam();
        std::string error;
        if (!editStore(store, row.edits, folder, error)) {
            FAIL() << error;
        }
        const std::filesystem::path first = folder / "s1.kvs";
        Reach reach = reachOf(row);
        const bool loads = runCommand(row.command, first, &reach, error);
        if (row.refused) {
            EXPECT_FALSE(loads) << "the content load takes the edit";
            EXPECT_NE(error, "");
            std::printf("%s: refused: %s\n", row.name.c_str(), error.substr(0, 200).c_str());
            return;
        }
        ASSERT_TRUE(loads) << error;
        std::printf("%s: reached %s\n", row.name.c_str(), describe(reach.seen()).c_str());
        reach.check(row.name);
        if (!row.reload.empty() && std::filesystem::exists(first)) {
            std::vector<std::string> again = {"--load-save", first.string()};
            again.insert(again.end(), row.reload.begin(), row.reload.end());
            EXPECT_TRUE(runCommand(again, folder / "s2.kvs", nullptr, error)) << "the save does not load: " << error;
        }
    }

    // The key's look on the map and in the hand, as the live world has it.
    static std::string keyLook(const GameWorld& w) {
        std::string look;
        for (uint64_t i = 0; i < w.content->objects.size() && i < w.actors.size(); ++i) {
            const uint32_t cls = w.content->objects[i].classIndex;
            if (cls < w.content->classes.size() && w.content->classes[cls].name == "Red-Key") {
                look += w.actors[i].visible ? "V" : "v";
            }
        }
        for (const HeldItem& item : w.heldItems) {
            look += item.className == "Red-Key" ? (item.actor.visible ? "H" : "h") : "";
        }
        return look;
    }

    // The capture restored raw and from its decoded save, each held against the live world, now and
    // as the three tick on; the decoded world is saved, read and restored again.
    void compareAt(const ReplayRun& run, bool arrived) {
        const Row& row = GetParam();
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
            return;
        }
        // The whole save file, as the game writes and reads it.
        SaveData save;
        save.currentLevel = run.current.content->levelPath;
        save.levels[save.currentLevel].world = captured;
        std::vector<uint8_t> file;
        SaveData back;
        if (!encodeSave(std::as_const(save), file, error) || !decodeSave(file, back, error)) {
            ADD_FAILURE() << at << ": the save file is not written and read: " << error;
            return;
        }
        ReplayRun live = run;
        live.saveCountdown.reset();
        live.world().savingZone.saveRequest.reset();
        ReplayRun raw, loaded;
        std::optional<ReplayRun> asPrepared;
        if (asCaptured != bytes) {
            asPrepared.emplace();
        }
        const checkpoint_test::KeepWorldsOnExit keep{spares, {&raw, &loaded, asPrepared ? &*asPrepared : nullptr}};
        if (!restoredRun(run, captured, raw, error) || !restoredRun(run, decoded, loaded, error) ||
            (asPrepared && !restoredRun(run, prepared, *asPrepared, error))) {
            ADD_FAILURE() << at << ": the restore refuses a capture: " << error;
            return;
        }
        // Saved again from the decoded restore, as a game loaded and saved again is.
        WorldCheckpoint again = loaded.world().captureCheckpoint();
        prepareCheckpointForSave(again);
        std::vector<uint8_t> againBytes;
        WorldCheckpoint againDecoded;
        if (!encodeWorldCheckpoint(again, againBytes, error) ||
            !decodeWorldCheckpoint(againBytes, kSaveFormatVersion, againDecoded, error)) {
            ADD_FAILURE() << at << ": the loaded game does not save again: " << error;
            return;
        }
        {
            ReplayRun second;
            const checkpoint_test::KeepWorldsOnExit keepSecond{spares, {&second}};
            if (!restoredRun(run, againDecoded, second, error)) {
                ADD_FAILURE() << at << ": the save of the loaded game does not load: " << error;
                return;
            }
        }
        ReplayRun& loadedAgainst = asPrepared ? *asPrepared : live;
        for (int t = 0; t <= kFollowTicks; ++t) {
            if (t > 0) {
                const WorldInput input = inputAt(row, live.world(), live.tickIndex, arrived);
                for (ReplayRun* r : {&live, &raw, &loaded, asPrepared ? &*asPrepared : nullptr}) {
                    if (r != nullptr) {
                        r->script.resize(std::max(r->script.size(), static_cast<size_t>(r->tickIndex + 1)));
                        r->script[static_cast<size_t>(r->tickIndex)] = input;
                        r->step();
                    }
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
            const std::string loadedDiffers = differences(loaded.world(), loadedAgainst.world());
            EXPECT_EQ(loadedDiffers, "") << at << ": the decoded save's restore differs from the "
                                         << (asPrepared ? "prepared capture's" : "live game") << ", " << when;
            EXPECT_EQ(keyLook(raw.world()), keyLook(live.world())) << at << ": the key's visible, raw, " << when;
            EXPECT_EQ(keyLook(loaded.world()), keyLook(loadedAgainst.world()))
                << at << ": the key's visible, decoded, " << when;
            if (!rawDiffers.empty() || !loadedDiffers.empty()) {
                return;
            }
        }
    }

    // A body carried does nothing on the map: it keeps its place and its facing and fires nothing.
    void holdStill(const GameWorld& w, const std::string& at) {
        std::map<uint64_t, HeldBody> now;
        for (uint64_t i = 0; i < w.actors.size() && i < w.content->objects.size(); ++i) {
            const ActorState& a = w.actors[i];
            if (!a.isHeld) {
                continue;
            }
            const HeldBody body{static_cast<uint32_t>(a.lifeSerial), w.content->objects[i].position, a.direction};
            const auto before = held.find(i);
            if (before != held.end() && before->second.lifeSerial == body.lifeSerial) {
                EXPECT_TRUE(before->second.position.x == body.position.x &&
                            before->second.position.y == body.position.y)
                    << at << ": carried body " << i << " moved on the map";
                EXPECT_EQ(before->second.direction, body.direction) << at << ": carried body " << i << " turned";
            }
            for (const Projectile& p : w.projectiles) {
                if (p.live && p.ownerActor == i && p.ageMs <= 20.0f) {
                    ADD_FAILURE() << at << ": carried body " << i << " fired";
                    break;
                }
            }
            now.emplace(i, body);
        }
        held = std::move(now);
    }

    void play() {
        const Row& row = GetParam();
        std::string error;
        if (!editStore(store, row.edits, folder, error)) {
            FAIL() << error;
        }
        ReplayRun run;
        run.store = &store;
        const bool loads = replay::loadLevel(store, row.level, run.current, error);
        if (row.refused) {
            EXPECT_FALSE(loads) << "the content load takes the edit";
            EXPECT_NE(error, "");
            std::printf("%s: refused: %s\n", row.name.c_str(), error.substr(0, 200).c_str());
            if (!loads) {
                return;
            }
        } else if (!loads) {
            FAIL() << row.level << ": " << error;
        }
        wake(run.world());
        const Phases p = phasesOf(row);
        Reach reach = reachOf(row);
        int captures = 0;
        int arrivedAt = -1;
        int end = p.end;
        const SceneContent* content = run.current.content.get();
        std::vector<int> captureAt = {12, p.fireEnd - 1, p.pickupEnd + 3};
        if (row.die) {
            captureAt.push_back(p.pickupEnd + 8);
        }
        // A long fire is captured along the way too.
        for (int t = 12 + 60; t < p.fireEnd - 30; t += 60) {
            captureAt.push_back(t);
        }
        while (run.tickIndex < end && !HasFatalFailure()) {
            const bool arrived = arrivedAt >= 0;
            run.script.resize(static_cast<size_t>(run.tickIndex + 1));
            run.script.back() = inputAt(row, run.world(), run.tickIndex, arrived);
            if (!row.destroyed.empty() && run.tickIndex == 20) {
                GameWorld& w = run.world();
                for (uint64_t i = 0; i < w.content->objects.size() && i < w.actors.size(); ++i) {
                    const uint32_t cls = w.content->objects[i].classIndex;
                    if (w.actors[i].alive && cls < w.content->classes.size() &&
                        w.content->classes[cls].name == row.destroyed) {
                        w.dealDamage(i, 100000.0f, w.player, true, false);
                        break;
                    }
                }
            }
            if (row.die && run.tickIndex == p.pickupEnd) {
                run.world().dealDamage(run.world().player, 100000.0f, std::nullopt, false, false);
            }
            run.step();
            if (run.current.world->content == nullptr) {
                break;
            }
            const std::string at =
                row.name + ", " + run.current.content->levelPath + " tick " + std::to_string(run.tickIndex);
            if (run.current.content.get() != content) {
                content = run.current.content.get();
                wake(run.world());
                held.clear();
                arrivedAt = run.tickIndex;
                reach.reached |= kNextLevel;
                end = run.tickIndex + kArrivalTicks;
                captureAt = {run.tickIndex + 2, run.tickIndex + kArrivalTicks - 10};
                continue;
            }
            holdStill(run.world(), at);
            // Nothing is captured early before the first capture, which sees what has lasted.
            if (std::find(captureAt.begin(), captureAt.end(), run.tickIndex) != captureAt.end() ||
                (run.tickIndex > captureAt.front() && reach.fresh(run.world()))) {
                reach.see(run.world());
                compareAt(run, arrivedAt >= 0);
                ++captures;
            }
        }
        std::printf("%s: %d ticks to %s, %d captures, reached %s\n", row.name.c_str(), run.tickIndex,
                    run.current.content->levelPath.c_str(), captures, describe(reach.seen()).c_str());
        reach.check(row.name);
        spares.keep(run);
    }

    ResourceStore store;
    std::filesystem::path folder;
    std::map<std::string, LoadedLevel> freshLevels;
    checkpoint_test::SpareWorlds spares;
    std::map<uint64_t, HeldBody> held;
};

TEST_P(ContentSweep, PlaysOnAsTheLiveGame) {
    if (GetParam().command.empty()) {
        play();
    } else {
        playCommands();
    }
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Variants, ContentSweep, ::testing::ValuesIn(variantRows()), rowName);
INSTANTIATE_TEST_SUITE_P(Properties, ContentSweep, ::testing::ValuesIn(propertyRows()), rowName);

} // namespace
} // namespace kavel::content_sweep
