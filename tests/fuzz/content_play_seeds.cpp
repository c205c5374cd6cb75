// Seeds of the content_play target: the content variants level authors sent, in the text form as
// their authors wrote them, each with the play of its command line; and the content sweep's rows
// in the byte form (its hosts, the readings that become stored members at their extremes, the AI
// sub-types and behaviours, and the blocks sharing one body), which mutate into their neighbours.

#include "fuzz/content_play_input.h"
#include "fuzz/seeds.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kavel::contentplay;
using kavel::fuzzseeds::Sink;

// ---- The variants ----------------------------------------------------------------------------

const char* const kFx[] = {"COMMON/FX.3DC", "UNDERGROUND/FX.3DC"};

// Each line ends in a newline, the last included, so the block can follow other property lines and
// be followed by more. It is a dynamically initialised string, and within one source file such
// objects are built in order of definition, so it is ready before reg at the end of the file.
const std::string kSeeker = "    type seeker [\n        Target = Kavel\n        Sensor-Range = 300\n"
                            "        Min-distance = 100\n    ]\n";

// Builds a whole object-class. The own text goes in directly after the fx block and directly
// before Bounding-box-size, with nothing put between them, so it must consist of complete lines,
// the last one ending in a newline.
std::string spark(const std::string& own) {
    return "object-class [\n    Name = Red-Spark\n    gaf-name = OBJECT/FX/IMPACT.GAF\n    gaf-index = 1\n"
           "    type fx [\n    ]\n" +
           own + "    Bounding-box-size = 0\n    Launched = yes\n    Use-inertia = yes\n]\n";
}

// Makes the drone emit Red-Spark, a class that spark() defines, so each seed using this edit also
// adds that class. The speed goes in as raw text, which lets a caller pass "-5" as easily as "30".
// The more argument lands just before the closing bracket and has to be empty or complete lines
// ending in a newline.
std::string droneCreates(const std::string& speed, const std::string& more = "") {
    return editBlock("COMMON/THING.3DC", "Drone", "after", "",
                     "    create [\n        Name = Red-Spark\n        Delay = 100\n        Repeat-timeout = 300\n"
                     "        Set-speed = yes\n        Speed = " +
                         speed + "\n" + more + "    ]");
}

// Writes the same edit once for each file in kFx and joins the two texts, so the class gets the
// same lines in both files.
std::string onBothFx(const std::string& cls, const std::string& lines) {
    return editBlock(kFx[0], cls, "after", "", lines) + editBlock(kFx[1], cls, "after", "", lines);
}

// The class name is empty because the inserted text is itself an entire object-class, not lines
// for the body of an existing one.
std::string sparkInBothFx(const std::string& own) {
    return editBlock(kFx[0], "", "end", "", spark(own)) + editBlock(kFx[1], "", "end", "", spark(own));
}

// Makes a class something the player can carry. With an empty key only the Carry line and the item
// block are written; with "3", as for the turret, a key block with Id = 3 and Is-code = no follows
// them.
std::string carry(const std::string& file, const std::string& cls, const std::string& key) {
    std::string lines = "    Carry = yes\n    type item [\n        Only-for-player = yes\n    ]\n";
    if (!key.empty()) {
        lines += "    type key [\n        Id = " + key + "\n        Is-code = no\n    ]\n";
    }
    return editBlock(file, cls, "after", "", lines);
}

// Sets the four values that differ in nearly every seed; the rest of Play keeps its defaults. A
// seed that needs a pickup, money, a direction or the god flag changes the returned copy before
// adding it, which is why those seeds have a scope of their own.
Play play(const char* level, std::optional<Spot> spot, int ticks, bool fire) {
    Play p;
    p.level = level;
    p.spot = spot;
    p.ticks = ticks;
    p.fire = fire;
    return p;
}

constexpr const char* kT1U1 = "UNDERGROUND/T1U1.3DG";
constexpr const char* kT1H2 = "HITEK/T1H2.3DG";

