// Saves of sample levels played a little: the current level after some ticks and its restart
// checkpoint at load, in the plain form (the one the mutator edits directly) and packed. Beside
// them, edits of a played level that no running world holds and random mutation rarely builds:
// an actor whose body is as large as a float with shots in flight, an item whose list nests as
// deep as a file can (a save refuses deeper lists both ways, so carrying it must save again),
// shots and actors moving at 1e30 and beyond, and bodies as large as a float (which the restore
// refuses with its message). And the milestone run carried into its second level, its carried
// bodies moving as fast as a float allows, or its code parts raised by their placement, its codes
// running out within the target's ticks: they come back to the map, and the world must still save
// and load. And the player carrying one level's row of a key and a code onto the next level's,
// whose objects have the same classes and indices, picking it up within the target's ticks.

#include "content/content_values.h"
#include "content/property_readers.h"
#include "content/resource_store.h"
#include "fuzz/sample_levels.h"
#include "fuzz/seeds.h"
#include "persist/save/save_container.h"
#include "sample_world/levels_catalogue.h"
#include "world/tick/milestone_script.h"
#include "writers/content_writer.h"

#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kavel;

// A chain of `statements` statements, each the only child of the one above.
TextNode nestedStatements(int statements) {
    TextNode node = textAssign("Deepest", {"1"});
    for (int k = 1; k < statements; ++k) {
        node = textBlock("Nest", {}, {node});
    }
    return node;
}

// The save plainly encoded, or a failure of the seed.
void addEncoded(fuzzseeds::Sink& s, const std::string& name, const SaveData& save) {
    std::vector<uint8_t> plain;
    std::string error;
    if (!encodeSave(save, plain, error)) {
        s.fail(name + " does not encode: " + error);
        return;
    }
    s.add(name, plain);
}

// The played save of the level with its current world edited; false when the edit found nothing
// to change.
void addEdited(fuzzseeds::Sink& s, const SaveData& played, const std::string& name,
               const std::function<bool(WorldCheckpoint&)>& edit) {
    SaveData save = played;
    if (!edit(save.levels.at(save.currentLevel).world)) {
        s.fail(name + ": the played level lacks what the edit needs");
        return;
    }
    addEncoded(s, name, save);
}

void addOutOfRangeSeeds(fuzzseeds::Sink& s, const SaveData& played) {
    addEdited(s, played, "huge-body-with-shots.kvs", [](WorldCheckpoint& c) {
        bool enemy = false;
        for (ActorState& a : c.actors) {
            if (a.isEnemy && a.alive) {
                a.bodySize = 3e38f;
                enemy = true;
            }
        }
        return enemy && !c.projectiles.empty();
    });
    addEdited(s, played, "item-list-" + std::to_string(kTextMaxDepth + 1) + "-deep.kvs", [](WorldCheckpoint& c) {
        for (ContentObject& o : c.objects) {
            if (readPropertyBool(textNodesOrEmpty(o.properties), "Carry", false)) {
                unshareTextNodes(o.properties).push_back(nestedStatements(kTextMaxDepth + 1));
                return true;
            }
        }
        return false;
    });
    addEdited(s, played, "fast-shots-and-speed.kvs", [](WorldCheckpoint& c) {
        for (Projectile& p : c.projectiles) {
            p.velocityX = 1e30f;
            p.velocityY = -1e30f;
            p.speed = std::numeric_limits<float>::max();
            p.thrust = 1e30f;
        }
        c.actors.at(c.playerIndex).currentSpeed = std::numeric_limits<float>::max();
        return !c.projectiles.empty();
    });
    // One value past the restore's range each: the restore refuses them with its message.
    struct OneValue {
        const char* name;
        bool player;
        float ActorState::*member;
        float value;
    };
    for (const OneValue& edit :
         {OneValue{"map-actor-speed-far.kvs", false, &ActorState::currentSpeed, std::numeric_limits<float>::max()},
          OneValue{"player-speed-1e30.kvs", true, &ActorState::currentSpeed, 1e30f},
          OneValue{"map-actor-body-3e38.kvs", false, &ActorState::bodySize, 3e38f}}) {
        addEdited(s, played, edit.name, [&edit](WorldCheckpoint& c) {
            for (size_t i = 0; i < c.actors.size(); ++i) {
                if (c.actors[i].alive && (i == c.playerIndex) == edit.player) {
                    c.actors[i].*edit.member = edit.value;
                    return true;
                }
            }
            return false;
        });
    }
}

// The save of the level, plainly encoded, or a failure of the seed.
void addSave(fuzzseeds::Sink& s, const std::string& name, const std::string& levelPath, WorldCheckpoint world) {
    SaveData save;
    save.currentLevel = levelPath;
    save.levels[save.currentLevel].world = std::move(world);
    addEncoded(s, name, save);
}

