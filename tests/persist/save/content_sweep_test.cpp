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
// placement, the ticks with fire held, the damage, the save), held against their restores at the
// last ticks and saved; the save is then loaded as the game loads it, played and saved again.

#include "content_sweep.h"
#include "world_differences.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/session/level_load.h"
#include "app/session/save_game.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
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

// What a row reaches in its play; some rows must reach these.
enum Reached : uint32_t {
    kItemHeld = 1u << 0,
    kEffectAlive = 1u << 1,
    kLaunchedAlive = 1u << 2,
    kSpawned = 1u << 3,
    kShotFlying = 1u << 4,
    kPlayerDead = 1u << 5,
    kNextLevel = 1u << 6,
    kReachedCount = 7,
};
constexpr const char* kReachedNames[kReachedCount] = {
    "an item held", "an effect", "a launched part", "a spawned body", "a shot", "the player dead", "the next level"};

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

uint32_t reachedIn(const GameWorld& w, const std::string& startLevel) {
    uint32_t reached = w.heldItems.empty() ? 0u : kItemHeld;
    for (const ActorState& a : w.actors) {
        reached |= a.alive && a.effectBody ? kEffectAlive : 0u;
        reached |= a.alive && a.launchedPart ? kLaunchedAlive : 0u;
        reached |= a.alive && a.bornOf ? kSpawned : 0u;
    }
    for (const Projectile& p : w.projectiles) {
        reached |= p.live ? kShotFlying : 0u;
    }
    reached |= w.player < w.actors.size() && !w.actors[w.player].alive ? kPlayerDead : 0u;
    reached |= w.content->levelPath != startLevel ? kNextLevel : 0u;
    return reached;
}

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
    uint32_t expected = 0;
    std::string destroyed; // the class whose first body the player destroys early, as by a hit
    // Played as the program plays this command line instead, its "--write-save" file then loaded by
    // "--load-save" and played and saved again by `reload`.
    std::vector<std::string> command;
    std::vector<std::string> reload;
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

Row destroying(Row row, std::string cls) {
    row.destroyed = std::move(cls);
    return row;
}

Row named(std::string name) {
    Row row;
    row.name = std::move(name);
    return row;
}

// ---- The edits -------------------------------------------------------------------------------

TextEdit atEnd(const std::string& file, const std::string& cls, const std::string& text) {
    return {file, cls, text, "", false, true};
}

const char* const kFx[] = {"COMMON/FX.3DC", "UNDERGROUND/FX.3DC"};

// The hosts of the property rows: a spark class the drone creates, launched, and a generator on the
// drone giving birth to scouts.
std::vector<TextEdit> hosts() {
    std::vector<TextEdit> edits;
    for (const char* fx : kFx) {
        edits.push_back(TextEdit{fx, "", R"(object-class [
    Name = Red-Spark
    gaf-name = OBJECT/FX/IMPACT.GAF
    gaf-index = 1
    type fx [
    ]
    Life-Time = 3000
    Bounding-box-size = 0
    Launched = yes
    Use-inertia = yes
    behaviour = Straight
])",
                                 "", false, false});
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
            edits.push_back(atEnd(fx, "Red-Spark", text));
        }
    }
    if ((which & kSpawnedClass) != 0) {
        edits.push_back(atEnd("COMMON/THING.3DC", "Scout", text));
    }
    return edits;
}