void addVariants(Sink& sink) {
    // Puts the command line and the edits into one text and prefixes the name, which keeps these
    // seeds apart from the "sweep-" ones.
    const auto add = [&sink](const std::string& name, const Play& p, const std::string& edits) {
        sink.add("variant-" + name, writeText(p, edits));
    };
    // The rows of the issue the variants were sent with; each of their saves was refused.
    add("spark-ai-dir6", play(kT1H2, Spot{1382, 691}, 120, true),
        sparkInBothFx("    Sub-type = cop\n    behaviour = \"Straight Seeker\"\n    type seeker [\n"
                      "        Target = Kavel\n        Sensor-Range = 600\n        Min-distance = 100\n    ]\n"
                      "    Life-Time = 6000\n") +
            droneCreates("30", "        Dir = 6\n"));
    // The shell creates Shock-Wave with a horizontal offset of 1e30, far beyond the range of a
    // 32-bit or 64-bit integer. Shock-Wave itself is made Fixed in both effect files, so the two
    // copies of the class stay alike.
    add("shell-create-offset-huge", play(kT1U1, std::nullopt, 30, true),
        editBlock("COMMON/AMMO.3DC", "Shell", "end", "",
                  "    create [\n        Name = Shock-Wave\n        Delay = 0\n        Repeat-timeout = 60\n"
                  "        Offset = 1e30, 0\n    ]") +
            editBlock(kFx[0], "Shock-Wave", "end", "", "    behaviour = Fixed") +
            editBlock(kFx[1], "Shock-Wave", "end", "", "    behaviour = Fixed"));
    {
        Play p = play(kT1U1, Spot{2202, 1101}, 180, true);
        p.money = 5000;
        // Both replaced values are 1100 characters long, 2200 together, so the scenery and the
        // target file name are each overlong in the same block of the level.
        add("lift-target-2k", p,
            editBlock("UNDERGROUND/T1U1.3DO", "", "replace", "Scenery = UNDERGROUND",
                      "        Scenery = " + std::string(1100, 'U')) +
                editBlock("UNDERGROUND/T1U1.3DO", "", "replace", "3do-file = T2U1.3DO",
                          "        3do-file = " + std::string(1100, 'T')));
    }
    {
        Play p = play(kT1U1, Spot{1496, 480}, 54, true);
        p.dir = 6;
        // Combines a tracker that has a scan delay of 20 with a turn timeout of 500000000, a value
        // that still fits a signed 32-bit integer, whose largest is 2147483647.
        add("shell-tracker-turn", p,
            editBlock("COMMON/AMMO.3DC", "Shell", "after", "managed = yes",
                      "    behaviour = \"Fixed Tracker\"\n    type tracker [\n        Scan-Delay = 20\n"
                      "        Sensor-Range = 600\n    ]\n    Turn-timeout = 500000000"));
    }
    {
        Play p = play(kT1U1, Spot{2202, 1101}, 180, false);
        p.money = 5000;
        // The target 3do-file becomes T1U1.3DO, so it names the level being played instead of
        // T2U1. The first moved position, 2201.6, 1100.8, rounds to the play's own spot of 2202,
        // 1101. Reactivate-after is tiny but still above zero, even as a 32-bit float.
        add("key-copies-relift", p,
            editBlock("COMMON/ITEM.3DC", "Red-Key", "after", "Only-for-player = yes",
                      "        Reactivate-after = 1e-30") +
                "@delete UNDERGROUND/T1U1-EN.TXT\n" +
                editBlock("UNDERGROUND/T1U1.3DO", "", "replace", "position = 552, 544",
                          "    position = 2201.6, 1100.8") +
                editBlock("UNDERGROUND/T1U1.3DO", "", "replace", "3do-file = T2U1.3DO", "        3do-file = T1U1.3DO") +
                editBlock("UNDERGROUND/T1U1.3DO", "", "replace", "position = 608, 1132.8", "    position = 512, 384") +
                editBlock("UNDERGROUND/T1U1.3DO", "", "replace", "position = 608, 1132.8", "    position = 512, 384"));
    }
    // The variants the content sweep plays, with its command lines.
    add("tank-carry", play(kT1U1, Spot{1152, 320}, 120, true), carry("COMMON/THING.3DC", "Tank", ""));
    {
        // A carried body crushed in the tick it is picked up: the player takes the box of the
        // touch-and-destroy bonus, then goes onto the tank.
        Play p = play(kT1U1, std::nullopt, 30, false);
        p.pickup = "Surprise-Box";
        p.then = "Tank";
        add("tank-carry-crushed", p,
            carry("COMMON/THING.3DC", "Tank", "") + editBlock("COMMON/ITEM.3DC", "Surprise-Box", "replace",
                                                              "Surprise-type",
                                                              "        Surprise-type = bonus-touch-and-destroy"));
    }
    add("turret-carry", play(kT1U1, Spot{2099, 704}, 120, true), carry("COMMON/SPECIFIC.3DC", "Turret", "3"));
    // Close to spark-ai-dir6, but the seeker's range is 300 instead of 600 and the create block
    // has no Dir line.
    add("drone-spark-seeker", play(kT1H2, Spot{1382, 691}, 120, true),
        sparkInBothFx("    Sub-type = cop\n    Life-Time = 6000\n    behaviour = \"Straight Seeker\"\n" + kSeeker) +
            droneCreates("30"));
    // This seed and the next differ only in the sub-type, cop here and walker there, so a
    // difference between their results comes from that one line.
    add("smallfx-cop", play(kT1U1, std::nullopt, 120, true),
        onBothFx("Small-Explosion", "    Sub-type = cop\n    behaviour = \"Fixed Seeker\"\n" + kSeeker));
    add("smallfx-walker", play(kT1U1, std::nullopt, 120, true),
        onBothFx("Small-Explosion", "    Sub-type = walker\n    behaviour = \"Fixed Seeker\"\n" + kSeeker));
    add("barrel-negzone", play(kT1U1, Spot{640, 704}, 18, true),
        editBlock("COMMON/DECOR.3DC", "Barrel", "replace", "Damage-zone", "        Damage-zone = -90"));
    add("drone-negzone", play(kT1U1, Spot{1520, 752}, 60, true),
        editBlock("COMMON/THING.3DC", "Drone", "replace", "Damage-zone", "        Damage-zone = -30"));
    add("shell-on-neg", play(kT1U1, std::nullopt, 30, false),
        editBlock("COMMON/AMMO.3DC", "Shell", "after", "", "    Random-on-timeout [\n        Initial = -20\n    ]"));
    add("shell-off-neg", play(kT1U1, std::nullopt, 120, true),
        editBlock("COMMON/AMMO.3DC", "Shell", "after", "", "    Random-off-timeout [\n        Initial = -50\n    ]"));
    // The on-timeout is well ordered, with Initial 100 between Min 50 and Max 120. The off-timeout
    // is not: its Initial of 60 lies above a range that is negative throughout, from -200 to -100.
    add("shell-offrange-neg", play(kT1U1, std::nullopt, 120, true),
        editBlock("COMMON/AMMO.3DC", "Shell", "after", "",
                  "    Random-on-timeout [\n        Initial = 100\n        Min = 50\n        Max = 120\n    ]\n"
                  "    Random-off-timeout [\n        Initial = 60\n        Min = -200\n        Max = -100\n    ]"));
    // The spark is added only to COMMON/FX.3DC here, not through sparkInBothFx. It flies Straight
    // without a seeker, and the drone creates it with the negative speed -5.
    add("drone-spark-negspeed", play(kT1H2, Spot{1382, 691}, 30, true),
        editBlock(kFx[0], "", "end", "", spark("    Life-Time = 3000\n    behaviour = Straight\n")) +
            droneCreates("-5"));
    {
        Play p = play(kT1U1, Spot{1152, 320}, 120, true);
        p.pickup = "Red-Key";
        p.god = true;
        add("bigfx-burner", p,
            onBothFx("Explosion", "    Sub-type = burner\n    behaviour = \"Fixed Seeker\"\n" + kSeeker));
    }
    {
        Play p = play(kT1U1, Spot{552, 600}, 90, true);
        p.pickup = "Red-Key";
        p.lift = true;
        p.money = 5000;
        p.god = true;
        add("key-enemy", p,
            editBlock("COMMON/ITEM.3DC", "Red-Key", "after", "Carry = yes",
                      "    Sub-type = cop\n    behaviour = \"Fixed Seeker\"\n" + kSeeker));
    }
    {
        Play p = play(kT1U1, Spot{552, 600}, 90, true);
        p.pickup = "Red-Key";
        p.god = true;
        // Gives one carried item a generator and a lift in the same body. The stable population of
        // 2 is half of the 4 births allowed, so the two limits can be told apart.
        add("key-lift-generator", p,
            editBlock("COMMON/ITEM.3DC", "Red-Key", "after", "",
                      "    type generator [\n        Product = Drone\n        Max-births = 4\n        Birth-count = 1\n"
                      "        Birth-delay = 300\n        Birth-duration = 100\n        Active = yes\n"
                      "        Stressable = no\n        Stable-population = 2\n    ]\n    type lift [\n"
                      "        Active = yes\n        Present = yes\n        Delay = 2000\n        Usage-Count = 10\n"
                      "    ]"));
    }
    {
        Play p = play("HITEK/T1H1.3DG", Spot{1478, 1600}, 30, true);
        p.pickup = "Spider";
        p.lift = true;
        p.money = 5000;
        p.god = true;
        add("spider-key-carry", p, carry("COMMON/SPECIFIC.3DC", "Spider", "5"));
    }
}

