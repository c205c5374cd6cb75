// fuzz-link: kavel_world_tick kavel_checkpoint kavel_save kavel_sample_world kavel_writers GTest::gtest
// Content a level author may write, played and saved. The input becomes edits of the sample
// world's class files and placements (content_play_input.h), written as text and read by the real
// content reader: a load it refuses ends the input. The level is then played as a player would
// play it (placed, firing, pick-ups, a death, the money bag and the lift, the next level), and at
// a few ticks, whenever a saving zone asks for a save and whenever a level change is pending,
// the world is saved as the game saves it: captured, prepared, judged by its load's own checks,
// written and read back. The decoded save is restored into a fresh load of its level and held
// against the live game member by member, then both tick on with the same input and are held
// again. A refusal anywhere on that road, or a difference, stops the target with a message that
// names the level, the tick, the step and what differs.

#include "content/property_names.h"
#include "fuzz/content_play_input.h"
#include "fuzz/sample_levels.h"
#include "fuzz/save_round_trip.h"
#include "persist/checkpoint/checkpoint_judge.h"
#include "persist/save/content_sweep.h"
#include "persist/save/save_data.h"
#include "persist/save/world_differences.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kavel;
using replay::LoadedLevel;
namespace cp = contentplay;

// With KAVEL_CONTENT_PLAY_REPORT set, each input's edits and what its play reached are printed.
bool reporting() {
    static const bool report = std::getenv("KAVEL_CONTENT_PLAY_REPORT") != nullptr;
    return report;
}

// ---- The edited files ------------------------------------------------------------------------

using Lines = std::vector<std::string>;

// The files the edits changed, by upper-case path, as text; a file an edit emptied is gone.
struct EditedFiles {
    std::map<std::string, std::optional<std::string>> files;

    Lines* lines(const std::string& path, std::map<std::string, Lines>& open) {
        const std::string key = fuzzsample::upper(path);
        auto found = open.find(key);
        if (found != open.end()) {
            return &found->second;
        }
        std::string text;
        const auto edited = files.find(key);
        if (edited != files.end()) {
            if (!edited->second) {
                return nullptr;
            }
            text = *edited->second;
        } else {
            std::vector<uint8_t> bytes;
            if (!fuzzsample::readLevelFile(key, bytes)) {
                return nullptr;
            }
            text.assign(bytes.begin(), bytes.end());
        }
        return &open.emplace(key, content_sweep::splitLines(text)).first->second;
    }

    void close(std::map<std::string, Lines>& open) {
        for (auto& [path, lines] : open) {
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\n";
            }
            files[path] = std::move(text);
        }
        open.clear();
    }

    bool read(const std::string& path, std::vector<uint8_t>& bytes) const {
        const auto edited = files.find(fuzzsample::upper(path));
        if (edited == files.end()) {
            return fuzzsample::readLevelFile(path, bytes);
        }
        if (!edited->second) {
            return false;
        }
        bytes.assign(edited->second->begin(), edited->second->end());
        return true;
    }
};

// Applies a unified diff to the files; false when a hunk does not match what it changes.
bool applyDiff(const Lines& diff, size_t& at, EditedFiles& edited, std::map<std::string, Lines>& open) {
    // "--- path" then "+++ path".
    if (at + 1 >= diff.size() || diff[at + 1].rfind("+++ ", 0) != 0) {
        return false;
    }
    std::string path = diff[at + 1].substr(4);
    path = path.substr(0, path.find('\t'));
    at += 2;
    Lines* file = edited.lines(path, open);
    if (file == nullptr) {
        return false;
    }
    long shift = 0;
    while (at < diff.size() && diff[at].rfind("@@ -", 0) == 0) {
        long from = 0;
        long newCount = 1;
        if (std::sscanf(diff[at].c_str(), "@@ -%ld", &from) != 1) {
            return false;
        }
        const size_t plus = diff[at].find(" +");
        if (plus != std::string::npos) {
            const size_t comma = diff[at].find(',', plus);
            const size_t space = diff[at].find(' ', plus + 2);
            if (comma != std::string::npos && comma < space) {
                newCount = std::atol(diff[at].c_str() + comma + 1);
            }
        }
        ++at;
        Lines before, after;
        while (at < diff.size() && !diff[at].empty() && std::string(" -+\\").find(diff[at][0]) != std::string::npos &&
               diff[at].rfind("--- ", 0) != 0) {
            const char mark = diff[at][0];
            if (mark != '+' && mark != '\\') {
                before.push_back(diff[at].substr(1));
            }
            if (mark != '-' && mark != '\\') {
                after.push_back(diff[at].substr(1));
            }
            ++at;
        }
        const long start = (before.empty() ? from : from - 1) + shift;
        if (start < 0 || static_cast<size_t>(start) + before.size() > file->size() ||
            !std::equal(before.begin(), before.end(), file->begin() + start)) {
            return false;
        }
        file->erase(file->begin() + start, file->begin() + start + static_cast<long>(before.size()));
        file->insert(file->begin() + start, after.begin(), after.end());
        shift += static_cast<long>(after.size()) - static_cast<long>(before.size());
        if (newCount == 0 && file->empty()) {
            open.erase(fuzzsample::upper(path));
            edited.files[fuzzsample::upper(path)] = std::nullopt;
            return true;
        }
    }
    return true;
}