std::string replaced(std::string text, const std::string& value) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + value.size())) {
        text.replace(at, 1, value);
    }
    return text;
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
        {"Bounding-box-size", "    Bounding-box-size = @"},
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
        {"CREATE delay, repeat and speed",
         "    create [\n        Name = Shock-Wave\n        Delay = @\n"
         "        Repeat-timeout = @\n        Set-speed = yes\n        Speed = @\n    ]"},
        {"CREATE speed", "    create [\n        Name = Shock-Wave\n        Delay = 50\n        Repeat-timeout = 200\n"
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
        commanded(variant("shell-on-neg", "UNDERGROUND/T1U1.3DG",
                          {shell("    Random-on-timeout [\n        Initial = -20\n    ]")}),
                  {"--simulate-ms", "500"}),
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
    };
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
        EXPECT_EQ(differences(raw.world(), live), "") << at << ": the capture's restore differs from the live game";
        EXPECT_EQ(differences(loaded.world(), live), "") << at << ": the decoded save's restore differs from the live game";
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
    // against its restores at the last ticks, then "--write-save" into `saveFile`. False when the
    // level or the save does not load.
    bool runCommand(std::vector<std::string> args, const std::filesystem::path& saveFile, std::string& error) {
        const Row& row = GetParam();
        args.insert(args.begin(), "ostra");
        for (const char* option : {"--mute", "--no-music", "--write-save"}) {
            args.emplace_back(option);
        }
        args.push_back(saveFile.string());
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
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const bool loads = o.has("--load-save")
                               ? loadSaveGame(*app, o.loadSave)
                               : loadLevelData(*app, o.level, nullptr, false, false, false, -1, nullptr, false);
        if (!loads) {
            ::testing::internal::GetCapturedStdout();
            ::testing::internal::GetCapturedStderr();
            error = app->loadError;
            return false;
        }
        const int ticks = o.simulateMs * 60 / 1000;
        const int captures[] = {ticks - 30, ticks - 5, ticks - 1, ticks};
        int captured = 0;
        runScriptedOptions(*app, setup, [&](App& a, int tick) {
            if (std::find(std::begin(captures), std::end(captures), tick) != std::end(captures)) {
                ++captured;
                ::testing::internal::GetCapturedStdout();
                const std::string notes = ::testing::internal::GetCapturedStderr();
                holdRestores(a.world, row.name + ", " + saveFile.filename().string() + " tick " + std::to_string(tick));
                ::testing::internal::CaptureStdout();
                ::testing::internal::CaptureStderr();
            }
        });
        ::testing::internal::GetCapturedStdout();
        const std::string notes = ::testing::internal::GetCapturedStderr();
        const size_t failed = notes.find("save failed: ");
        EXPECT_EQ(failed, std::string::npos) << row.name << ": " << notes.substr(failed == std::string::npos ? 0 : failed, 200);
        EXPECT_TRUE(std::filesystem::exists(saveFile)) << row.name << ": " << saveFile.filename().string() << " not written";
        // The world as it was saved, against the save as the game reads it.
        SaveData save;
        if (std::filesystem::exists(saveFile) && readSaveFile(saveFile.string(), save, error)) {
            const auto level = save.levels.find(save.currentLevel);
            if (level != save.levels.end()) {
                ReplayRun restored;
                const checkpoint_test::KeepWorldsOnExit keep{spares, {&restored}};
                if (!restoredWorld(app->content.levelPath, level->second.world, app->world, restored, error)) {
                    ADD_FAILURE() << row.name << ": " << saveFile.filename().string() << " does not restore: " << error;
                } else {
                    // The events of "--damage" wait for the next frame, which no save holds.
                    const std::vector<WorldEvent> events = std::exchange(app->world.events, {});
                    EXPECT_EQ(differences(restored.world(), app->world), "")
                        << row.name << ": " << saveFile.filename().string() << " differs from the game it saved";
                    app->world.events = events;
                }
            }
        }
        std::printf("%s: %s after %d ticks, %d captures\n", row.name.c_str(), saveFile.filename().string().c_str(),
                    ticks, captured);
        error.clear();
        return true;
    }

    // The command, then the load of its save played and saved again.
    void playCommands() {
        const Row& row = GetParam();
        std::string error;
        if (!editStore(store, row.edits, folder, error)) {
            FAIL() << error;
        }
        const std::filesystem::path first = folder / "s1.kvs";
        const bool loads = runCommand(row.command, first, error);
        if (row.refused) {
            EXPECT_FALSE(loads) << "the content load takes the edit";
            EXPECT_NE(error, "");
            std::printf("%s: refused: %s\n", row.name.c_str(), error.substr(0, 200).c_str());
            return;
        }
        ASSERT_TRUE(loads) << error;
        if (!row.reload.empty() && std::filesystem::exists(first)) {
            std::vector<std::string> again = {"--load-save", first.string()};
            again.insert(again.end(), row.reload.begin(), row.reload.end());
            EXPECT_TRUE(runCommand(again, folder / "s2.kvs", error)) << "the save does not load: " << error;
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
        const std::string start = row.level;
        uint32_t reached = 0;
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
                end = run.tickIndex + kArrivalTicks;
                captureAt = {run.tickIndex + 2, run.tickIndex + kArrivalTicks - 10};
                continue;
            }
            holdStill(run.world(), at);
            reached |= reachedIn(run.world(), start);
            if (std::find(captureAt.begin(), captureAt.end(), run.tickIndex) != captureAt.end()) {
                compareAt(run, arrivedAt >= 0);
                ++captures;
            }
        }
        std::printf("%s: %d ticks to %s, %d captures, reached %s\n", row.name.c_str(), run.tickIndex,
                    run.current.content->levelPath.c_str(), captures, describe(reached).c_str());
        EXPECT_EQ(reached & row.expected, row.expected) << "not reached: " << describe(row.expected & ~reached);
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