// ---- The sweep's rows ------------------------------------------------------------------------

// A row in the byte form: the play of the sweep (placed beside the drone, firing, the red key
// picked up, the player unhurt) and its edits; an edit the tables cannot write is a failure.
struct ByteRow {
    // Kept in the order of the add() calls, and bytes() writes them in that order.
    std::vector<Edit> edits;
    // Readable descriptions of the statements classEdit could not encode. A row is usable only
    // while this list is empty.
    std::vector<std::string> missing;

    // Does not stop at a statement that cannot be encoded: it notes the statement and goes on, so
    // a row can be built without checks at each call. Whoever adds the finished row to the sink
    // has to look at missing first.
    void add(const char* cls, std::string_view block, std::string_view name, std::string_view value,
             std::string_view blockClass = {}) {
        const std::optional<Edit> edit = classEdit(cls, block, name, value, blockClass);
        if (edit) {
            edits.push_back(*edit);
        } else {
            missing.push_back(std::string(cls) + " " + std::string(block) + " " + std::string(name) + " = " +
                              std::string(value));
        }
    }

    // The play comes first and the edits follow without separators. As the play is the same for
    // each row, two rows differ only in the bytes of their edits. It does not look at missing, so
    // a row with failed statements would come out shorter without notice.
    std::vector<uint8_t> bytes() const {
        Play p;
        p.level = kT1U1;
        p.spot = Spot{1460, 752};
        p.ticks = 90;
        p.fire = true;
        p.pickup = "Red-Key";
        p.god = true;
        std::vector<uint8_t> out = playBytes(p);
        for (const Edit& e : edits) {
            out.insert(out.end(), e.begin(), e.end());
        }
        return out;
    }
};

