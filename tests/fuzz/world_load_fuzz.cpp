// fuzz-link: kavel_world_tick kavel_checkpoint kavel_writers kavel_save
// The whole load of a level from hostile content, in the layout of level_input.h: the map, the
// terrain pair, the class, path and object files go through the loaders and GameWorld::load, with
// the body banks the input lacks written in memory. A world that loads ticks a few steps, is
// captured, ticks on, and takes back its capture with one field overwritten as the input's header
// says; a world that takes it ticks on. Whatever a world loaded, or took back, and played on loads
// again: its capture after the ticks is written as the game writes its files, read back, restored
// into a second world freshly loaded from the same files, and that world's capture written to the
// same bytes (save_round_trip.h). The content is read once per input.
// Two worlds, and their contents' lists of objects, serve every input: a load keeps room for
// 100,000 records, and under AddressSanitizer making and freeing that room each time took most of
// the run. GameWorld::load puts a reused world back to a fresh one; a fault found only after
// another input would show that it does not.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/content_loading.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "content/terrain_metadata.h"
#include "fuzz/level_input.h"
#include "fuzz/save_round_trip.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "persist/save/save_container.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"
#include "world/game_world.h"
#include "writers/content_writer.h"
#include "writers/gaf_writer.h"

namespace {

std::vector<uint8_t> bankOf(uint32_t sequences) {
    kavel::GafAnimation bank;
    bank.images.push_back(kavel::gafImageFromPixels(1, 1, {0}));
    for (uint32_t s = 0; s < sequences; ++s) {
        kavel::GafSequence sequence;
        kavel::GafSubframe step = kavel::gafStep(0, 1, s % 3 == 0 ? 5 : 0);
        step.flags = 1;
        sequence.steps = {step, kavel::gafStep(0, 0)};
        sequence.flags = s % 2 == 0 ? kavel::kGafSequenceLoop : 0;
        bank.sequences.push_back(sequence);
    }
    const kavel::ByteVector bytes = kavel::writeGaf(bank);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// By the options' bits 1-2: 30 sequences, one, one that does not decode, 30 again.
const std::vector<uint8_t>& bankFor(uint8_t options) {
    static const std::vector<std::vector<uint8_t>> all = {bankOf(30), bankOf(1), {0x47, 0x41, 0x46, 0}, bankOf(30)};
    return all[(options >> 1) & 3];
}

float floatOf(uint64_t value) {
    float f = 0.0f;
    const auto bits = static_cast<uint32_t>(value);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double doubleOf(uint64_t value) {
    double d = 0.0;
    std::memcpy(&d, &value, sizeof d);
    return d;
}

void applyEdit(kavel::WorldCheckpoint& c, uint8_t field, uint64_t v) {
    kavel::ActorState* actor = c.actors.empty() ? nullptr : &c.actors[(v >> 40) % c.actors.size()];
    kavel::Projectile* shot = c.projectiles.empty() ? nullptr : &c.projectiles[(v >> 40) % c.projectiles.size()];
    // A carried body, which comes back to the map as it was carried.
    kavel::HeldItem* held = c.heldItems.empty() ? nullptr : &c.heldItems[(v >> 40) % c.heldItems.size()];
    switch (field % 37) {
    case 0: c.contentFingerprint = v; break;
    case 1: c.difficultyLevel = static_cast<int32_t>(v); break;
    case 2: c.playerIndex = v; break;
    case 3: c.clockMs = doubleOf(v); break;
    case 4: c.playerMotion.direction = static_cast<int32_t>(v); break;
    case 5: c.playerMotion.speed = floatOf(v); break;
    case 6: c.randomState.resize(static_cast<size_t>(v % (c.randomState.size() + 2))); break;
    case 7: c.randomState.push_back(static_cast<char>(v)); break;
    case 8: c.savingTerminal = v; c.savingHoldMs = doubleOf(v >> 8); break;
    case 9: c.levelEndCountdownMs = doubleOf(v); c.finalObject = v % 3 == 0 ? std::optional<uint64_t>(v >> 2) : std::nullopt; break;
    case 10: c.surprise.type = static_cast<int32_t>(v); c.surprise.started = (v & 256) != 0; break;
    case 11: c.surprise.fxAltitudes[v % 5] = floatOf(v >> 8); break;
    case 12: c.bodyGraphicsStepMs = static_cast<uint32_t>(v); break;
    case 13: c.pendingTransition = kavel::LevelTransition{v % 64, v % 2 == 0 ? "*" : "A/B.3DG", static_cast<int64_t>(v)}; break;
    case 14: c.rejectedLifts.insert(v % 64); break;
    case 15: c.actorPool.reset(); break;
    case 16: c.cellStateRecorded = !c.cellStateRecorded; break;
    case 17: c.navGraph.reset(); c.cellGrid.reset(); break;
    case 18: c.playerTurn.reset(); c.speedMode.reset(); break;
    case 19: c.timedProtectionRecorded = false; c.heldItemsRecorded = false; break;
    case 20: if (actor) actor->generation = static_cast<uint32_t>(v); break;
    case 21: if (actor) actor->poolHandle = v % 128; break;
    case 22: if (actor) actor->direction = static_cast<int32_t>(v); break;
    case 23: if (actor) actor->energy = floatOf(v); break;
    case 24: if (actor) actor->currentWeapon = v % 8; break;
    case 25: if (actor) actor->bornOf = v % 128; break;
    case 26: if (actor) { actor->createConfigured = false; actor->generatorConfigured = false; } break;
    case 27: if (actor) actor->steering.bodyRing = static_cast<int32_t>(v); break;
    case 28: if (shot) shot->classIndex = static_cast<uint32_t>(v); break;
    case 29: if (shot) shot->carrier = v % 128; break;
    case 30: if (shot) shot->ageMs = floatOf(v); break;
    case 31: if (v < c.objects.size()) c.objects[v].owner = static_cast<uint32_t>(v >> 32); break;
    case 33: if (actor) actor->bodySize = floatOf(v); break;
    case 34: if (actor) actor->currentSpeed = floatOf(v); break;
    case 35: if (shot) { shot->velocityX = floatOf(v); shot->speed = floatOf(v >> 8); shot->thrust = floatOf(v >> 16); } break;
    case 36: if (held) { held->actor.currentSpeed = floatOf(v); held->actor.velocityX = floatOf(v); held->actor.thrust = floatOf(v); } break;
    default: break; // the capture as it was taken
    }
}

// Ticks until an exception ends the run, as the application's tick boundary does; false then.
bool tickWorld(kavel::GameWorld& world, int ticks, const kavel::WorldInput& input) {
    for (int i = 0; i < ticks; ++i) {
        try {
            world.tick(1.0f / 60.0f, input);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

void checkWorld(const kavel::GameWorld& world, const kavel::SceneContent& content) {
    if (world.actors.size() != content.objects.size() || world.diagnostics.size() > kavel::GameWorld::kDiagnosticsLimit) {
        __builtin_trap();
    }
}

// The fewest bytes a stored statement takes: its kind, name, words, values, children, source and line.
constexpr uint64_t kLeastStatementBytes = 57;

// The fewest bytes a save takes to store the statements: each of the above, with its name's, its
// words' and its values' bytes and their lengths.
uint64_t leastStoredBytes(const kavel::TextNodeList& statements) {
    uint64_t bytes = 8;
    for (const kavel::TextNode& node : statements) {
        bytes += kLeastStatementBytes + node.name.size() + leastStoredBytes(node.children) - 8;
        for (const std::string& word : node.words) {
            bytes += 8 + word.size();
        }
        for (const std::string& value : node.values) {
            bytes += 8 + value.size();
        }
    }
    return bytes;
}

// The fewest bytes a save of the capture takes to store its objects' property lists, each counted
// as often as an object holds it and measured once.
uint64_t leastListBytes(const kavel::WorldCheckpoint& c) {
    std::unordered_map<const kavel::TextNodeList*, uint64_t> measured;
    uint64_t bytes = 0;
    for (const kavel::ContentObject& object : c.objects) {
        const kavel::TextNodeList& list = kavel::textNodesOrEmpty(object.properties);
        const auto [at, added] = measured.try_emplace(&list, 0);
        if (added) {
            at->second = leastStoredBytes(list);
        }
        bytes += at->second;
    }
    return bytes;
}

// What a fresh load of the input's level starts from: the content as read, before a load placed
// and spawned into it, and the terrain sections. The level itself the world never changes.
struct LevelAsRead {
    kavel::SceneContent content; // without its objects, which are apart so that their room is kept
    std::vector<kavel::ContentObject> objects;
    std::optional<kavel::NativeTileSections> tiles;
    const kavel::Level* level = nullptr;
    kavel::WorldResourceReader reader;
    bool freshLoaded = false; // the fresh world holds this level
};

// The world a played save is restored into, and the content it loads over: loaded afresh for an
// input's first save, and taking its second over the first, so that an input pays for one more load.
struct FreshWorld {
    kavel::SceneContent content;
    kavel::GameWorld world;
};

FreshWorld& freshWorld() {
    static FreshWorld* const fresh = new FreshWorld();
    return *fresh;
}

// Loads the level again into the fresh world, its content's list of objects keeping its room.
void loadAgain(const LevelAsRead& read) {
    FreshWorld& fresh = freshWorld();
    std::vector<kavel::ContentObject> objects = std::move(fresh.content.objects);
    objects.assign(read.objects.begin(), read.objects.end());
    fresh.content = read.content;
    fresh.content.objects = std::move(objects);
    fresh.world.nativeTiles = read.tiles;
    fresh.world.bodyGraphicsBanks.clear();
    fresh.world.resourceReader = read.reader;
    std::string error;
    if (!fresh.world.load(fresh.content, *read.level, error, 1)) {
        kavel::fuzzsave::refused("loading the level again", error);
    }
}

// The writer's refusals of a save past its size limit: the whole file's, and a string's that would
// pass it.
bool isSizeRefusal(const std::string& error) {
    return error == "Save exceeds 1 GiB limit" || error == "Save exceeds size limit";
}

// Every list a save stores once per object that holds it, emptied: the placed objects', and those
// of the objects carried as items and as keys or codes (whose carried bodies carry their own).
void emptyObjectLists(kavel::ContentObject& object) {
    object.properties.reset();
    object.source = kavel::emptySourceStatement();
}

void emptyCarriedLists(kavel::ActorState& actor) {
    for (kavel::HeldClassEntry& entry : actor.heldClasses) {
        if (entry.source) {
            emptyObjectLists(entry.source->object);
        }
    }
}

void emptyPropertyLists(kavel::WorldCheckpoint& c) {
    for (kavel::ContentObject& object : c.objects) {
        emptyObjectLists(object);
    }
    for (kavel::ActorState& actor : c.actors) {
        emptyCarriedLists(actor);
    }
    for (kavel::HeldItem& item : c.heldItems) {
        emptyObjectLists(item.object);
        emptyCarriedLists(item.actor);
    }
}

// The game saves whatever the world holds after its ticks, and the save must load into the level
// again. A save stores each object's property list whole, so a small level whose many spawned
// objects share long lists can pass the save's size limit, which the game refuses with its message.
// The lists are written before what follows them, so that message could hide any later refusal:
// the same capture with its lists emptied must then be written and read back (not restored: the
// lists are what its objects are). A capture whose lists alone pass the limit is not written whole,
// which would build a gigabyte under the sanitizers to learn what their count already tells.
void checkSavesAgain(const kavel::GameWorld& world, LevelAsRead& read) {
    // The save's level path: the input's own need not be one a save accepts.
    const std::string savedPath = "F/L.3DG";
    kavel::SaveData save = kavel::fuzzsave::saveOf(savedPath, world.captureCheckpoint());
    kavel::WorldCheckpoint& capture = save.levels.at(savedPath).world;
    kavel::SaveData back;
    std::string error = "Save exceeds 1 GiB limit";
    std::vector<uint8_t> plain;
    if (leastListBytes(capture) <= kavel::kSaveMaxBytes) {
        plain = kavel::fuzzsave::writeAndReadBack(save, back, error);
    }
    if (plain.empty()) {
        if (!isSizeRefusal(error)) {
            kavel::fuzzsave::refused("writing the played world", error);
        }
        emptyPropertyLists(capture);
        if (kavel::fuzzsave::writeAndReadBack(save, back, error).empty()) {
            kavel::fuzzsave::refused("writing the played world without its objects' lists", error);
        }
        return;
    }
    const bool tookAnother = read.freshLoaded;
    if (!read.freshLoaded) {
        loadAgain(read);
        read.freshLoaded = true;
    }
    kavel::fuzzsave::restoreAndCompare(freshWorld().world, back, plain, tookAnother);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavel;
    const fuzzlevel::Input input = fuzzlevel::parseInput(data, size);
    const std::string levelPath = fuzzlevel::levelPathOf(input);
    if (levelPath.empty()) {
        return 0;
    }
    const std::string base = levelPath.substr(0, levelPath.size() - 4);
    const auto reader = [&input](const std::string& path, std::vector<uint8_t>& out) {
        const auto found = input.files.find(path);
        if (found != input.files.end()) {
            out = found->second;
            return true;
        }
        if (path.rfind("COMMON/", 0) == 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".3DC") == 0) {
            out = {'1', '.', '3', '\n'};
            return true;
        }
        return false;
    };

    static Level level;
    level = Level{};
    level.width = 12;
    level.height = 24;
    std::string error;
    std::vector<uint8_t> map, placements, text;
    if (reader(levelPath, map) && !loadLevelMap(map, level)) {
        return 0;
    }
    std::optional<NativeTileSections> tiles;
    if (reader(base + ".3DI", placements) && reader(base + ".3DX", text)) {
        NativeTileSections sections;
        if (!loadTerrainMetadata(placements, text, level) || !loadNativeTiles(placements, text, sections, error) ||
            !loadAnimatedTerrain(sections, levelPath, reader, error)) {
            return 0;
        }
        tiles = std::move(sections);
    }
    SceneContent read;
    if (!loadSceneContent(reader, levelPath, read, error)) {
        return 0;
    }
    // As read, for the loads that restore its saves; its list of objects keeps its room.
    static LevelAsRead asRead;
    asRead.objects.assign(read.objects.begin(), read.objects.end());
    {
        std::vector<ContentObject> readObjects = std::move(read.objects);
        asRead.content = read;
        read.objects = std::move(readObjects);
    }
    asRead.tiles = tiles;
    asRead.level = &level;
    asRead.freshLoaded = false;
    // The read content takes the place of the last, in the object list that kept its room.
    static SceneContent content;
    std::vector<ContentObject> objects = std::move(content.objects);
    objects.clear();
    objects.insert(objects.end(), std::make_move_iterator(read.objects.begin()),
                   std::make_move_iterator(read.objects.end()));
    content = std::move(read);
    content.objects = std::move(objects);

    static GameWorld world;
    world.nativeTiles = std::move(tiles);
    world.bodyGraphicsBanks.clear();
    const uint8_t options = input.options;
    world.resourceReader = [&input, options](const std::string& path, std::vector<uint8_t>& out) {
        const auto found = input.files.find(path);
        out = found != input.files.end() ? found->second : bankFor(options);
        return true;
    };
    asRead.reader = world.resourceReader;
    if (!world.load(content, level, error, 1)) {
        return 0;
    }
    // What a loaded world must hold.
    if (world.player >= world.actors.size()) {
        __builtin_trap();
    }
    checkWorld(world, content);
    world.setEnemyAIEnabled((options & 1) != 0);
    WorldInput steer;
    steer.thrust = 1.0f;
    steer.fire = true;
    steer.aimPresent = true;
    steer.aimX = 1.0f;
    if (!tickWorld(world, 8, steer)) {
        return 0;
    }
    checkWorld(world, content);
    checkSavesAgain(world, asRead);

    // The capture, edited, goes back into the world that ticked on past it.
    WorldCheckpoint capture = world.captureCheckpoint();
    applyEdit(capture, input.editField, input.editValue);
    if (!tickWorld(world, 2, WorldInput{})) {
        return 0;
    }
    // A world that played reads its velocity bound again from where its bodies stand, and so may
    // take back a capture whose motion the bound its load gave refuses. Such a world is not one
    // the game saves: its writer judges by that load's rule and refuses, which is its answer.
    std::string judged;
    const bool loadTakesIt = world.judgeCheckpoint(capture, judged);
    if (!world.restoreCheckpoint(capture, error)) {
        if (error.empty() || (world.content == nullptr && error != "invalid native actor pool" &&
                              error != "invalid reconstructed native actor pool")) {
            __builtin_trap();
        }
        return 0;
    }
    if (tickWorld(world, 4, WorldInput{})) {
        checkWorld(world, content);
        if (loadTakesIt) {
            checkSavesAgain(world, asRead);
        }
    }
    return 0;
}

// The world's first load makes its room for 100,000 records and the first input writes the body
// banks: about a second under the fuzz build, taken here by a level of one player rather than by
// the first input of each fuzzing job.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kavel::ContentSetBuilder set;
    set.levelPath = "F/L.3DG";
    set.addClass("THING", "Kavel").statements = {kavel::textAssign("behaviour", {"Player"})};
    set.addObject("Kavel", 100, 120);
    kavel::fuzzlevel::Input input;
    input.editField = 32; // the capture restored as taken
    for (const auto& [path, text] : set.texts()) {
        input.files[path] = std::vector<uint8_t>(text.begin(), text.end());
    }
    const std::vector<uint8_t> bytes = kavel::fuzzlevel::writeInput(input);
    // Both worlds load it: the one each input plays and the one its saves are restored into.
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}