// The text form's diffs and @edit blocks; false when one does not apply.
bool applyText(const std::string& text, EditedFiles& edited) {
    const Lines lines = content_sweep::splitLines(text);
    std::map<std::string, Lines> open;
    size_t at = 0;
    while (at < lines.size()) {
        const std::string& line = lines[at];
        if (line.rfind("--- ", 0) == 0) {
            if (!applyDiff(lines, at, edited, open)) {
                return false;
            }
        } else if (line.rfind("@edit ", 0) == 0) {
            std::istringstream words(line.substr(6));
            content_sweep::TextEdit edit;
            std::string mode;
            words >> edit.file >> edit.className >> mode;
            std::getline(words >> std::ws, edit.anchor);
            if (edit.className == "-") {
                edit.className.clear();
            }
            edit.replace = mode == "replace";
            edit.atEnd = mode == "end";
            if (mode != "replace" && mode != "end" && mode != "after") {
                return false;
            }
            ++at;
            while (at < lines.size() && lines[at] != "@end") {
                edit.text += lines[at++] + "\n";
            }
            ++at;
            Lines* file = edited.lines(edit.file, open);
            if (file == nullptr) {
                return false;
            }
            // Without a class, the anchor is looked for in the whole file.
            if (edit.className.empty() && !edit.anchor.empty()) {
                const auto found = std::find_if(file->begin(), file->end(), [&edit](const std::string& l) {
                    return l.find(edit.anchor) != std::string::npos;
                });
                if (found == file->end() || edit.atEnd) {
                    return false;
                }
                const Lines added = content_sweep::splitLines(edit.text);
                const auto where = edit.replace ? file->erase(found) : found + 1;
                file->insert(where, added.begin(), added.end());
                continue;
            }
            std::string whole;
            for (const std::string& l : *file) {
                whole += l + "\n";
            }
            std::string error;
            if (!content_sweep::applyEdit(whole, edit, error)) {
                return false;
            }
            *file = content_sweep::splitLines(whole);
        } else if (line.rfind("@delete ", 0) == 0) {
            const std::string path = fuzzsample::upper(line.substr(8));
            open.erase(path);
            edited.files[path] = std::nullopt;
            ++at;
        } else {
            ++at; // "diff" lines and anything between the edits
        }
    }
    edited.close(open);
    return true;
}

// ---- The byte form's edits -------------------------------------------------------------------

std::string number(float v) {
    std::ostringstream out;
    out.precision(9);
    out << v;
    return out.str();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return namesEqualIgnoringCase(a, b);
}

// A block's opening line at the region's first level ("type lift [" or "Energy ["), the first of
// them for a type (the reader takes the first) and the last for the others.
size_t findBlock(const Lines& lines, size_t begin, size_t end, std::string_view header, bool first) {
    size_t found = std::string::npos;
    for (size_t i = begin; i < end; ++i) {
        if (lines[i].size() > 4 && lines[i].compare(0, 4, "    ") == 0 && lines[i][4] != ' ' &&
            equalsIgnoringCase(content_sweep::trimmed(lines[i]), std::string(header) + " [")) {
            found = i;
            if (first) {
                break;
            }
        }
    }
    return found;
}