// One bit for each host, so that a set of hosts is a sum: kAllHosts is 1 + 2 + 4 + 8 = 15. A new
// host needs the next free bit, a larger kAllHosts and an entry in hostsOf().
enum Host : uint32_t { kItem = 1, kEffect = 2, kLaunched = 4, kSpawnedClass = 8, kAllHosts = 15 };

// Turns a mask into class names, in the fixed order of the table and not by any order in the mask.
// For example kItem | kEffect | kSpawnedClass is 11 and gives Red-Key, Small-Explosion, Scout. The
// order matters to addSweepRows(), which pairs hosts with values by position.
std::vector<const char*> hostsOf(uint32_t which) {
    std::vector<const char*> out;
    for (const auto& [bit, cls] : {std::pair{kItem, "Red-Key"}, std::pair{kEffect, "Small-Explosion"},
                                   std::pair{kLaunched, "Red-Spark"}, std::pair{kSpawnedClass, "Scout"}}) {
        if ((which & bit) != 0) {
            out.push_back(cls);
        }
    }
    return out;
}

// The sweep's hosts: the drone creates launched sparks and gives birth to scouts.
ByteRow hosts() {
    ByteRow row;
    // Only the first create statement names the created class; the ones after it leave blockClass
    // empty.
    row.add("Drone", "create", "Delay", "100", "Red-Spark");
    row.add("Drone", "create", "Repeat-timeout", "300");
    row.add("Drone", "create", "Set-speed", "yes");
    row.add("Drone", "create", "Speed", "30");
    for (const auto& [name, value] :
         {std::pair{"Product", "Scout"}, std::pair{"Max-births", "2"}, std::pair{"Birth-count", "1"},
          std::pair{"Birth-delay", "200"}, std::pair{"Birth-duration", "100"}, std::pair{"Active", "yes"},
          std::pair{"Stressable", "no"}, std::pair{"Stable-population", "1"}}) {
        row.add("Drone", "type generator", name, value);
    }
    return row;
}

// One statement of a sweep property; "@" stands for the row's value.
struct Statement {
    const char* block;
    // The pointers are turned into strings and string views, so none may be null; a statement
    // outside a block has an empty block name.
    const char* name;
    // May hold the placeholder more than once, as "@, @" does for an offset, or not at all when
    // the value is fixed.
    const char* value;
    const char* blockClass = "";
};

