#pragma once

// The input layout of the content_play target: edits of the sample world's class files and
// placements, and the play that follows. Two forms.
//
// Bytes (any input that does not start with "#content-play"): four byte pairs of play, then
// edits of two byte pairs each; a short last edit is left out. Each byte picks from a table, so
// that nearly every input is content the readers accept.
//   byte 0  the level (kLevels)          byte 1  where the player is placed (kSpots; 0: its start)
//   byte 2  bit 0 fire, 1 turn to byte 3, 2 money for the lift's fare, 3 a death after the
//           pick-up, 4 the way to the money bag and the lift, 5 a pick-up (byte 5), 6 the enemy
//           AI off, 7 the player cannot be hurt
//   byte 3  the direction (bits 0-6, 0-23); bit 7: a second pick-up after the first (byte 6)
//   byte 4  how long the first phase plays (kPhaseTicks)
//   byte 5  the class whose first body is picked up (kClasses)
//   byte 6  the class of the second pick-up (kClasses)      byte 7  unused
//   an edit: a b c d
//     a < 192: a statement in the class kClasses[a]: the property contentProperties()[b] (its
//       block found, or added), its value the shape's table at c (a position's second at d); a
//       "create" or "add" statement goes into a new block naming kClasses[d] when d >= 128 or
//       when the class has none, else into its last one.
//     a >= 192, by a's low two bits, on the level's placements: 0 object b moves to
//       (kCoordinates[c], kCoordinates[d]); 1 a new placement of kClasses[b] there; 2 object b
//       takes the statement contentProperties()[c] of value d; 3 object b moves onto object c.
//
// Text, for edits as their authors wrote them: "#content-play", then a line "play" with words
// (level=PATH spot=X,Y ticks=N dir=D money=M pickup=CLASS then=CLASS fire lift die god no-ai), then
// unified
// diffs of files of the sample world (paths as in the world, no prefix) and blocks
//   @edit FILE CLASS MODE ANCHOR   (CLASS "-" for the end of the file; MODE end: before the
//   ...lines...                     class's closing line; after: after the first line holding
//   @end                            ANCHOR, or after its Name line without one; replace: in place
//                                   of that line; without a class the anchor is looked for in the
//                                   whole file), and lines "@delete FILE".

#include "content/property_names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavel::contentplay {

inline constexpr std::string_view kTextMagic = "#content-play";

inline constexpr const char* kLevels[] = {"UNDERGROUND/T1U1.3DG", "HITEK/T1H2.3DG", "HITEK/T1H1.3DG",
                                          "UNDERGROUND/T2U1.3DG", "CAVE/T1C1.3DG"};

struct Spot {
    float x = 0.0f;
    float y = 0.0f;
};

// Where the variants' authors stood, and a few more; the first is the level's own start.
inline constexpr Spot kSpots[] = {{0, 0},     {1460, 752}, {1382, 691}, {2202, 1101}, {1496, 480}, {552, 544},
                                  {552, 600}, {1152, 320}, {2099, 704}, {640, 704},   {1520, 752}, {1478, 1600},
                                  {512, 384}, {300, 300},  {1696, 480}, {1024, 896}};

inline constexpr int kPhaseTicks[] = {30, 54, 90, 120, 180, 240, 12, 60};

// The classes of the sample world, and the spark the content sweep adds.
inline constexpr const char* kClasses[] = {"Kavel",
                                           "Red-Key",
                                           "Drone",
                                           "Scout",
                                           "Shell",
                                           "Small-Explosion",
                                           "Explosion",
                                           "Shock-Wave",
                                           "Red-Spark",
                                           "Money-Bag",
                                           "Lift",
                                           "Tank",
                                           "Turret",
                                           "Spider",
                                           "Barrel",
                                           "Laser-Bolt",
                                           "Tank-Shell",
                                           "Flame",
                                           "Burner",
                                           "Flamer",
                                           "Generator",
                                           "Cannon",
                                           "Laser",
                                           "Tank-Cannon",
                                           "Shell-Box",
                                           "Code-Part-1",
                                           "Code-Part-2",
                                           "Surprise-Box",
                                           "Red-Gate",
                                           "Code-Gate",
                                           "Saving-Zone",
                                           "Saving-Plot",
                                           "Final-Beacon",
                                           "Energy-Pack",
                                           "Shield-Pack",
                                           "Water-Splash",
                                           "Bullet-Ground-Impact",
                                           "Beacon-Light",
                                           "Drip"};
inline constexpr size_t kClassCount = std::size(kClasses);

