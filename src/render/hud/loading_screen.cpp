/*
 * Decodes a five-sequence GAF once and renders whole loading frames from it: one of four full
 * pictures, with the fifth sequence, the bar, cut to the current progress on top. A successful
 * load has to come first, since draw returns without presenting anything while there are no
 * sequences. Textures are made on first use by pictureTexture, which also records whether the
 * picture is opaque; skipping the clear and turning blending off both rest on that record. After
 * clear the object is unloaded again and can be loaded anew.
 */
#include "render/hud/loading_screen.h"

#include "render/canvas.h"
#include "render/gfx.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kavel {

namespace {

constexpr size_t kLoadingPictures = 4;

} // namespace

bool LoadingScreen::load(const HudResourceReader& reader, std::string& error) {
    // A filled image list marks the record as loaded, so a repeated call cannot drop texture names
    // already held.
    if (!animation.images.empty()) {
        return true;
    }
    std::vector<uint8_t> bytes;
    // Decoding goes into a local that is moved into the member only after each check has passed.
    GafAnimation decoded;
    if (!reader || !reader(kLoadingScreenPath, bytes) ||
        !decodeGaf(bytes, decoded, kGafModeFirstStepOfEachSequence) ||
        decoded.sequences.size() != kLoadingScreenSequences) {
        error = std::string("missing or invalid loading resource: ") + kLoadingScreenPath;
        return false;
    }
    // Drawing looks at the front step alone, so that is the step checked: with 5 images, index 4
    // passes and 5 is refused.
    for (const GafSequence& sequence : decoded.sequences) {
        if (sequence.steps.empty() || sequence.steps.front().image >= decoded.images.size()) {
            error = "invalid loading resource sequence";
            return false;
        }
    }
    animation = std::move(decoded);
    // Both lists are indexed by image, not by sequence, so sequences naming the same image share
    // one texture.
    textures.assign(animation.images.size(), 0);
    opaque.assign(animation.images.size(), 0);
    return true;
}

void LoadingScreen::advanceSpinner(bool step) {
    // The first call only sets the flag and leaves picture 0 in place; later calls with step set
    // go 1, 2, 3, 0.
    const bool wasShown = std::exchange(shown, true);
    if (wasShown && step) {
        phase = (phase + 1) % kLoadingPictures;
    }
}