// Writes `name = value` into the region (a class or a placement, [begin, end) its lines inside
// the brackets) in the block the property is read from. `blockClass` names a new "create" or
// "add" block's class; without it the statement joins the last such block, when there is one.
void writeStatement(Lines& lines, size_t begin, size_t end, const ContentProperty& p, const std::string& value,
                    const std::string& blockClass) {
    const std::string statement = std::string(p.name) + " = " + value;
    if (p.block.empty()) {
        lines.insert(lines.begin() + static_cast<long>(end), "    " + statement);
        return;
    }
    const bool named = p.block == "create" || p.block.rfind("add ", 0) == 0;
    const bool isType = p.block.rfind("type ", 0) == 0;
    const size_t open =
        named && !blockClass.empty() ? std::string::npos : findBlock(lines, begin, end, p.block, isType);
    if (open == std::string::npos) {
        Lines block = {"    " + std::string(p.block) + " ["};
        if (named && p.name != "Name") {
            block.push_back("        Name = " + (blockClass.empty() ? std::string("Small-Explosion") : blockClass));
        }
        block.push_back("        " + statement);
        block.push_back("    ]");
        lines.insert(lines.begin() + static_cast<long>(end), block.begin(), block.end());
        return;
    }
    size_t close = open + 1;
    while (close < end && lines[close] != "    ]") {
        ++close;
    }
    lines.insert(lines.begin() + static_cast<long>(close), "        " + statement);
}

// The lines inside a class's brackets: after its "object-class [" to before its closing "]".
bool classRegion(const Lines& lines, std::string_view cls, size_t& begin, size_t& end) {
    const std::string nameLine = "Name = " + std::string(cls);
    for (size_t i = 1; i < lines.size(); ++i) {
        if (content_sweep::trimmed(lines[i]) == nameLine && content_sweep::trimmed(lines[i - 1]) == "object-class [") {
            begin = i;
            end = i;
            while (end < lines.size() && lines[end] != "]") {
                ++end;
            }
            return end < lines.size();
        }
    }
    return false;
}

// The placements of the level file: the opening line of each "create-object [" block.
std::vector<size_t> placements(const Lines& lines) {
    std::vector<size_t> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "create-object [") {
            found.push_back(i);
        }
    }
    return found;
}

size_t closingOf(const Lines& lines, size_t open) {
    size_t close = open + 1;
    while (close < lines.size() && lines[close] != "]") {
        ++close;
    }
    return close;
}

void setPosition(Lines& lines, size_t open, const std::string& position) {
    const size_t close = closingOf(lines, open);
    for (size_t i = open + 1; i < close; ++i) {
        if (content_sweep::trimmed(lines[i]).rfind("position =", 0) == 0) {
            lines[i] = "    position = " + position;
            return;
        }
    }
    lines.insert(lines.begin() + static_cast<long>(close), "    position = " + position);
}

std::string positionOf(const Lines& lines, size_t open) {
    const size_t close = closingOf(lines, open);
    for (size_t i = open + 1; i < close; ++i) {
        const std::string line = content_sweep::trimmed(lines[i]);
        if (line.rfind("position =", 0) == 0) {
            return content_sweep::trimmed(line.substr(10));
        }
    }
    return "0, 0";
}

void applyPlacementEdit(Lines& lines, const cp::Edit& e) {
    const std::vector<size_t> objects = placements(lines);
    if (objects.empty()) {
        return;
    }
    const size_t object = objects[e[1] % objects.size()];
    const std::string at = number(cp::kCoordinates[e[2] % std::size(cp::kCoordinates)]) + ", " +
                           number(cp::kCoordinates[e[3] % std::size(cp::kCoordinates)]);
    switch (e[0] & 3) {
    case 0:
        setPosition(lines, object, at);
        break;
    case 1: {
        lines.insert(lines.end(),
                     {"create-object [", std::string("    class-name = ") + cp::kClasses[e[1] % cp::kClassCount],
                      "    position = " + at, "]"});
        for (std::string& line : lines) {
            if (line.rfind("object-count = ", 0) == 0) {
                line = "object-count = " + std::to_string(objects.size() + 1);
                break;
            }
        }
        break;
    }
    case 2: {
        const ContentProperty& p = cp::editableProperties()[e[2] % cp::editableProperties().size()];
        writeStatement(lines, object + 1, closingOf(lines, object), p, cp::valueText(p, e[3], e[3]), "");
        break;
    }
    default:
        setPosition(lines, object, positionOf(lines, objects[e[2] % objects.size()]));
        break;
    }
}

// The class files of the level: the common ones and its folder's.
std::vector<std::string> classFiles(const std::string& level) {
    const std::string folder = level.substr(0, level.find('/') + 1);
    std::vector<std::string> files;
    for (const auto& [path, bytes] : fuzzsample::levelFiles()) {
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".3DC") == 0 &&
            (path.rfind("COMMON/", 0) == 0 || path.rfind(folder, 0) == 0)) {
            files.push_back(path);
        }
    }
    return files;
}

