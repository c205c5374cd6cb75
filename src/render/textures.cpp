/*
 * Creates and deletes GL textures and builds smoothly filtered copies of them on demand, while the
 * originals keep nearest filtering. The textures map holds size, byte count and copy for tracked
 * names, and a copy is deleted along with its original. boundTexture mirrors the GL binding, so a
 * bind or a delete here has to update it too. A copy is built at the first request in filter mode
 * 1 or 2 and gains mip levels when mode 2 first needs them.
 */
#include "content/gaf.h"
#include "render/gfx.h"
#include "render/gl_state.h"
#include "render/texture_filtering.h"

#include <GL/gl.h>

namespace kavel {

namespace {

uint64_t texelBytes(uint64_t width, uint64_t height)
{
    return 4 * width * height;
}

} // namespace

// Returns 0 when a side is out of range or GL gives no name. On success the new texture stays
// bound.
uint32_t Gfx::createTexture(const uint8_t* rgba, int32_t width, int32_t height, bool track)
{
    const GLint limit = maxTextureSize();
    if (width < 1 || height < 1 || width > limit || height > limit)
        return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    boundTexture = name;
    // GL's default minifying filter expects mip levels; with only level 0 uploaded the texture
    // would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // An untracked texture has no entry, so textureBytes gives 0 for it and filteredTexture hands
    // its own name back.
    if (track) {
        TextureInfo& entry = textures[name];
        entry = TextureInfo{};
        entry.width = width;
        entry.height = height;
        entry.bytes = texelBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    }
    return name;
}

uint32_t Gfx::createImageTexture(const GafImage& image, bool track)
{
    // Multiplied in 64 bits, so huge sides cannot wrap round to a value that happens to match the
    // pixel count.
    const uint64_t pixels = static_cast<uint64_t>(image.width) * image.height;
    if (image.width < 1 || image.height < 1 || image.pixels.size() != pixels)
        return 0;
    if (image.width > static_cast<uint32_t>(maxTextureSize()) || image.height > static_cast<uint32_t>(maxTextureSize()))
        return 0;
    const auto width = static_cast<int32_t>(image.width);
    const auto height = static_cast<int32_t>(image.height);
    // Small pictures share the scratchRgba member, which the next conversion overwrites; larger
    // ones use a local buffer that is freed on return, so the member does not grow to their size.
    if (pixels <= kScratchRgbaMaxPixels) {
        if (!convertGafImageToRgba(image, scratchRgba))
            return 0;
        return createTexture(scratchRgba.data(), width, height, track);
    }
    std::vector<uint8_t> large;
    if (!convertGafImageToRgba(image, large))
        return 0;
    return createTexture(large.data(), width, height, track);
}

void Gfx::destroyTexture(uint32_t name)
{
    // The current batch still draws with this name, so it goes out while the texture exists.
    if (name != 0 && name == batchTexture)
        flushQuads();
    const auto it = textures.find(name);
    if (it != textures.end()) {
        const GLuint copy = it->second.filteredCopy;
        if (copy != 0) {
            glDeleteTextures(1, &copy);
            // GL falls back to texture 0 when the bound texture is deleted, and the mirror must
            // follow or a later bind could be wrongly skipped.
            if (boundTexture == copy)
                boundTexture = 0;
        }
        textures.erase(it);
    }
    if (name != 0) {
        const GLuint doomed = name;
        glDeleteTextures(1, &doomed);
    }
    if (boundTexture == name)
        boundTexture = 0;
}

// The count includes the filtered copy and its mip levels once they are uploaded; an unknown name
// gives 0.
uint64_t Gfx::textureBytes(uint32_t name) const
{
    const auto it = textures.find(name);
    return it == textures.end() ? 0 : it->second.bytes;
}

// Gives the name to bind for the current filter mode: the original for an untracked name or a mode
// other than 1 and 2, else its copy. May change the GL binding.
uint32_t Gfx::filteredTexture(uint32_t name, const GafImage* source)
{
    const auto it = textures.find(name);
    if (it == textures.end() || (filterMode != 1 && filterMode != 2))
        return name;
    TextureInfo& entry = it->second;
    const bool trilinear = filterMode == 2;

    // A copy made in mode 1 is extended, not rebuilt, when mode 2 asks for it. Going back to mode
    // 1 keeps the levels and changes only the minifying filter.
    if (entry.filteredCopy == 0 || (trilinear && !entry.mipmapped)) {
        RgbaImage image;
        image.width = static_cast<uint32_t>(entry.width);
        image.height = static_cast<uint32_t>(entry.height);
        // The source picture is used only if its sides match the entry; otherwise the texels are
        // read back from the original texture.
        const bool sourceFits = source != nullptr && source->width == image.width && source->height == image.height &&
                                source->pixels.size() == static_cast<size_t>(image.width) * image.height;
        if (!sourceFits || !convertGafImageToRgba(*source, image.pixels)) {
            glBindTexture(GL_TEXTURE_2D, name);
            boundTexture = name;
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            image.pixels.assign(texelBytes(image.width, image.height), 0);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        }
        const bool uploadBase = entry.filteredCopy == 0;
        if (uploadBase) {
            GLuint copy = 0;
            glGenTextures(1, &copy);
            entry.filteredCopy = copy;
        }
        glBindTexture(GL_TEXTURE_2D, entry.filteredCopy);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        uploadTextureLevels(image, trilinear, uploadBase, entry);
        entry.mipmapped = trilinear;
        boundTexture = entry.filteredCopy;
    }

    if (filterMode != entry.copyFilterMode) {
        glBindTexture(GL_TEXTURE_2D, entry.filteredCopy);
        boundTexture = entry.filteredCopy;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        entry.copyFilterMode = filterMode;
    }
    return entry.filteredCopy;
}

// The copy must already be bound. The picture is padded in place, so the caller's texels change,
// and each uploaded level adds to entry.bytes.
void Gfx::uploadTextureLevels(RgbaImage& image, bool mipLevels, bool uploadBase, TextureInfo& entry)
{
    padTransparentTexels(image);
    if (uploadBase) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        entry.bytes += texelBytes(image.width, image.height);
    }
    if (!mipLevels)
        return;
    RgbaImage level;
    const RgbaImage* current = &image;
    // A 5x3 base gives level 1 of 2x1 and level 2 of 1x1, adding 8 and 4 bytes. From the second
    // round current points at level itself; that works because the halving finishes its result
    // before the assignment replaces the input.
    for (GLint index = 1; current->width > 1 || current->height > 1; ++index) {
        level = downsampleHalf(*current);
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA, static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height),
                     0, GL_RGBA, GL_UNSIGNED_BYTE, level.pixels.data());
        entry.bytes += texelBytes(level.width, level.height);
        current = &level;
    }
}

} // namespace kavel