// Numbers at and around the ends of what the readers take.
inline constexpr const char* kNumbers[] = {
    "-3.4e38", "-1e30",  "-2147483649",  "-65536",     "-1000",      "-100", "-1",  "-0.5", "0",    "1e-45",
    "1e-30",   "0.001",  "0.5",          "1",          "2",          "3",    "5",   "6",    "7",    "10",
    "20",      "23",     "24",           "30",         "100",        "200",  "300", "500",  "1000", "2000",
    "65535",   "1e6",    "2147483647",   "2147483648", "4294967296", "5e7",  "1e8", "5e8",  "1e9",  "1e12",
    "1e30",    "3.4e38", "3.4028235e38", "-5",         "60",         "1024"};
inline constexpr const char* kFlags[] = {"yes", "no", "true", "false", "1", "0"};
inline constexpr const char* kTexts[] = {"Hello", "\"two words\"", "\"%d seconds left\"",
                                         "\"\"",  "1234",          "OBJECT/SOUND.WAV"};
inline constexpr const char* kBehaviours[] = {"Fixed",
                                              "Straight",
                                              "Random",
                                              "Seeker",
                                              "Tracker",
                                              "Patrol",
                                              "Guardian",
                                              "\"Fixed Seeker\"",
                                              "\"Straight Seeker\"",
                                              "\"Random Seeker\"",
                                              "\"Fixed Tracker\"",
                                              "\"Straight Tracker\"",
                                              "\"Random Tracker\"",
                                              "Player"};
inline constexpr const char* kSubTypes[] = {"cop",    "walker", "burner", "jeep",  "roller",    "heli",
                                            "turret", "spider", "tank",   "drone", "staticgen", "thing",
                                            "ammo",   "fx",     "item",   "lift",  "gate",      "kavel"};
inline constexpr const char* kSurprises[] = {"none",
                                             "random",
                                             "malus-reverse-command",
                                             "malus-trap",
                                             "malus-weapon-jam",
                                             "malus-darken",
                                             "malus-low-speed",
                                             "malus-pinball",
                                             "malus-blocked-motor",
                                             "bonus-destroy-around",
                                             "bonus-touch-and-destroy",
                                             "bonus-auto-shield-up",
                                             "bonus-invisible",
                                             "bonus-circular-fire",
                                             "bonus-time-warp",
                                             "bonus-reload-weapons",
                                             "bonus-invulnerability",
                                             "bonus-triple-fire"};
inline constexpr const char* kEvents[] = {"bonus-invulnerability", "do-fx", "none"};
inline constexpr float kCoordinates[] = {-3.4e38f, -1000.0f, -1.0f,   0.0f,    0.5f,    64.0f,   300.0f,
                                         512.0f,   552.0f,   1024.0f, 1152.0f, 1382.0f, 1460.0f, 1496.0f,
                                         2201.6f,  2202.0f,  4000.0f, 1e6f,    1e30f,   3.4e38f};

// What a lift may name: the sample world's folders and files, the level itself, and what the
// save's path rule refuses.
inline const std::vector<std::string>& levelWords() {
    static const std::vector<std::string> words = {"UNDERGROUND",
                                                   "T1U1.3DO",
                                                   "T2U1.3DO",
                                                   "HITEK",
                                                   "T1H2.3DO",
                                                   "CAVE",
                                                   "T1C1.3DO",
                                                   ".",
                                                   "..",
                                                   "*",
                                                   std::string(1100, 'U'),
                                                   std::string(1100, 'T'),
                                                   "NOWHERE.3DO"};
    return words;
}

// The properties an edit may write: those of classes and placements.
inline const std::vector<ContentProperty>& editableProperties() {
    static const std::vector<ContentProperty> properties = [] {
        std::vector<ContentProperty> out;
        for (const ContentProperty& p : contentProperties()) {
            if (p.block != "level") {
                out.push_back(p);
            }
        }
        return out;
    }();
    return properties;
}

inline std::vector<std::string> valuesOf(const ContentProperty& p) {
    const auto all = [](const auto& table) { return std::vector<std::string>(std::begin(table), std::end(table)); };
    switch (p.shape) {
    case PropertyShape::Number:
    case PropertyShape::Position:
        return all(kNumbers);
    case PropertyShape::Flag:
        return all(kFlags);
    case PropertyShape::Class:
        return all(kClasses);
    case PropertyShape::Text:
        return all(kTexts);
    case PropertyShape::Level:
        return levelWords();
    case PropertyShape::Word:
        if (p.name == "behaviour") {
            return all(kBehaviours);
        }
        if (p.name == "Sub-type") {
            return all(kSubTypes);
        }
        if (p.name == "Surprise-type") {
            return all(kSurprises);
        }
        return all(kEvents);
    }
    return {};
}