// The level of the checkpoint restored into a fresh world and played on as the target plays it;
// null when the restore refuses it or the world stops.
std::unique_ptr<fuzzsample::LoadedWorld> playedAsTheTargetPlays(const std::string& levelPath,
                                                                const WorldCheckpoint& checkpoint) {
    const fuzzsample::ReadLevel* read = fuzzsample::readLevel(levelPath);
    std::unique_ptr<fuzzsample::LoadedWorld> loaded = read != nullptr ? fuzzsample::loadWorld(*read) : nullptr;
    std::string error;
    if (loaded == nullptr || !loaded->world.restoreCheckpoint(checkpoint, error)) {
        return nullptr;
    }
    WorldInput input;
    input.thrust = 1.0f;
    input.fire = true;
    try {
        for (int i = 0; i < 6; ++i) {
            loaded->world.tick(1.0f / 60.0f, input);
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    return loaded;
}

// Says every carried code part runs out now and comes back: within the target's ticks. The count
// of code parts.
size_t makeCodesDue(WorldCheckpoint& c) {
    size_t codes = 0;
    for (HeldClassEntry& entry : c.actors.at(c.playerIndex).heldClasses) {
        if (!entry.isCode || !entry.source) {
            continue;
        }
        ++codes;
        entry.source->remainingTimeoutMs = 1.0f;
        for (TextNode& node : unshareTextNodes(entry.source->object.properties)) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() &&
                namesEqualIgnoringCase(node.words.front(), "item")) {
                node.children.push_back(textAssign("Has-timeout", {"yes"}));
                node.children.push_back(textAssign("Reactivate-after", {"1000"}));
            }
        }
    }
    return codes;
}

// The milestone run from its first level into the second, carrying the red key and both parts of
// a code, a few ticks after the level change. Beside its capture, two saves of it whose code comes
// back to the map within the target's ticks: one whose carried bodies move as fast as a float
// allows (speed, velocity and thrust), and one whose code parts their placement raised (energy 500
// in their own lists), which come back to a level whose slot holds no such placement.
void addCarriedBodiesSeeds(fuzzseeds::Sink& s) {
    ResourceStore store;
    if (!store.open((replay::sampleWorld() / "tree").string())) {
        s.fail("no sample world at " + replay::sampleWorld().string());
        return;
    }
    std::string error;
    replay::ReplayRun run = replay::milestone::makeRun(store, error);
    if (!error.empty()) {
        s.fail("the milestone run: " + error);
        return;
    }
    for (int after = 10; run.tickIndex < replay::milestone::kTicks && after > 0;) {
        run.step();
        after -= run.seen.changedLevel ? 1 : 0;
    }
    const GameWorld& world = run.world();
    const std::string levelPath = world.content->levelPath;
    const WorldCheckpoint carried = world.captureCheckpoint();

    WorldCheckpoint c = carried;
    const float far = std::numeric_limits<float>::max();
    for (HeldItem& item : c.heldItems) {
        item.actor.currentSpeed = far;
        item.actor.velocityX = far;
        item.actor.velocityY = -far;
        item.actor.thrust = far;
    }
    const size_t codes = makeCodesDue(c);
    if (!run.seen.changedLevel || codes < 2 || c.heldItems.size() < 3) {
        s.fail("carried-bodies-far: the milestone run reached no second level carrying the key and the code (" +
               std::to_string(codes) + " code parts, " + std::to_string(c.heldItems.size()) + " carried bodies)");
        return;
    }
    addSave(s, "carried-bodies-far.kvs", levelPath, std::move(c));

    c = carried;
    makeCodesDue(c);
    size_t raised = 0;
    for (HeldClassEntry& entry : c.actors.at(c.playerIndex).heldClasses) {
        if (!entry.isCode || !entry.source) {
            continue;
        }
        unshareTextNodes(entry.source->object.properties).push_back(textAssign("Energy", {"500"}));
        for (HeldItem& item : c.heldItems) {
            if (item.isSameObject(*entry.source)) {
                unshareTextNodes(item.object.properties).push_back(textAssign("Energy", {"500"}));
                item.actor.energy = 500.0f;
                item.actor.energyMax = 500.0f;
                ++raised;
            }
        }
    }
    // The seed shows its fault only while its codes come back to the map through their held items.
    const size_t held = c.heldItems.size();
    const std::unique_ptr<fuzzsample::LoadedWorld> played = playedAsTheTargetPlays(levelPath, c);
    if (raised < 2 || played == nullptr || played->world.heldItems.size() + raised != held) {
        s.fail("carried-code-raised-by-placement: its code parts do not come back to the map within the target's "
               "ticks");
        return;
    }
    addSave(s, "carried-code-raised-by-placement.kvs", levelPath, std::move(c));
}

