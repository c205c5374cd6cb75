// Saves of sample levels played a little: the current level after some ticks and its restart
// checkpoint at load, in the plain form (the one the mutator edits directly) and packed.

#include "fuzz/sample_levels.h"
#include "fuzz/seeds.h"
#include "persist/save/save_container.h"
#include "sample_world/levels_catalogue.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kavel;

fuzzseeds::Registration reg("save_restore", [](fuzzseeds::Sink& s) {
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
        const bool mutated = sampleLevel.name == "T1U1" || sampleLevel.name == "T1C1" ||
                             sampleLevel.name == "T1H2" || sampleLevel.name == "T2P1";
        if (mutated) {
            s.add(name + "-plain.kvs", plain);
        } else {
            s.addLarge(name + "-plain.kvs", plain);
        }
        if (sampleLevel.name == "T1U1") {
            std::vector<uint8_t> packed = plain;
            packSave(packed, error);
            s.add(name + "-packed.kvs", packed);
        }
    }
});

} // namespace