void applyBytes(const cp::Input& input, EditedFiles& edited) {
    std::map<std::string, Lines> open;
    const std::vector<std::string> files = classFiles(input.play.level);
    // The spark the content sweep adds beside the effects, for edits to make of it what they will.
    for (const std::string& fx :
         {std::string("COMMON/FX.3DC"), input.play.level.substr(0, input.play.level.find('/')) + "/FX.3DC"}) {
        if (Lines* lines = edited.lines(fx, open)) {
            size_t b = 0, e = 0;
            if (!classRegion(*lines, "Red-Spark", b, e)) {
                const Lines spark = content_sweep::splitLines(content_sweep::sparkClass("Red-Spark"));
                lines->insert(lines->end(), spark.begin(), spark.end());
            }
        }
    }
    std::string levelFile = input.play.level;
    levelFile.replace(levelFile.size() - 4, 4, ".3DO");
    for (const cp::Edit& e : input.edits) {
        if (e[0] >= 192) {
            if (Lines* lines = edited.lines(levelFile, open)) {
                applyPlacementEdit(*lines, e);
            }
            if (reporting()) {
                std::fprintf(stderr, "edit: placement %d %d %d %d\n", e[0] & 3, e[1], e[2], e[3]);
            }
            continue;
        }
        const char* cls = cp::kClasses[e[0] % cp::kClassCount];
        const ContentProperty& p = cp::editableProperties()[e[1] % cp::editableProperties().size()];
        const std::string value = cp::valueText(p, e[2], e[3]);
        const bool named = p.block == "create" || p.block.rfind("add ", 0) == 0;
        const std::string blockClass = named && e[3] >= 128 ? cp::kClasses[(e[3] & 0x7f) % cp::kClassCount] : "";
        if (reporting()) {
            std::fprintf(stderr, "edit: %s: %s%s%s = %s%s\n", cls, std::string(p.block).c_str(),
                         p.block.empty() ? "" : " ", std::string(p.name).c_str(), value.c_str(),
                         blockClass.empty() ? "" : (" (a new block of " + blockClass + ")").c_str());
        }
        // Every file that holds the class: a class of the common files may be held again in a
        // folder's, which the level reads instead.
        for (const std::string& file : files) {
            Lines* lines = edited.lines(file, open);
            size_t begin = 0, end = 0;
            if (lines != nullptr && classRegion(*lines, cls, begin, end)) {
                writeStatement(*lines, begin + 1, end, p, value, blockClass);
            }
        }
    }
    edited.close(open);
}

// ---- The play --------------------------------------------------------------------------------

constexpr float kStep = replay::kStep;
constexpr int kFollowTicks = 8;   // how long a restore ticks on beside the live game
constexpr int kPickupTicks = 8;   // standing on the body picked up
constexpr int kThenTicks = 40;    // before the second pick-up, for what the first starts to run
constexpr int kAfterTicks = 30;   // playing on after the pick-up
constexpr int kBagTicks = 12;     // on the money bag, on the way to the lift
constexpr int kLiftTicks = 150;   // waiting on the lift for the next level
constexpr int kArrivalTicks = 40; // playing on in the next level
constexpr int kMostCaptures = 7;
// Content that breeds bodies without end is played until it holds this many: past it each save
// and copy of the world costs seconds, and the saves of worlds at the actor limit have their own
// tests.
constexpr size_t kMostActors = 4096;

// Worlds kept for the next inputs with the room a load or a restore reserved in them. A world
// made afresh reserves room for 100,000 records, which the sanitizers mark page by page and
// unmark as the world goes: kept and copied into, a world keeps it, so that an input pays only
// for what it plays.
struct SparePool {
    std::vector<LoadedLevel> kept;

    LoadedLevel take() {
        if (kept.empty()) {
            LoadedLevel made;
            made.level = std::make_shared<Level>();
            made.content = std::make_unique<SceneContent>();
            made.world = std::make_unique<GameWorld>();
            return made;
        }
        LoadedLevel level = std::move(kept.back());
        kept.pop_back();
        return level;
    }
    LoadedLevel copyOf(const LoadedLevel& from) {
        LoadedLevel level = take();
        level.level = from.level;
        *level.content = *from.content;
        *level.world = *from.world;
        level.world->content = level.content.get();
        return level;
    }
    void giveBack(LoadedLevel& level) {
        if (level.world != nullptr && level.content != nullptr) {
            kept.push_back(std::move(level));
        }
        level = LoadedLevel();
    }
};