// The player standing on T2U2's row of the red key and code 7, carrying T2U1's: the same classes
// at the same indices of two levels, which are two objects each. The target's ticks pick T2U2's up,
// and the world that holds both rows must save and load again.
void addTwoLevelsRowsSeed(fuzzseeds::Sink& s) {
    const std::string name = "two-levels-rows.kvs";
    const std::string fromPath = "UNDERGROUND/T2U1.3DG";
    const std::string herePath = "UNDERGROUND/T2U2.3DG";
    constexpr uint64_t kRow[] = {8, 9, 10}; // the red key, then the code's two parts
    constexpr uint64_t kStand = 9;
    const fuzzsample::ReadLevel* fromRead = fuzzsample::readLevel(fromPath);
    const fuzzsample::ReadLevel* hereRead = fuzzsample::readLevel(herePath);
    std::unique_ptr<fuzzsample::LoadedWorld> from = fromRead != nullptr ? fuzzsample::loadWorld(*fromRead) : nullptr;
    std::unique_ptr<fuzzsample::LoadedWorld> here = hereRead != nullptr ? fuzzsample::loadWorld(*hereRead) : nullptr;
    if (from == nullptr || here == nullptr) {
        s.fail(name + ": " + fromPath + " or " + herePath + " does not load");
        return;
    }
    const auto classOf = [](const fuzzsample::LoadedWorld& loaded, uint64_t index) {
        const SceneContent& content = loaded.content;
        const uint32_t cls = index < content.objects.size() ? content.objects[index].classIndex : ~0u;
        return cls < content.classes.size() ? lowerCopy(content.classes[cls].name) : std::string();
    };
    for (const uint64_t index : kRow) {
        if (classOf(*from, index).empty() || classOf(*from, index) != classOf(*here, index)) {
            s.fail(name + ": the two levels' rows differ at object " + std::to_string(index));
            return;
        }
    }
    GameWorld& w = from->world;
    try {
        for (const uint64_t index : kRow) {
            const WorldInput on = replay::milestone::placed(from->content.objects[index].position, 0);
            for (int t = 0; t < 12; ++t) {
                w.tick(1.0f / 60.0f, on);
            }
        }
    } catch (const std::exception& failure) {
        s.fail(name + ": " + fromPath + " does not tick: " + failure.what());
        return;
    }
    GameWorld& onto = here->world;
    onto.applyPlayerCarry(w.capturePlayerCarry());
    // Moved as a tick moves it, its cell with it, but without the tick that would pick the row up.
    onto.content->objects[onto.player].position = onto.content->objects[kStand].position;
    onto.updateActorCell(onto.player, true);
    WorldCheckpoint c = onto.captureCheckpoint();
    if (c.heldItems.size() != std::size(kRow)) {
        s.fail(name + ": the player carries " + std::to_string(c.heldItems.size()) + " items of " + fromPath);
        return;
    }
    // The seed shows its fault only once both levels' objects of one class and index are held.
    const std::unique_ptr<fuzzsample::LoadedWorld> played = playedAsTheTargetPlays(herePath, c);
    bool both = false;
    if (played != nullptr) {
        for (const HeldItem& item : played->world.heldItems) {
            both = both || (item.object.index == kStand && sameLevelPath(item.levelPath, herePath));
        }
    }
    if (!both) {
        s.fail(name + ": the target's ticks do not pick up " + herePath + "'s object " + std::to_string(kStand));
        return;
    }
    addSave(s, name, herePath, std::move(c));
}

fuzzseeds::Registration reg("save_restore", [](fuzzseeds::Sink& s) {
    addCarriedBodiesSeeds(s);
    addTwoLevelsRowsSeed(s);
    for (const SampleLevelSpec& sampleLevel : sampleLevelCatalogue()) {
        const std::string path = sampleLevel.mapPath();
        const fuzzsample::ReadLevel* read = fuzzsample::readLevel(path);
        std::unique_ptr<fuzzsample::LoadedWorld> loaded = read != nullptr ? fuzzsample::loadWorld(*read) : nullptr;
        if (loaded == nullptr) {
            s.fail("sample level " + path + " does not load");
            continue;
        }
        SaveData save;
        save.currentLevel = path;
        save.restartCheckpoint = SavedLevel{};
        save.restartCheckpoint->world = loaded->world.captureCheckpoint();
        WorldInput input;
        input.thrust = 1.0f;
        input.fire = true;
        try {
            for (int i = 0; i < 30; ++i) {
                loaded->world.tick(1.0f / 60.0f, input);
            }
        } catch (const std::exception& failure) {
            s.fail(path + " does not tick: " + failure.what());
            continue;
        }
        save.levels[path].world = loaded->world.captureCheckpoint();
        std::vector<uint8_t> plain;
        std::string error;
        if (!encodeSave(save, plain, error)) {
            s.fail(path + " does not save: " + error);
            continue;
        }
        // One level of each world is mutated; the others, a few hundred kilobytes each, are
        // replayed.
        const std::string name = sampleLevel.folder + "-" + sampleLevel.name;
        const bool mutated = sampleLevel.name == "T1U1" || sampleLevel.name == "T1C1" || sampleLevel.name == "T1H2" ||
                             sampleLevel.name == "T2P1";
        if (mutated) {
            s.add(name + "-plain.kvs", plain);
        } else {
            s.addLarge(name + "-plain.kvs", plain);
        }
        if (sampleLevel.name == "T1U1") {
            std::vector<uint8_t> packed = plain;
            packSave(packed, error);
            s.add(name + "-packed.kvs", packed);
            addOutOfRangeSeeds(s, save);
        }
    }
});

} // namespace