void LoadingScreen::draw(Gfx& gfx, float progress) {
    if (animation.sequences.empty()) {
        return;
    }
    // std::clamp would hand a NaN back unchanged, so it is replaced here; an infinity also counts
    // as no progress.
    if (!std::isfinite(progress)) {
        progress = 0.0f;
    }
    gfx.begin2D(static_cast<int32_t>(kCanvasBaseWidth), static_cast<int32_t>(kCanvasBaseHeight));
    const CanvasSize canvas = canvasSize(gfx.windowWidth, gfx.windowHeight);
    // An opaque picture centred over the whole canvas writes every pixel: black under it would
    // never show, and clearing costs a pass over the frame on every present.
    if (!coversCanvas(gfx, phase, canvas)) {
        gfx.clear(0.0f, 0.0f, 0.0f);
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    // Shifts by half the extra size, which centres the base canvas in the real one.
    glTranslatef((canvas.width - kCanvasBaseWidth) / 2.0f, (canvas.height - kCanvasBaseHeight) / 2.0f, 0.0f);
    drawSequence(gfx, phase, 1.0f);
    drawSequence(gfx, kLoadingScreenBar, std::clamp(progress, 0.0f, 1.0f));
    glPopMatrix();
    gfx.present();
}

const GafImage* LoadingScreen::firstPicture(size_t sequence) const {
    if (sequence >= animation.sequences.size() || animation.sequences[sequence].steps.empty()) {
        return nullptr;
    }
    const uint32_t index = animation.sequences[sequence].steps.front().image;
    return index < animation.images.size() ? &animation.images[index] : nullptr;
}

uint32_t LoadingScreen::pictureTexture(Gfx& gfx, size_t sequence) {
    const GafImage* image = firstPicture(sequence);
    if (image == nullptr) {
        return 0;
    }
    const size_t index = animation.sequences[sequence].steps.front().image;
    if (textures.size() < animation.images.size()) {
        textures.resize(animation.images.size(), 0);
    }
    if (opaque.size() < animation.images.size()) {
        opaque.resize(animation.images.size(), 0);
    }
    uint32_t& texture = textures[index];
    // A failed creation leaves 0 in the slot, so the next call tries again.
    if (texture == 0) {
        texture = gfx.createImageTexture(*image, false);
        if (texture != 0) {
            // One pixel of the transparent colour is enough to clear the flag. The scan reads the
            // whole picture, hence it runs once, with the creation.
            opaque[index] = std::find(image->pixels.begin(), image->pixels.end(), image->transparentColor) ==
                                    image->pixels.end()
                                ? 1
                                : 0;
        }
    }
    return texture;
}

// pictureTexture has to run before the flag is read, because it sets the flag; its non-zero result
// also proves that firstPicture is not null.
bool LoadingScreen::coversCanvas(Gfx& gfx, size_t sequence, const CanvasSize& canvas) {
    // Only the full pictures are centred; the bar sits where its file puts it.
    if (sequence >= kLoadingPictures || pictureTexture(gfx, sequence) == 0) {
        return false;
    }
    const GafImage& image = *firstPicture(sequence);
    return opaque[animation.sequences[sequence].steps.front().image] != 0 &&
           static_cast<float>(image.width) >= canvas.width && static_cast<float>(image.height) >= canvas.height;
}

void LoadingScreen::drawSequence(Gfx& gfx, size_t sequence, float widthFraction) {
    const GafImage* picture = firstPicture(sequence);
    if (picture == nullptr) {
        return;
    }
    const GafSubframe& step = animation.sequences[sequence].steps.front();
    const GafImage& image = *picture;
    const auto pw = static_cast<float>(image.width);
    const auto ph = static_cast<float>(image.height);
    // The bar is cut, not squeezed: 200 units at 0.333 give 66.6, floored to 66, and u becomes
    // 0.33. A picture of width 0 leaves here too, before the division by pw.
    const float w = std::floor(pw * widthFraction);
    if (!(w > 0.0f) || !(ph > 0.0f)) {
        return;
    }
    const uint32_t texture = pictureTexture(gfx, sequence);
    if (texture == 0) {
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (sequence < kLoadingPictures) {
        // Centred on the full width, so that the bar grows from its left edge.
        x = (kCanvasBaseWidth - pw) / 2.0f;
        y = (kCanvasBaseHeight - ph) / 2.0f;
    } else {
        x = static_cast<float>(step.x) + static_cast<float>(image.xOffset);
        y = static_cast<float>(step.y) + static_cast<float>(image.yOffset);
    }
    const float u = w / pw;
    // Opaque white over an opaque picture blends to the picture itself; unblended, the rasteriser
    // writes it without reading the frame back.
    const bool unblended = opaque[step.image] != 0;
    if (unblended) {
        glDisable(GL_BLEND);
    }
    gfx.beginQuads(texture, false, &image);
    gfx.emitQuad(x, y, 0.0f, 0.0f, x + w, y, u, 0.0f, x + w, y + ph, u, 1.0f, x, y + ph, 0.0f, 1.0f);
    gfx.endQuads();
    if (unblended) {
        // Blending is switched back on rather than restored to an earlier state, so callers must
        // have it on.
        glEnable(GL_BLEND);
    }
}

void LoadingScreen::clear(Gfx& gfx) {
    for (const uint32_t name : textures) {
        if (name != 0) {
            gfx.destroyTexture(name);
        }
    }
    textures.clear();
    opaque.clear();
    // load tests this list, so emptying it is what makes the next load read the file.
    animation.images.clear();
    animation.sequences.clear();
    shown = false;
    phase = 0;
}

} // namespace kavel