SparePool& spares() {
    static SparePool* const pool = new SparePool();
    return *pool;
}

// The application around one world, as the replay harness stands in for it.
struct Run {
    LoadedLevel current;
    int tick = 0;
    std::map<uint64_t, std::pair<uint64_t, int>> animations; // actor: serial seen, ticks until reported
    std::optional<int> saveCountdown;
    bool zoneSaveAsked = false; // in the last tick

    Run() = default;
    Run(Run&&) = default;
    Run& operator=(Run&&) = delete;
    ~Run() { spares().giveBack(current); }

    GameWorld& world() { return *current.world; }
    const std::string& levelPath() const { return current.content->levelPath; }
};

Run copyOf(const Run& run) {
    Run copy;
    copy.current = spares().copyOf(run.current);
    copy.tick = run.tick;
    copy.animations = run.animations;
    copy.saveCountdown = run.saveCountdown;
    return copy;
}

struct Session {
    cp::Play play;
    EditedFiles files;
    ContentFileReader reader;
    std::map<std::string, LoadedLevel> fresh; // each level as loaded, before any tick
    int captures = 0;
    int zoneSaves = 0;
    bool arrived = false;
    int arrivalTick = -1;

    Session() = default;
    Session(const Session&) = delete;
    ~Session() {
        for (auto& [path, level] : fresh) {
            spares().giveBack(level);
        }
    }
};

[[noreturn]] void fault(const Session& s, const std::string& at, const std::string& what) {
    std::fprintf(stderr, "content play (%s): %s: %s\n", cp::playLine(s.play).c_str(), at.c_str(), what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// The level read and loaded as the game loads it, into `out` (a kept world); kept fresh for the
// restores. False when the content load refuses it.
bool loadLevel(Session& s, const std::string& path, LoadedLevel& out) {
    auto found = s.fresh.find(fuzzsample::upper(path));
    if (found == s.fresh.end()) {
        LoadedLevel loaded = spares().take();
        loaded.level = std::make_shared<Level>();
        NativeTileSections tiles;
        SceneContent read;
        std::string error;
        if (!sample_levels::readLevel(s.reader, path, *loaded.level, tiles, read, error)) {
            spares().giveBack(loaded);
            return false;
        }
        // The read content takes the place of the kept one in the list of objects that kept the
        // room a load reserves.
        std::vector<ContentObject> objects = std::move(loaded.content->objects);
        objects.assign(std::make_move_iterator(read.objects.begin()), std::make_move_iterator(read.objects.end()));
        read.objects.clear();
        *loaded.content = std::move(read);
        loaded.content->objects = std::move(objects);
        loaded.world->messages.language = 1;
        loaded.world->playerName = "Player";
        if (!sample_levels::loadWorld(s.reader, std::move(tiles), *loaded.level, *loaded.content, *loaded.world,
                                      error)) {
            spares().giveBack(loaded);
            return false;
        }
        found = s.fresh.emplace(fuzzsample::upper(path), std::move(loaded)).first;
    }
    spares().giveBack(out);
    out = spares().copyOf(found->second);
    return true;
}

void wake(const Session& s, GameWorld& w) {
    w.setEnemyAIEnabled(s.play.ai);
    w.godMode = s.play.god;
}

struct Phases {
    int first = 0;  // placed, firing or standing
    int pickup = 0; // on the pick-up's body, then on the second's
    int end = 0;
};

Phases phasesOf(const cp::Play& p) {
    Phases ph;
    ph.first = p.ticks;
    ph.pickup = ph.first + (p.pickup.empty() ? 0 : kPickupTicks) + (p.then.empty() ? 0 : kThenTicks + kPickupTicks);
    ph.end = ph.pickup + (p.lift ? kBagTicks + kLiftTicks : kAfterTicks);
    return ph;
}

std::optional<ContentPosition> firstBodyOf(const GameWorld& w, const std::string& cls, bool alive) {
    for (uint64_t i = 0; i < w.content->objects.size() && i < w.actors.size(); ++i) {
        const ContentObject& object = w.content->objects[i];
        if ((!alive || (w.actors[i].alive && !w.actors[i].isHeld)) && object.classIndex < w.content->classes.size() &&
            equalsIgnoringCase(w.content->classes[object.classIndex].name, cls)) {
            return object.position;
        }
    }
    return std::nullopt;
}

WorldInput placedAt(ContentPosition at) {
    return checkpoint_test::placed(at);
}

// The input of the tick, from the world as it stands.
WorldInput inputAt(const Session& s, const GameWorld& w, int tick) {
    const Phases ph = phasesOf(s.play);
    WorldInput fire;
    fire.fire = s.play.fire;
    if (s.arrived) {
        return fire;
    }
    if (tick < ph.first) {
        return fire;
    }
    if (tick < ph.pickup) {
        const std::string& cls = tick < ph.pickup - kPickupTicks || s.play.then.empty() ? s.play.pickup : s.play.then;
        const std::optional<ContentPosition> at = firstBodyOf(w, cls, true);
        return at ? placedAt(*at) : WorldInput{};
    }
    if (!s.play.lift) {
        return fire;
    }
    const char* target = tick < ph.pickup + kBagTicks ? "Money-Bag" : "Lift";
    const std::optional<ContentPosition> at = firstBodyOf(w, target, false);
    return at ? placedAt(*at) : WorldInput{};
}

// What a main-loop tick leaves to the caller after the world's step.
enum class After { Nothing, Transition, Failed };

// One main-loop tick: the world's step, then the stand-in's parts of the frame, as the replay
// harness plays them. Stops before the level change, which it says is due; a save a saving zone
// asked for is noted in the run.
After step(Run& r, const WorldInput& input) {
    GameWorld& w = r.world();
    if (w.player < w.content->objects.size()) {
        const ContentPosition at = w.content->objects[w.player].position;
        w.view = WorldView{-static_cast<int32_t>(at.x) + 320, -static_cast<int32_t>(at.y) + 240, 640, 480, 0, 0, true};
    }
    r.zoneSaveAsked = false;
    try {
        w.tick(kStep, input);
    } catch (const std::exception&) {
        return After::Failed;
    }
    ++r.tick;
    replay::frameAfterTick(w);
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        const ActorState& a = w.actors[i];
        if (!a.lift && !a.gate) {
            continue;
        }
        auto [entry, added] = r.animations.try_emplace(i, a.animationSerial, replay::kAnimationTicks);
        if (!added && entry->second.first != a.animationSerial) {
            entry->second = {a.animationSerial, replay::kAnimationTicks};
        }
        if (entry->second.second > 0 && --entry->second.second == 0) {
            w.noteAnimationFinished(i, a.animationSerial);
        }
    }
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        const ActorState& a = w.actors[i];
        if (a.alive && a.effectBody && !a.explosion.exploding && a.ageMs >= replay::kEffectAgeMs) {
            w.retireActor(i);
        }
    }
    // The zone's save is made as it is asked for, and reported done some ticks later.
    if (w.savingZone.saveRequest && !r.saveCountdown) {
        r.saveCountdown = replay::kSaveTicks;
        r.zoneSaveAsked = true;
    }
    if (r.saveCountdown && --*r.saveCountdown <= 0) {
        r.saveCountdown.reset();
        w.finishZoneSave(true, "");
    }
    return w.pendingTransition ? After::Transition : After::Nothing;
}

