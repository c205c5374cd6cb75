// fuzz-link: kavel_save kavel_world_tick kavel_checkpoint kavel_sample_world
// A save file restored into the sample level it names: a save that decodes has its current level,
// and then its restart checkpoint, put back into a freshly loaded world of that level, which
// ticks on after each restore that succeeds. A refused restore leaves a message, a world that
// took a checkpoint keeps one actor per content object, and whatever a world took and played on
// loads again: its capture after the ticks is written as the game writes its files, read back,
// restored into a second freshly loaded world of the level, and that world's capture written to the
// same bytes (save_round_trip.h). Mutations keep the container well formed
// (save_mutator.h), so the payload's readers and checks are what is fuzzed. One world serves
// every load (sample_levels.h). The sample world and its levels are made before the first input
// (5 s under the fuzz build), so that no input, nor each fork job's first, pays for them.

#include "fuzz/sample_levels.h"
#include "fuzz/save_mutator.h"
#include "fuzz/save_round_trip.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "persist/save/save_container.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

kavel::fuzzsample::LoadedWorld& loadedWorld() {
    static kavel::fuzzsample::LoadedWorld* const loaded = new kavel::fuzzsample::LoadedWorld();
    return *loaded;
}

// The world a played save is restored into: loaded afresh for an input's first, and taking its
// second (of the restart checkpoint's world) over the first, so that an input pays for one more load.
kavel::fuzzsample::LoadedWorld& freshWorld() {
    static kavel::fuzzsample::LoadedWorld* const loaded = new kavel::fuzzsample::LoadedWorld();
    return *loaded;
}
bool freshLoaded = false;

// Restores the checkpoint into a freshly loaded world of the level and ticks it a few steps.
void restoreAndTick(const kavel::fuzzsample::ReadLevel& read, const kavel::WorldCheckpoint& checkpoint) {
    kavel::fuzzsample::LoadedWorld& loaded = loadedWorld();
    if (!kavel::fuzzsample::loadWorldInto(loaded, read)) {
        return;
    }
    kavel::GameWorld& world = loaded.world;
    std::string error;
    if (!world.restoreCheckpoint(checkpoint, error)) {
        if (error.empty()) {
            __builtin_trap();
        }
        return;
    }
    kavel::WorldInput input;
    input.thrust = 1.0f;
    input.fire = true;
    for (int i = 0; i < 6; ++i) {
        try {
            world.tick(1.0f / 60.0f, input);
        } catch (const std::exception&) {
            return; // the application ends the run at the tick boundary
        }
        if (world.actors.size() != loaded.content.objects.size()) {
            __builtin_trap();
        }
    }
    const kavel::SaveData played = kavel::fuzzsave::saveOf(read.content.levelPath, world.captureCheckpoint());
    kavel::SaveData back;
    const std::vector<uint8_t> plain = kavel::fuzzsave::writeAndReadBack(played, back, error);
    if (plain.empty()) {
        kavel::fuzzsave::refused("writing the played world", error);
    }
    kavel::fuzzsample::LoadedWorld& fresh = freshWorld();
    const bool tookAnother = freshLoaded;
    if (!freshLoaded && !kavel::fuzzsample::loadWorldInto(fresh, read)) {
        kavel::fuzzsave::refused("loading the level again", "its load failed");
    }
    freshLoaded = true;
    kavel::fuzzsave::restoreAndCompare(fresh.world, back, plain, tookAnother);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A first load also makes the room the world keeps for every later one.
    bool loadedOnce = false;
    for (const auto& [path, bytes] : kavel::fuzzsample::levelFiles()) {
        const kavel::fuzzsample::ReadLevel* read = path.ends_with(".3DG") ? kavel::fuzzsample::readLevel(path) : nullptr;
        if (read != nullptr && !loadedOnce) {
            loadedOnce = kavel::fuzzsample::loadWorldInto(loadedWorld(), *read) &&
                         kavel::fuzzsample::loadWorldInto(freshWorld(), *read);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::SaveData save;
    std::string error;
    if (!kavel::decodeSave(data, size, save, error)) {
        return 0;
    }
    const kavel::fuzzsample::ReadLevel* read = kavel::fuzzsample::readLevel(save.currentLevel);
    if (read == nullptr) {
        return 0;
    }
    freshLoaded = false;
    restoreAndTick(*read, save.levels.at(save.currentLevel).world);
    if (save.restartCheckpoint) {
        restoreAndTick(*read, save.restartCheckpoint->world);
    }
    return 0;
}
