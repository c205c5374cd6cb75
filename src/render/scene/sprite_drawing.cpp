/*
 * Draws one sprite as a textured quad and keeps texture memory within limits. drawSprite uploads a
 * picture on first use, sets blend and tint, emits the quad, records the use through touchTexture
 * and restores the GL state. trimTextureCache later frees the least recently used textures by
 * zeroing their bank slots, which makes drawSprite upload them again.
 */
#include "render/gfx.h"
#include "render/scene/scene_draw.h"

#include <GL/gl.h>

namespace kavel {
namespace {

// Modes 8 and 9 darken: a source value of 0.25 leaves 75% of what is on screen. Modes without a
// branch, 1 included, use ordinary alpha blending.
void setBlend(uint32_t mode) {
    if (mode == 0) {
        glBlendFunc(GL_ONE, GL_ZERO);
    } else if (mode == 6 || mode == 7) {
        glBlendFunc(GL_ONE, GL_ONE);
    } else if (mode == 8 || mode == 9) {
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// The picture's colour plus a constant; its alpha alone.
void beginTint(float red, float green) {
    // A texture red of 0.6 with a constant of 0.3 gives 0.9, and sums above 1 are clamped. The
    // vertex colour is not among the sources, so brightness and command alpha have no effect on a
    // tinted sprite.
    const float constant[4] = {red, green, 0.0f, 0.0f};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
}

} // namespace

// The list runs from newest to oldest, and the index maps a texture name to its list entry.
void touchTexture(SceneTextureCache& cache, uint32_t* slot, uint64_t bytes) {
    if (slot == nullptr || *slot == 0) {
        return;
    }
    const auto found = cache.index.find(*slot);
    if (found == cache.index.end()) {
        cache.lru.push_front({slot, bytes, cache.frame});
        cache.index.emplace(*slot, cache.lru.begin());
        cache.totalBytes += bytes;
        return;
    }
    const auto entry = found->second;
    // The old size is taken out before the new one is added: a total of 100 with an entry going
    // from 30 to 50 becomes 120.
    cache.totalBytes = cache.totalBytes - entry->bytes + bytes;
    entry->bytes = bytes;
    entry->frame = cache.frame;
    // Splicing moves the entry to the front without invalidating the iterator stored in the index.
    cache.lru.splice(cache.lru.begin(), cache.lru, entry);
}

void trimTextureCache(SceneTextureCache& cache, uint64_t maxBytes, uint64_t maxCount, Gfx& gfx) {
    while (!cache.lru.empty()) {
        if (cache.totalBytes <= maxBytes && cache.lru.size() <= maxCount) {
            return;
        }
        TextureCacheEntry& oldest = cache.lru.back();
        // The list is ordered by use, so if the oldest entry belongs to this frame, all do.
        // Trimming then stops even above the limits.
        if (oldest.frame == cache.frame) {
            return;
        }
        // The name is copied because the slot is zeroed before the index entry is erased by that
        // name.
        const uint32_t name = *oldest.slot;
        gfx.destroyTexture(name);
        *oldest.slot = 0;
        cache.totalBytes -= oldest.bytes;
        cache.index.erase(name);
        cache.lru.pop_back();
    }
}

void drawSprite(Gfx& gfx, SceneTextureCache& cache, const SceneDrawCommand& command, const SceneSprite& item,
                float cameraX, float cameraY) {
    SceneBank* bank = command.bank;
    if (bank == nullptr || command.image >= bank->animation.images.size() || command.image >= bank->textures.size()) {
        return;
    }
    const GafImage& picture = bank->animation.images[command.image];
    uint32_t& slot = bank->textures[command.image];
    if (slot == 0) {
        slot = gfx.createImageTexture(picture, true);
    }
    // A picture the renderer refuses draws nothing.
    if (slot == 0) {
        return;
    }
    const uint32_t mode = command.flags & kGafStepBlendMask;
    // Modes 7 and 9 discard pixels with alpha of 0.5 or less, which the blend functions of these
    // modes would otherwise still apply.
    if (mode == 7 || mode == 9) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
    }
    setBlend(mode);
    glColor4f(command.brightness, command.brightness, command.brightness, command.alpha);
    const bool tinted = command.tintRed > 0.0f || command.tintGreen > 0.0f;
    if (tinted) {
        beginTint(command.tintRed, command.tintGreen);
    }
    const bool filtered = mode == 1 || mode == 3 || mode == 5;
    gfx.beginQuads(slot, filtered, &picture);
    float u0 = 0.0f;
    float u1 = 1.0f;
    float v0 = 0.0f;
    float v1 = 1.0f;
    if ((command.flags & kGafStepMirrorX) != 0) {
        std::swap(u0, u1);
    }
    if ((command.flags & kGafStepMirrorY) != 0) {
        std::swap(v0, v1);
    }
    if (command.rotated) {
        // Corners follow the same order as the upright quad below, starting at the u0, v0 corner,
        // so mirroring works for both.
        const std::array<float, 8>& c = command.corners;
        gfx.emitQuad(c[0] - cameraX, c[1] - cameraY, u0, v0, c[2] - cameraX, c[3] - cameraY, u1, v0, c[4] - cameraX,
                     c[5] - cameraY, u1, v1, c[6] - cameraX, c[7] - cameraY, u0, v1);
    } else {
        const float x0 = item.left - cameraX;
        const float y0 = item.top - cameraY;
        const float x1 = item.right - cameraX;
        const float y1 = item.bottom - cameraY;
        gfx.emitQuad(x0, y0, u0, v0, x1, y0, u1, v0, x1, y1, u1, v1, x0, y1, u0, v1);
    }
    gfx.endQuads();
    touchTexture(cache, &slot, gfx.textureBytes(slot));

    // Later drawing expects these defaults; a tint left in place would colour the next sprite.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace kavel