// The level change the lift asked for, as the replay harness makes it; false when the world ends.
void changeLevel(Session& s, Run& r) {
    GameWorld& w = r.world();
    const LevelTransition transition = *w.pendingTransition;
    if (!transition.target.empty() && transition.target.front() == '*') {
        w.commitLevelTransition();
        return;
    }
    PlayerCarry carry = w.capturePlayerCarry();
    carry.money -= transition.price;
    std::string target = fuzzsample::upper(transition.target);
    for (char& c : target) {
        c = c == '\\' ? '/' : c;
    }
    LoadedLevel next;
    if (!loadLevel(s, target, next)) {
        w.failLevelChange("the level does not load");
        return;
    }
    next.world->applyPlayerCarry(carry);
    std::string error;
    const NativePoolReplacementContext context = w.nativePoolReplacementContext();
    if (!next.world->reconstructNativePoolForReplacement(context, error, false)) {
        w.failLevelChange(error);
        return;
    }
    spares().giveBack(r.current);
    r.current = std::move(next);
    r.animations.clear();
    r.saveCountdown.reset();
    wake(s, r.world());
}

// The differences beside what a save does not carry: the diagnostics, noted once as they arise,
// and the events a frame's parts raised after the tick, which wait for the next frame.
std::string differences(GameWorld& a, GameWorld& b) {
    std::vector<std::string> notesA = std::exchange(a.diagnostics, {});
    std::vector<std::string> notesB = std::exchange(b.diagnostics, {});
    const std::vector<WorldEvent> eventsA = std::exchange(a.events, {});
    const std::vector<WorldEvent> eventsB = std::exchange(b.events, {});
    auto onceA = std::exchange(a.reportedClassDiagnostics, {});
    auto onceB = std::exchange(b.reportedClassDiagnostics, {});
    std::string found = world_differences::differences(a, b);
    a.diagnostics = std::move(notesA);
    b.diagnostics = std::move(notesB);
    a.reportedClassDiagnostics = std::move(onceA);
    b.reportedClassDiagnostics = std::move(onceB);
    a.events = eventsA;
    b.events = eventsB;
    return found;
}

