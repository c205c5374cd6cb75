/*
 * Tears down the scene's GPU textures and, in clear, the rest of its state, so that a scene can be
 * built again from nothing.
 */
#include "render/gfx.h"
#include "render/scene/scene_renderer.h"

namespace kavel {

// The cache is emptied first because its entries point at the slots zeroed below. A zero slot
// means no texture, so drawSprite uploads the picture again when it is next needed.
void SceneRenderer::releaseTextures(Gfx& gfx) {
    textureCache.lru.clear();
    textureCache.index.clear();
    textureCache.totalBytes = 0;
    textureCache.frame = 0;
    for (auto& [key, bank] : banks) {
        for (uint32_t& name : bank.textures) {
            if (name != 0) {
                gfx.destroyTexture(name);
                name = 0;
            }
        }
    }
}

void SceneRenderer::clear(Gfx& gfx) {
    // This must precede the clearing of banks, which hold the only texture names left to destroy.
    releaseTextures(gfx);
    objectDisplay.clear();
    bankPlan.clear();
    playerTurn = PlayerHeadingState{};
    playerActor.reset();
    advanceBound = false;
    boundActors = nullptr;
    actorEnemyChannels.clear();
    actorChannels.clear();
    actorAttachedChannel.clear();
    dirtyChannels.clear();
    viewStored = false;
    cueCount = 0;
    soundCues.clear();
    terrainChannels.clear();
    terrainChannelIndex.clear();
    terrainColumns = 0;
    terrainRows = 0;
    terrainClock = 0.0;
    channels.clear();
    channelBindings.clear();
    channelOrder.clear();
    channelOrderDirty = true;
    attachedChannels.clear();
    refreshAttached = false;
    resourceReader = nullptr;
    orbitEffects.clear();
    worldClock = 0.0;
    actorCount = 0;
    bankByAnimation.clear();
    // Channels point into banks: they go last.
    banks.clear();
}

} // namespace kavel