// The value an edit writes: the shape's table at c, a position taking its second number at d.
inline std::string valueText(const ContentProperty& p, uint8_t c, uint8_t d) {
    const std::vector<std::string> values = valuesOf(p);
    std::string text = values[c % values.size()];
    if (p.shape == PropertyShape::Position) {
        text += ", " + values[d % values.size()];
    }
    return text;
}

struct Play {
    std::string level = kLevels[0];
    std::optional<Spot> spot;
    bool fire = false;
    int ticks = 30;
    std::optional<int32_t> dir;
    std::optional<int64_t> money;
    std::string pickup;
    bool lift = false;
    bool die = false;
    std::string then; // the class of a second pick-up
    bool god = false;
    bool ai = true;
};

using Edit = std::array<uint8_t, 4>;

struct Input {
    Play play;
    std::vector<Edit> edits; // the byte form's
    std::string text;        // the text form's diffs and @edit blocks
    bool valid = false;
};

inline constexpr size_t kPlayBytes = 8;

inline Input parseBytes(const uint8_t* data, size_t size) {
    Input input;
    if (size < kPlayBytes) {
        return input;
    }
    Play& p = input.play;
    p.level = kLevels[data[0] % std::size(kLevels)];
    const Spot spot = kSpots[data[1] % std::size(kSpots)];
    if (data[1] % std::size(kSpots) != 0) {
        p.spot = spot;
    }
    const uint8_t flags = data[2];
    p.fire = (flags & 1) != 0;
    if ((flags & 2) != 0) {
        p.dir = (data[3] & 0x7f) % 24;
    }
    if ((flags & 4) != 0) {
        p.money = 5000;
    }
    p.die = (flags & 8) != 0;
    p.lift = (flags & 16) != 0;
    if ((flags & 32) != 0) {
        p.pickup = kClasses[data[5] % kClassCount];
        if ((data[3] & 0x80) != 0) {
            p.then = kClasses[data[6] % kClassCount];
        }
    }
    p.ai = (flags & 64) == 0;
    p.god = (flags & 128) != 0;
    p.ticks = kPhaseTicks[data[4] % std::size(kPhaseTicks)];
    for (size_t at = kPlayBytes; at + 4 <= size; at += 4) {
        input.edits.push_back({data[at], data[at + 1], data[at + 2], data[at + 3]});
    }
    input.valid = true;
    return input;
}