// The checkpoint restored into a fresh load of the run's level, set as the live world plays.
Run restored(Session& s, const Run& like, const WorldCheckpoint& c, const std::string& at, const char* what) {
    Run out;
    if (!loadLevel(s, like.levelPath(), out.current)) {
        fault(s, at, "the level does not load again");
    }
    std::string error;
    if (!out.world().restoreCheckpoint(c, error)) {
        fault(s, at, std::string(what) + " does not restore: " + error);
    }
    const GameWorld& live = *like.current.world;
    out.world().setEnemyAIEnabled(live.enemyAIEnabled);
    out.world().godMode = live.godMode;
    out.world().view = live.view;
    out.world().playerName = live.playerName;
    out.tick = like.tick;
    out.animations = like.animations;
    return out;
}

// The game's save of the world as it stands: captured, prepared, judged by its load's checks,
// written and read back; the decoded save restored into a fresh load of the level, held against
// the live game, and both played on together and held again; the restored game saved again.
void saveAndHold(Session& s, const Run& run, const std::string& why) {
    ++s.captures;
    const std::string at = run.levelPath() + " tick " + std::to_string(run.tick) + " (" + why + ")";
    const GameWorld& w = *run.current.world;
    const WorldCheckpoint captured = w.captureCheckpoint();
    WorldCheckpoint prepared = captured;
    prepareCheckpointForSave(prepared);
    std::string error;
    if (!judgeCheckpointIn(makeCheckpointJudgeContext(w), prepared, error)) {
        fault(s, at, "the save refused: " + error);
    }
    SaveData save;
    save.currentLevel = fuzzsample::upper(run.levelPath());
    save.levels[save.currentLevel].world = prepared;
    SaveData back;
    if (fuzzsave::writeAndReadBack(save, back, error).empty()) {
        fault(s, at, "the save writer refused: " + error);
    }
    // Against the live game, or where preparing changed the world (a surprise ended), against the
    // prepared capture's restore.
    const bool asLive = !checkpointNeedsPreparing(captured);
    Run reference = asLive ? copyOf(run) : restored(s, run, prepared, at, "the prepared capture");
    reference.saveCountdown.reset();
    reference.world().savingZone.saveRequest.reset();
    Run loaded = restored(s, run, back.levels.at(save.currentLevel).world, at, "the decoded save");
    {
        WorldCheckpoint again = loaded.world().captureCheckpoint();
        prepareCheckpointForSave(again);
        if (!judgeCheckpointIn(makeCheckpointJudgeContext(loaded.world()), again, error)) {
            fault(s, at, "the restored game's save refused: " + error);
        }
    }
    for (int t = 0; t <= kFollowTicks; ++t) {
        if (t > 0) {
            if (reference.world().actors.size() > kMostActors) {
                return;
            }
            const WorldInput input = inputAt(s, reference.world(), reference.tick);
            const After a = step(reference, input);
            const After b = step(loaded, input);
            if (a == After::Failed || b == After::Failed) {
                if (a != b) {
                    fault(s, at, "one of the live game and the restored game failed its tick");
                }
                return;
            }
        }
        if (t > 1 && t < kFollowTicks) {
            continue;
        }
        const std::string found = differences(loaded.world(), reference.world());
        if (!found.empty()) {
            fault(s, at,
                  "the decoded save's restore differs from the " +
                      std::string(asLive ? "live game" : "prepared capture's restore") +
                      (t == 0 ? ", restored" : ", " + std::to_string(t) + " ticks later") + ":" + found);
        }
        // A level change is the game's to make, not the held worlds'.
        if (reference.world().pendingTransition) {
            return;
        }
    }
}

bool captureDue(const Session& s, int tick) {
    const Phases ph = phasesOf(s.play);
    if (s.captures >= kMostCaptures) {
        return false;
    }
    if (s.arrived) {
        return tick == s.arrivalTick + 2 || tick == s.arrivalTick + kArrivalTicks - 1;
    }
    return tick == 12 || tick == ph.first - 1 || (!s.play.pickup.empty() && tick == ph.pickup + 3) ||
           tick == ph.end - 1;
}

