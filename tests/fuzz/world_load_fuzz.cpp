// fuzz-link: kavel_world_tick kavel_writers
// The whole load of a level from hostile content: the input is the shared THING class file, then,
// after a 0x1E byte, the path file, then after another 0x1E the object file (the layout of the
// content target). The content that loads goes through GameWorld::load on a small fixed map, with
// body banks written in memory: a bank of 30 sequences, one of a single sequence and one that does
// not decode, chosen by the length of the asked path. A world that loads then runs a few ticks, once
// with the enemy AI off and once, loaded afresh, with it on.
// sample-world: .3dc .3do .3dp

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "content_input.h"
#include "content/level.h"
#include "world/classification.h"
#include "world/game_world.h"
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

const std::vector<std::vector<uint8_t>>& banks() {
    static const std::vector<std::vector<uint8_t>> all = {bankOf(30), bankOf(1), {0x47, 0x41, 0x46, 0}};
    return all;
}

} // namespace

namespace {

// Loads the input's content into a fresh world and ticks it a few steps with the AI on or off.
void loadAndTick(const kavel::ContentFileReader& reader, bool enemyAI) {
    kavel::SceneContent content;
    std::string error;
    if (!kavel::loadSceneContent(reader, "F/L.3DG", content, error)) {
        return;
    }

    kavel::Level level;
    level.width = 12;
    level.height = 24;
    auto world = std::make_unique<kavel::GameWorld>();
    world->resourceReader = [](const std::string& path, std::vector<uint8_t>& out) {
        out = banks()[path.size() % banks().size()];
        return true;
    };
    if (!world->load(content, level, error, 1)) {
        return;
    }
    // What a loaded world must hold.
    if (world->actors.size() != content.objects.size() || world->player >= world->actors.size() ||
        world->diagnostics.size() > kavel::GameWorld::kDiagnosticsLimit) {
        __builtin_trap();
    }
    world->setEnemyAIEnabled(enemyAI);
    kavel::WorldInput input;
    input.thrust = 1.0f;
    input.fire = true;
    input.aimPresent = true;
    input.aimX = 1.0f;
    for (int i = 0; i < 8; ++i) {
        try {
            world->tick(1.0f / 60.0f, input);
        } catch (const std::exception&) {
            // The application catches at the tick boundary: a bad bank or player index ends the run.
            return;
        }
    }
    if (world->actors.size() != content.objects.size() || world->diagnostics.size() > kavel::GameWorld::kDiagnosticsLimit) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzcontent::Files files = kavel::fuzzcontent::filesFromInput(data, size);
    const kavel::ContentFileReader reader = kavel::fuzzcontent::readerOver(files);
    loadAndTick(reader, false);
    loadAndTick(reader, true);
    return 0;
}
