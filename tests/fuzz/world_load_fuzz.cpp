// fuzz-link: kavel_world_tick kavel_checkpoint kavel_writers
// The whole load of a level from hostile content: the input is the shared THING class file, then,
// after a 0x1E byte, the path file, then after another 0x1E the object file (the layout of the
// content target). The content that loads goes through GameWorld::load on a small fixed map, with
// body banks written in memory: a bank of 30 sequences, one of a single sequence and one that does
// not decode, chosen by the length of the asked path. A world that loads then runs a few ticks, once
// with the enemy AI off and once, loaded afresh, with it on. After its ticks the world is captured,
// one field of the checkpoint chosen by the input's last bytes is overwritten with the bytes after
// them, and the checkpoint is restored into a fresh world of the same content, which ticks on when
// the restore succeeds.
// sample-world: .3dc .3do .3dp

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "content_input.h"
#include "content/level.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "world/content_readings/classification.h"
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

// One edit of a checkpoint: a field, overwritten with the value's bits.
struct CheckpointEdit {
    uint8_t field = 0;
    uint64_t value = 0;
};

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

void applyEdit(kavel::WorldCheckpoint& c, const CheckpointEdit& edit) {
    const uint64_t v = edit.value;
    kavel::ActorState* actor = c.actors.empty() ? nullptr : &c.actors[(v >> 40) % c.actors.size()];
    kavel::Projectile* shot = c.projectiles.empty() ? nullptr : &c.projectiles[(v >> 40) % c.projectiles.size()];
    switch (edit.field % 32) {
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
    default: if (v < c.objects.size()) c.objects[v].owner = static_cast<uint32_t>(v >> 32); break;
    }
}

// Loads the input's content into a fresh world; null when it does not load.
std::unique_ptr<kavel::GameWorld> loadWorld(const kavel::ContentFileReader& reader, kavel::SceneContent& content,
                                            const kavel::Level& level) {
    std::string error;
    if (!kavel::loadSceneContent(reader, "F/L.3DG", content, error)) {
        return nullptr;
    }
    auto world = std::make_unique<kavel::GameWorld>();
    world->resourceReader = [](const std::string& path, std::vector<uint8_t>& out) {
        out = banks()[path.size() % banks().size()];
        return true;
    };
    if (!world->load(content, level, error, 1)) {
        return nullptr;
    }
    return world;
}

// A capture of the ticked world, edited, restored into a fresh world of the same content; a world
// that takes it ticks on.
void restoreEdited(const kavel::ContentFileReader& reader, const kavel::GameWorld& ticked, const kavel::Level& level,
                   const CheckpointEdit& edit) {
    kavel::WorldCheckpoint c = ticked.captureCheckpoint();
    applyEdit(c, edit);
    kavel::SceneContent content;
    std::unique_ptr<kavel::GameWorld> world = loadWorld(reader, content, level);
    if (world == nullptr) {
        return;
    }
    std::string error;
    if (!world->restoreCheckpoint(c, error)) {
        if (error.empty() || (world->content == nullptr && error != "invalid native actor pool" &&
                              error != "invalid reconstructed native actor pool")) {
            __builtin_trap();
        }
        return;
    }
    for (int i = 0; i < 4; ++i) {
        try {
            world->tick(1.0f / 60.0f, kavel::WorldInput{});
        } catch (const std::exception&) {
            return;
        }
    }
    if (world->actors.size() != content.objects.size()) {
        __builtin_trap();
    }
}

// Loads the input's content into a fresh world and ticks it a few steps with the AI on or off.
void loadAndTick(const kavel::ContentFileReader& reader, bool enemyAI, const CheckpointEdit& edit) {
    kavel::SceneContent content;
    kavel::Level level;
    level.width = 12;
    level.height = 24;
    std::unique_ptr<kavel::GameWorld> world = loadWorld(reader, content, level);
    if (world == nullptr) {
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
    restoreEdited(reader, *world, level, edit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzcontent::Files files = kavel::fuzzcontent::filesFromInput(data, size);
    const kavel::ContentFileReader reader = kavel::fuzzcontent::readerOver(files);
    // The last nine bytes choose the checkpoint's edit; the content's readers see them too.
    CheckpointEdit edit;
    if (size >= 9) {
        edit.field = data[size - 9];
        std::memcpy(&edit.value, data + size - 8, sizeof edit.value);
    }
    loadAndTick(reader, false, edit);
    loadAndTick(reader, true, edit);
    return 0;
}