inline bool parsePlayLine(const std::string& line, Play& p) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "play") {
        return false;
    }
    while (words >> word) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        try {
            if (key == "level") {
                p.level = value;
            } else if (key == "spot") {
                const size_t comma = value.find(',');
                p.spot = Spot{std::stof(value.substr(0, comma)), std::stof(value.substr(comma + 1))};
            } else if (key == "ticks") {
                p.ticks = std::clamp(std::stoi(value), 1, 300);
            } else if (key == "dir") {
                p.dir = std::stoi(value);
            } else if (key == "money") {
                p.money = std::stoll(value);
            } else if (key == "pickup") {
                p.pickup = value;
            } else if (key == "fire") {
                p.fire = true;
            } else if (key == "lift") {
                p.lift = true;
            } else if (key == "die") {
                p.die = true;
            } else if (key == "then") {
                p.then = value;
            } else if (key == "god") {
                p.god = true;
            } else if (key == "no-ai") {
                p.ai = false;
            } else {
                return false;
            }
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

inline Input parseInput(const uint8_t* data, size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    if (whole.substr(0, kTextMagic.size()) != kTextMagic) {
        return parseBytes(data, size);
    }
    Input input;
    const size_t firstEnd = whole.find('\n');
    const size_t playEnd = firstEnd == std::string_view::npos ? whole.npos : whole.find('\n', firstEnd + 1);
    if (firstEnd == std::string_view::npos) {
        return input;
    }
    const std::string playLine(whole.substr(firstEnd + 1, playEnd == whole.npos ? whole.npos : playEnd - firstEnd - 1));
    if (!parsePlayLine(playLine, input.play)) {
        return input;
    }
    input.text = playEnd == whole.npos ? std::string() : std::string(whole.substr(playEnd + 1));
    input.valid = true;
    return input;
}

// ---- Writing inputs, for the seeds ------------------------------------------------------------

inline std::string playLine(const Play& p) {
    std::string line = "play level=" + p.level;
    const auto number = [](float v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    if (p.spot) {
        line += " spot=" + number(p.spot->x) + "," + number(p.spot->y);
    }
    line += " ticks=" + std::to_string(p.ticks);
    if (p.dir) {
        line += " dir=" + std::to_string(*p.dir);
    }
    if (p.money) {
        line += " money=" + std::to_string(*p.money);
    }
    if (!p.pickup.empty()) {
        line += " pickup=" + p.pickup;
    }
    if (!p.then.empty()) {
        line += " then=" + p.then;
    }
    for (const auto& [on, word] : {std::pair{p.fire, "fire"}, std::pair{p.lift, "lift"}, std::pair{p.die, "die"},
                                   std::pair{p.god, "god"}, std::pair{!p.ai, "no-ai"}}) {
        if (on) {
            line += std::string(" ") + word;
        }
    }
    return line;
}

inline std::vector<uint8_t> writeText(const Play& p, const std::string& edits) {
    const std::string text = std::string(kTextMagic) + "\n" + playLine(p) + "\n" + edits;
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One @edit block of the text form.
inline std::string editBlock(const std::string& file, const std::string& cls, const std::string& mode,
                             const std::string& anchor, const std::string& lines) {
    std::string block = "@edit " + file + " " + (cls.empty() ? "-" : cls) + " " + mode;
    if (!anchor.empty()) {
        block += " " + anchor;
    }
    block += "\n" + lines;
    if (!lines.empty() && lines.back() != '\n') {
        block += "\n";
    }
    return block + "@end\n";
}

template <class Table> inline uint8_t indexIn(const Table& table, std::string_view value) {
    for (size_t i = 0; i < std::size(table); ++i) {
        if (std::string_view(table[i]) == value) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0xff;
}

inline uint8_t classIndex(std::string_view name) {
    return indexIn(kClasses, name);
}

inline uint8_t propertyIndex(std::string_view block, std::string_view name) {
    const std::vector<ContentProperty>& all = editableProperties();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].block == block && all[i].name == name) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0xff;
}

inline uint8_t valueIndex(const ContentProperty& p, std::string_view value) {
    const std::vector<std::string> values = valuesOf(p);
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0xff;
}

// The byte form's header for a play; the play's level, spot, ticks and pick-up must be in the
// tables (0xff marks one that is not, which the seeds report).
inline std::vector<uint8_t> playBytes(const Play& p) {
    std::vector<uint8_t> bytes(kPlayBytes, 0);
    bytes[0] = indexIn(kLevels, p.level);
    bytes[1] = 0;
    if (p.spot) {
        bytes[1] = 0xff;
        for (size_t i = 1; i < std::size(kSpots); ++i) {
            if (kSpots[i].x == p.spot->x && kSpots[i].y == p.spot->y) {
                bytes[1] = static_cast<uint8_t>(i);
            }
        }
    }
    bytes[2] =
        static_cast<uint8_t>((p.fire ? 1 : 0) | (p.dir ? 2 : 0) | (p.money ? 4 : 0) | (p.die ? 8 : 0) |
                             (p.lift ? 16 : 0) | (!p.pickup.empty() ? 32 : 0) | (!p.ai ? 64 : 0) | (p.god ? 128 : 0));
    bytes[3] = static_cast<uint8_t>(p.dir.value_or(0) | (p.then.empty() ? 0 : 0x80));
    bytes[4] = 0xff;
    for (size_t i = 0; i < std::size(kPhaseTicks); ++i) {
        if (kPhaseTicks[i] == p.ticks) {
            bytes[4] = static_cast<uint8_t>(i);
        }
    }
    bytes[5] = p.pickup.empty() ? 0 : classIndex(p.pickup);
    bytes[6] = p.then.empty() ? 0 : classIndex(p.then);
    return bytes;
}

// A class edit of the byte form: the property (block, name) of value `value` (a position's two
// numbers "x, y"); `blockClass` names the new block's class for a "create" or "add" statement.
inline std::optional<Edit> classEdit(std::string_view cls, std::string_view block, std::string_view name,
                                     std::string_view value, std::string_view blockClass = {}) {
    const uint8_t a = classIndex(cls);
    const uint8_t b = propertyIndex(block, name);
    if (a == 0xff || b == 0xff) {
        return std::nullopt;
    }
    const ContentProperty& p = editableProperties()[b];
    uint8_t c = 0;
    uint8_t d = 0;
    if (p.shape == PropertyShape::Position) {
        const size_t comma = value.find(", ");
        c = valueIndex(p, value.substr(0, comma));
        d = comma == value.npos ? 0xff : valueIndex(p, value.substr(comma + 2));
    } else {
        c = valueIndex(p, value);
    }
    if (!blockClass.empty()) {
        d = static_cast<uint8_t>(0x80 | classIndex(blockClass));
    }
    if (c == 0xff || d == 0xff || (!blockClass.empty() && classIndex(blockClass) == 0xff)) {
        return std::nullopt;
    }
    return Edit{a, b, c, d};
}

} // namespace kavel::contentplay