struct SweepProperty {
    const char* name;
    std::vector<Statement> statements;
    // The mask must contain at least one host, since addSweepRows() takes a remainder by the
    // number of hosts.
    uint32_t hosts = kAllHosts;
};

std::vector<SweepProperty> sweepProperties() {
    // Sets Initial, Min and Max to the same value, so the range shrinks to a single point: at 0,
    // all three are 0.
    const auto vital = [](const char* block) {
        return std::vector<Statement>{{block, "Initial", "@"}, {block, "Min", "@"}, {block, "Max", "@"}};
    };
    // Starts from the three common statements and adds the step that only the shield has, which is
    // why it is built before the table.
    std::vector<Statement> shield = vital("Shield");
    shield.push_back({"", "Shield-up-step", "@"});
    // Entries without a mask go to all four hosts. The item, generator and lift entries go to the
    // red key alone, and addSweepRows() treats such single-host entries in a different way. Values
    // without the placeholder, such as Active = yes, stay fixed so that the block is switched on
    // while its numbers vary.
    return {
        {"Life-Time", {{"", "Life-Time", "@"}}},
        {"Bounding-box-size", {{"", "Bounding-box-size", "@"}}},
        {"Speed-max", {{"", "Speed-max", "@"}}},
        {"Turn-timeout", {{"", "Turn-timeout", "@"}}},
        {"Altitude", {{"", "Altitude", "@"}}},
        {"steps", {{"", "Acceleration-step", "@"}, {"", "Decceleration-step", "@"}}},
        {"Elasticity-Grip", {{"", "Elasticity", "@"}, {"", "Grip", "@"}}},
        {"Energy", vital("Energy")},
        {"Shield", shield},
        {"Thrust", vital("Thrust")},
        {"Weight", {{"Weight", "Initial", "@"}}},
        {"Random-on-timeout", vital("Random-on-timeout")},
        {"Random-off-timeout", vital("Random-off-timeout")},
        {"explosion",
         {{"type explosion", "Boom-fx", "Shock-Wave"},
          {"type explosion", "Damage", "@"},
          {"type explosion", "Damage-zone", "@"}}},
        // Not on the spark itself, whose sparks would create sparks.
        {"create",
         {{"create", "Delay", "@", "Red-Spark"},
          {"create", "Repeat-timeout", "@"},
          {"create", "Set-speed", "yes"},
          {"create", "Speed", "@"},
          {"create", "Dir", "@"},
          {"create", "Offset", "@, @"},
          {"create", "Trail-step", "@"}},
         kItem | kEffect | kSpawnedClass},
        {"seeker",
         {{"", "behaviour", "\"Fixed Seeker\""},
          {"type seeker", "Target", "Kavel"},
          {"type seeker", "Scan-Delay", "@"},
          {"type seeker", "Sensor-Range", "@"},
          {"type seeker", "Vision-Angle", "@"},
          {"type seeker", "Min-distance", "@"}}},
        {"random", {{"", "behaviour", "Random"}, {"type random", "Range", "@"}, {"type random", "Delay", "@"}}},
        {"Reward", {{"", "Reward", "@"}}},
        {"Bounce-period", {{"", "Vertical-Bounce", "yes"}, {"", "Bounce-period", "@"}}},
        {"item",
         {{"type item", "Only-for-player", "yes"},
          {"type item", "Has-timeout", "yes"},
          {"type item", "Timeout", "@"},
          {"type item", "Reactivate-after", "@"},
          {"type item", "Add-NRJ", "@"},
          {"type item", "Add-Shield", "@"},
          {"type item", "Add-Money", "@"}},
         kItem},
        {"generator",
         {{"type generator", "Product", "Drone"},
          {"type generator", "Max-births", "@"},
          {"type generator", "Birth-count", "1"},
          {"type generator", "Birth-delay", "@"},
          {"type generator", "Birth-duration", "@"},
          {"type generator", "Active", "yes"}},
         kItem},
        {"lift",
         {{"type lift", "Active", "yes"},
          {"type lift", "Present", "yes"},
          {"type lift", "Delay", "@"},
          {"type lift", "Usage-Count", "@"}},
         kItem},
    };
}