// What a play reached, for its report: with KAVEL_CONTENT_PLAY_REPORT set, one line per input.
struct Reached {
    bool held = false, effect = false, launched = false, spawned = false, created = false, shot = false, dead = false;
    // `placed`: the level's own placements, before the bodies spawned in play.
    void note(const GameWorld& w, size_t placed) {
        held = held || !w.heldItems.empty();
        for (size_t i = 0; i < w.actors.size(); ++i) {
            const ActorState& a = w.actors[i];
            effect = effect || (a.alive && a.effectBody);
            launched = launched || (a.alive && a.launchedPart);
            spawned = spawned || (a.alive && a.bornOf);
            created = created || (a.alive && i >= placed && !a.bornOf && !a.effectBody);
        }
        for (const Projectile& p : w.projectiles) {
            shot = shot || p.live;
        }
        dead = dead || (w.player < w.actors.size() && !w.actors[w.player].alive);
    }
    std::string text() const {
        std::string out;
        for (const auto& [on, word] :
             {std::pair{held, "held"}, std::pair{effect, "effect"}, std::pair{launched, "launched"},
              std::pair{spawned, "spawned"}, std::pair{created, "created"}, std::pair{shot, "shot"},
              std::pair{dead, "dead"}}) {
            out += on ? std::string(" ") + word : "";
        }
        return out;
    }
};

int playInput(const cp::Input& input) {
    Session s;
    s.play = input.play;
    if (input.text.empty() && !input.edits.empty()) {
        applyBytes(input, s.files);
    } else if (!applyText(input.text, s.files)) {
        return 0;
    }
    s.reader = [&files = s.files](const std::string& path, std::vector<uint8_t>& bytes) {
        return files.read(path, bytes);
    };
    Run run;
    if (!loadLevel(s, s.play.level, run.current)) {
        return 0;
    }
    GameWorld& first = run.world();
    wake(s, first);
    if (s.play.spot) {
        first.placePlayer(s.play.spot->x, s.play.spot->y);
    }
    if (s.play.dir) {
        first.setPlayerDirection(*s.play.dir);
    }
    if (s.play.money) {
        PlayerCarry carry = first.capturePlayerCarry();
        carry.money = *s.play.money;
        first.applyPlayerCarry(carry);
    }
    const Phases ph = phasesOf(s.play);
    int end = ph.end;
    const bool report = reporting();
    Reached reached;
    size_t placed = run.world().content->objects.size();
    while (run.tick < end && run.world().actors.size() <= kMostActors) {
        if (report) {
            reached.note(run.world(), placed);
        }
        if (s.play.die && run.tick == ph.pickup && run.world().player < run.world().actors.size()) {
            run.world().dealDamage(run.world().player, 100000.0f, std::nullopt, false, false);
        }
        const After after = step(run, inputAt(s, run.world(), run.tick));
        if (after == After::Failed) {
            return 0;
        }
        if (run.zoneSaveAsked && s.zoneSaves < 2) {
            ++s.zoneSaves;
            saveAndHold(s, run, "the saving zone's save");
        }
        if (after == After::Transition) {
            if (s.captures < kMostCaptures) {
                saveAndHold(s, run, "a level change pending");
            }
            const std::string before = run.levelPath();
            const SceneContent* content = run.current.content.get();
            changeLevel(s, run);
            if (run.current.content.get() != content) {
                s.arrived = true;
                s.arrivalTick = run.tick;
                placed = run.world().content->objects.size();
                end = run.tick + kArrivalTicks;
                continue;
            }
            if (run.world().content == nullptr) {
                return 0;
            }
        }
        if (captureDue(s, run.tick)) {
            saveAndHold(s, run, "a capture");
        }
    }
    if (report) {
        std::fprintf(stderr, "content play (%s): %s at tick %d, %d saves held, reached%s\n",
                     cp::playLine(s.play).c_str(), run.levelPath().c_str(), run.tick, s.captures,
                     (reached.text() + (s.arrived ? " next-level" : "")).c_str());
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::contentplay::Input input = kavel::contentplay::parseInput(data, size);
    if (!input.valid) {
        return 0;
    }
    return playInput(input);
}

// The sample world is made before the first input, so that no input pays for it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kavel::fuzzsample::levelFiles();
    return 0;
}
