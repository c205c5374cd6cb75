// The inventory's own animations of the player's carried items and the helper that draws one step
// of a sequence.

#include "render/hud/hud_renderer.h"
#include "world/game_world.h"

#include <utility>

namespace kavel {

// Joins level, object index, body path and sequence, for example "a:4:b:2". A change of body or
// sequence gives a new key, so the item gets a fresh animation and the old entry is swept away.
std::string heldItemKey(const CarriedItem& item) {
    return item.levelPath + ":" + std::to_string(item.object.index) + ":" + item.object.body.path + ":" +
           std::to_string(item.object.body.sequence);
}

void HudRenderer::syncHeldItemAnimations(const GameWorld& world, const HeldItemCursorSource& restoreCursor) {
    // Each synchronisation has its own number. Entries stamped with it are still carried, and the
    // sweep at the end removes the rest.
    const uint64_t generation = ++heldItemGeneration;
    for (const HeldClassEntry& entry : world.playerActor().heldClasses) {
        if (!entry.source) {
            continue;
        }
        const CarriedItem& item = *entry.source;
        std::string key = heldItemKey(item);
        // An animation already running is only stamped; its cursor is left alone so that it does
        // not jump back to the start.
        if (const auto found = heldItemAnimations.find(key); found != heldItemAnimations.end()) {
            found->second.generation = generation;
            continue;
        }
        const GafSequenceRef& body = item.object.body;
        // Sequence numbers count from 1, so 0 or less names none. An item that stops here gets no
        // entry and is looked at again next time.
        if (!resourceReader || body.path.empty() || body.sequence < 1) {
            continue;
        }
        auto bank = heldItemBanks.find(body.path);
        if (bank == heldItemBanks.end()) {
            // A bank that fails leaves no trace: it is read again at the next synchronisation.
            std::vector<uint8_t> bytes;
            HudBank loaded;
            if (!resourceReader(body.path, bytes) || !decodeGaf(bytes, loaded.animation, kGafModeAll)) {
                continue;
            }
            // No texture is made yet: 0 marks a picture that drawBankImage has still to upload if
            // it finds no place in the atlas.
            loaded.textures.assign(loaded.animation.images.size(), 0);
            // Banks are kept by path and shared by the items that use them. The sweep below drops
            // animations only, so a bank stays loaded after its last item is gone.
            bank = heldItemBanks.emplace(body.path, std::move(loaded)).first;
        }
        const std::vector<GafSequence>& sequences = bank->second.animation.sequences;
        // With 3 sequences, numbers 1 to 3 pass and become indices 0 to 2.
        if (sequences.size() < static_cast<size_t>(body.sequence)) {
            continue;
        }
        const GafSequence& sequence = sequences[static_cast<size_t>(body.sequence) - 1];
        HeldItemAnimation animation;
        animation.bankPath = body.path;
        animation.sequence = body.sequence;
        animation.generation = generation;
        // Starts at the beginning of the sequence; the restored state below replaces this where
        // there is one.
        startAnimationCursor(animation.cursor, sequence, {});
        if (restoreCursor) {
            // In step with the item's actor where the scene still shows it.
            if (const std::optional<AnimationCursorState> shown = restoreCursor(item.object.index)) {
                restoreAnimationCursor(animation.cursor, sequence, *shown);
            }
        }
        // The key is moved from here, so this has to stay its last use.
        heldItemAnimations.emplace(std::move(key), std::move(animation));
    }
    std::erase_if(heldItemAnimations, [generation](const auto& entry) { return entry.second.generation != generation; });
}

// Draws one step of a sequence numbered from 1. A null step stands for the first one, and a
// number, step list or picture index that leads nowhere draws nothing.
void HudRenderer::drawSequenceStep(Gfx& gfx, HudBank& bank, int32_t sequenceNumber, float x, float y,
                                   float widthFraction, const GafSubframe* step) {
    const std::vector<GafSequence>& sequences = bank.animation.sequences;
    if (sequenceNumber < 1 || static_cast<size_t>(sequenceNumber) > sequences.size()) {
        return;
    }
    const GafSequence& sequence = sequences[static_cast<size_t>(sequenceNumber) - 1];
    if (sequence.steps.empty()) {
        return;
    }
    const GafSubframe& shown = step != nullptr ? *step : sequence.steps.front();
    if (shown.image >= bank.animation.images.size()) {
        return;
    }
    const GafImage& image = bank.animation.images[shown.image];
    // The step's offset and the picture's own offset add up: x 100 with offsets -4 and 2 draws at
    // 98. widthFraction cuts the picture but does not scale these offsets.
    drawBankImage(gfx, bank, shown.image, x + static_cast<float>(shown.x) + static_cast<float>(image.xOffset),
                  y + static_cast<float>(shown.y) + static_cast<float>(image.yOffset), widthFraction);
}

} // namespace kavel