// Fills in the value and adds the statements to the row in their given order. With the value "0",
// the offset "@, @" becomes "0, 0". Lists without a placeholder are passed an empty value, which
// is then never used.
void addStatements(ByteRow& row, const char* cls, const std::vector<Statement>& statements, const char* value) {
    for (const Statement& s : statements) {
        std::string text = s.value;
        // The search restarts at the beginning of the text after each replacement, so the value
        // must not itself contain "@", or the loop would not end.
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
            text.replace(at, 1, value);
        }
        row.add(cls, s.block, s.name, text, s.blockClass);
    }
}

void addSweepRows(Sink& sink) {
    const auto add = [&sink](const std::string& name, const ByteRow& row) {
        // A row with a statement that could not be encoded is reported and left out, since without
        // that statement it would no longer test what its name says. Only the first failed
        // statement is named.
        if (!row.missing.empty()) {
            sink.fail("sweep row " + name + ": the tables cannot write " + row.missing.front());
            return;
        }
        sink.add("sweep-" + name, row.bytes());
    };
    add("hosts", hosts());
    {
        // The player holding the key dies.
        ByteRow row = hosts();
        // The edits are those of the "hosts" row, which has just gone through the check for
        // missing statements, so adding the bytes directly to the sink below skips nothing.
        std::vector<uint8_t> bytes = row.bytes();
        Play p;
        p.level = kT1U1;
        p.spot = Spot{552, 544};
        p.ticks = 90;
        p.pickup = "Red-Key";
        p.die = true;
        const std::vector<uint8_t> head = playBytes(p);
        // Replaces the play at the front and keeps the edits behind it. This depends on
        // playBytes() giving the same length for both plays: a longer head would run into the
        // first edit, and a shorter one would leave bytes of the old play behind.
        std::copy(head.begin(), head.end(), bytes.begin());
        sink.add("sweep-holding-the-key-dies", bytes);
    }
    // Each property at the lowest number, 0 and the largest, spread over the hosts so that every
    // value meets each property once.
    const char* const values[] = {"-3.4e38", "0", "3.4e38"};
    for (const SweepProperty& p : sweepProperties()) {
        ByteRow row = hosts();
        const std::vector<const char*> on = hostsOf(p.hosts);
        // Runs at least three times so that each value is used. With four hosts, the key gets
        // -3.4e38, the explosion 0, the spark 3.4e38 and the scout -3.4e38 again. With three
        // hosts, as for create, each gets one value. With two, the third value would go back to
        // the first host.
        for (size_t h = 0; h < std::max<size_t>(on.size(), 3); ++h) {
            addStatements(row, on[h % on.size()], p.statements, values[h % 3]);
            // With a single host, further passes would set the same statements on the same class
            // again. Leaving after the first pass gives this row values[0], which is -3.4e38.
            if (on.size() == 1) {
                // One host: the row takes its last value; the others are their own rows.
                break;
            }
        }
        add(std::string("property-") + p.name, row);
        if (on.size() == 1) {
            // The two values the row above did not use. The value becomes part of the name, as in
            // "property-lift-0", which keeps the three rows of one property distinct.
            for (const char* value : {values[1], values[2]}) {
                ByteRow again = hosts();
                addStatements(again, on[0], p.statements, value);
                add(std::string("property-") + p.name + "-" + value, again);
            }
        }
    }
    // Holds no placeholder, so it is passed to addStatements() with an empty value.
    const std::vector<Statement> seeker = {{"", "behaviour", "\"Fixed Seeker\""},
                                           {"type seeker", "Target", "Kavel"},
                                           {"type seeker", "Sensor-Range", "300"},
                                           {"type seeker", "Min-distance", "100"}};
    // One row for each sub-type, set on all four hosts at once. Each host also gets the seeker, so
    // the sub-type always comes with a behaviour and a target.
    for (const char* subType :
         {"cop", "walker", "burner", "jeep", "roller", "heli", "turret", "spider", "tank", "drone", "staticgen"}) {
        ByteRow row = hosts();
        for (const char* cls : hostsOf(kAllHosts)) {
            row.add(cls, "", "Sub-type", subType);
            addStatements(row, cls, seeker, "");
        }
        add(std::string("sub-type-") + subType, row);
    }
    for (const char* behaviour :
         {"Random", "Fixed", "Straight", "\"Random Seeker\"", "\"Straight Seeker\"", "\"Fixed Tracker\""}) {
        ByteRow row = hosts();
        for (const char* cls : hostsOf(kAllHosts)) {
            // The seeker statements already set behaviour to "Fixed Seeker", so the row holds two
            // behaviour edits for each host, and the one under test must come after. The seeker
            // and random blocks are written for each behaviour, so the rows of this loop differ
            // only in that later edit.
            addStatements(row, cls, seeker, "");
            row.add(cls, "", "behaviour", behaviour);
            row.add(cls, "type random", "Range", "200");
            row.add(cls, "type random", "Delay", "500");
        }
        std::string name = behaviour;
        // The quotes belong to the value, where a name with a space needs them, but not to the
        // seed's name: "Random Seeker" in quotes becomes Random-Seeker.
        std::erase(name, '"');
        std::replace(name.begin(), name.end(), ' ', '-');
        add("behaviour-" + name, row);
    }
    // Blocks sharing one body.
    const std::vector<Statement> carryBlock = {{"", "Carry", "yes"}, {"type item", "Only-for-player", "yes"}};
    const std::vector<Statement> lift = {{"type lift", "Active", "yes"},
                                         {"type lift", "Present", "yes"},
                                         {"type lift", "Delay", "500"},
                                         {"type lift", "Usage-Count", "3"}};
    const std::vector<Statement> generator = {
        {"type generator", "Product", "Drone"},      {"type generator", "Max-births", "3"},
        {"type generator", "Birth-count", "1"},      {"type generator", "Birth-delay", "200"},
        {"type generator", "Birth-duration", "100"}, {"type generator", "Active", "yes"}};
    // A copy, so that the sub-type inserted at its front does not reach the seeker list itself.
    std::vector<Statement> ai = seeker;
    ai.insert(ai.begin(), {"", "Sub-type", "cop"});
    const std::vector<Statement> effect = {{"type fx", "loop", "no"}, {"", "Life-Time", "500"}};
    const std::vector<Statement> launched = {{"", "Launched", "yes"}, {"", "Bounding-box-size", "0"}};
    // Holds pointers to the lists above instead of copies. Those lists must therefore outlive the
    // loop below, and a list used in several pairs is the same object in each.
    const std::pair<const char*, std::vector<const std::vector<Statement>*>> pairs[] = {
        {"carry-lift", {&carryBlock, &lift}},
        {"carry-generator", {&carryBlock, &generator}},
        {"carry-ai", {&carryBlock, &ai}},
        {"effect-ai", {&effect, &ai}},
        {"launched-ai", {&launched, &ai}},
        {"carry-effect", {&carryBlock, &effect}},
        {"carry-launched", {&carryBlock, &launched}},
        {"lift-generator", {&lift, &generator}},
        {"lift-ai", {&lift, &ai}},
        {"generator-ai", {&generator, &ai}},
    };
    for (const auto& [name, blocks] : pairs) {
        ByteRow row = hosts();
        // Compares addresses, not contents: a pair counts as having births only if it points to
        // this very generator list. A copy of the list would not be recognised.
        const bool births = std::find(blocks.begin(), blocks.end(), &generator) != blocks.end();
        // The generator produces drones, and the drones of hosts() give birth to scouts. A scout
        // with this generator would close the ring, with scouts bearing drones that bear scouts,
        // so the scout is taken out: 15 without 8 leaves 7, the key, the explosion and the spark.
        for (const char* cls : hostsOf(births ? kAllHosts & ~kSpawnedClass : kAllHosts)) {
            for (const std::vector<Statement>* block : blocks) {
                // Writes the blocks one after the other into the same class, in the order the pair
                // lists them, which is also the order in its name.
                addStatements(row, cls, *block, "");
            }
        }
        add(std::string("pair-") + name, row);
    }
}

// Nothing else refers to this object; defining it is what ties the seeds to the content_play
// target. The callback keeps no state of its own and builds all seeds anew from the sink it is
// given.
kavel::fuzzseeds::Registration reg("content_play", [](Sink& sink) {
    addVariants(sink);
    addSweepRows(sink);
    // A note past the text format's longest string, which the content load refuses: replayed, too
    // large to mutate.
    sink.addLarge("sweep-key-note-1100000", writeText(play(kT1U1, std::nullopt, 30, true),
                                                      editBlock("COMMON/ITEM.3DC", "Red-Key", "after", "",
                                                                "    Note = \"" + std::string(1'100'000, 'n') + "\"")));
});

} // namespace
