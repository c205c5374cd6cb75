/*
 * Sets up the OpenGL context and draws textured 2D quads in logical canvas coordinates, either at
 * once or gathered into batches. Inside a batch, addQuad queues corners in batchVertices until the
 * texture changes, the outermost batch closes, or another call here needs the queue drawn first.
 * boundTexture mirrors the GL binding and quadColour the current colour, so code that changes
 * either in GL must keep the copies in step. A frame runs from begin2D through the quads to
 * present. init must succeed before any drawing, and shutdown releases GL objects while the
 * context still exists.
 */
#include "render/gfx.h"

#include <SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace kavel {

namespace {

const char* glText(GLenum name, const char* fallback)
{
    // glGetString returns null when it fails, for example without a current context, so the
    // fallback keeps a null pointer out of printf.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr && text[0] != '\0' ? text : fallback;
}

bool headlessVideoDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

bool Gfx::init(SDL_Window* target)
{
    window = target;
    // SDL applies these attributes when a context is created, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    glContext = SDL_GL_CreateContext(window);
    if (glContext == nullptr) {
        std::fprintf(stderr, "SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        return false;
    }

    std::string error;
    // Missing VSync does not fail init: the interval goes to 0 and vsyncActive tells that frames
    // need pacing in software.
    if (!setVSync(true, error)) {
        SDL_GL_SetSwapInterval(0);
        vsyncActive = false;
    }
    std::printf("frame pacing: %s\n", vsyncActive ? "VSync" : "software deadline pacing (VSync unavailable)");

    SDL_GetWindowSize(window, &windowWidth, &windowHeight);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    // Modulate multiplies the texture by the current colour, which is how quadColour tints a quad
    // and fades it through its alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    std::printf("OpenGL %s\n", glText(GL_VERSION, "(unknown)"));
    std::printf("OpenGL renderer: %s (%s)\n", glText(GL_RENDERER, "unknown"), glText(GL_VENDOR, "unknown"));
    return true;
}

// A headless driver is asked for interval 0 even when enable is true, so the call can succeed with
// vsyncActive false. The flag is read back from SDL on success and failure alike, so it follows
// the interval in force and not the request.
bool Gfx::setVSync(bool enable, std::string& error)
{
    const bool headless = headlessVideoDriver();
    const int wanted = enable && !headless ? 1 : 0;
    if (SDL_GL_GetSwapInterval() != wanted && SDL_GL_SetSwapInterval(wanted) != 0) {
        error = std::string("VSync: ") + SDL_GetError();
        vsyncActive = !headless && SDL_GL_GetSwapInterval() != 0;
        return false;
    }
    vsyncActive = !headless && SDL_GL_GetSwapInterval() != 0;
    error.clear();
    return true;
}

void Gfx::begin2D(int32_t, int32_t)
{
    // The canvas always starts from 640x480; the arguments name that base size.
    flushQuads();
    // Without a window the sizes already stored stay in use. Window units and drawable pixels are
    // kept apart because they differ on high-DPI displays: the viewport takes pixels, the canvas
    // takes the window's shape.
    if (window != nullptr) {
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    }
    glViewport(0, 0, drawableWidth, drawableHeight);
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the canvas height and top is 0, so y runs downward from the upper left corner.
    glOrtho(0.0, canvas.width, canvas.height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Gfx::clear(float r, float g, float b)
{
    flushQuads();
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Leaves glBegin open, so the caller must finish with endQuads and may not bind textures or change
// other GL state in between. Queued quads are drawn first to keep the drawing order.
void Gfx::beginQuads(uint32_t texture, bool filtered, const GafImage* source)
{
    flushQuads();
    uint32_t name = texture;
    if (filtered && (filterMode == 1 || filterMode == 2))
        name = filteredTexture(texture, source);
    if (name != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, name);
        boundTexture = name;
    }
    glBegin(GL_QUADS);
}

void Gfx::emitQuad(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1, float x2, float y2,
                   float u2, float v2, float x3, float y3, float u3, float v3)
{
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u2, v2);
    glVertex2f(x2, y2);
    glTexCoord2f(u3, v3);
    glVertex2f(x3, y3);
}

void Gfx::endQuads()
{
    glEnd();
}

void Gfx::openQuadBatch()
{
    // Only the outermost open reads the colour; nested opens just raise the depth. Clamping keeps
    // the conversion within a byte, and adding 0.5 rounds: 0.5 becomes 128.
    if (batchDepth++ == 0) {
        // Callers set the colour with GL before the batch opens; batched corners carry it on.
        GLfloat current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glGetFloatv(GL_CURRENT_COLOR, current);
        for (size_t i = 0; i < 4; ++i) {
            const float c = current[i] < 0.0f ? 0.0f : current[i] > 1.0f ? 1.0f : current[i];
            quadColour[i] = static_cast<uint8_t>(c * 255.0f + 0.5f);
        }
    }
}

void Gfx::closeQuadBatch()
{
    // An inner close only lowers the depth, and a close without an open is ignored.
    if (batchDepth > 0 && --batchDepth == 0)
        flushQuads();
}

void Gfx::flushQuads()
{
    // An empty queue costs no GL call, so callers can flush freely before any state change.
    if (batchVertices.empty())
        return;
    if (batchTexture != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        boundTexture = batchTexture;
    }
    const auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
    const QuadVertex* first = batchVertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The pointers refer to the vector's own memory, which must not be resized or cleared until
    // glDrawArrays has returned.
    glVertexPointer(2, GL_FLOAT, stride, &first->x);
    glTexCoordPointer(2, GL_FLOAT, stride, &first->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, first->rgba.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(batchVertices.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // GL leaves the current colour undefined after drawing from a colour array.
    glColor4ub(quadColour[0], quadColour[1], quadColour[2], quadColour[3]);
    batchVertices.clear();
    ++quadDraws;
}

// No flush is needed here: each queued corner carries its own colour, so one batch can mix
// colours. The GL call serves quads drawn outside a batch.
void Gfx::setQuadColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    quadColour = {r, g, b, a};
    glColor4ub(r, g, b, a);
}

void Gfx::addQuad(uint32_t texture, const std::array<QuadVertex, 4>& corners)
{
    if (batchDepth <= 0) {
        beginQuads(texture, false, nullptr);
        for (const QuadVertex& c : corners) {
            glTexCoord2f(c.u, c.v);
            glVertex2f(c.x * quadScale + quadOffsetX, c.y * quadScale + quadOffsetY);
        }
        endQuads();
        ++quadDraws;
        return;
    }
    // A batch holds one texture at a time. Quads with textures A, A, B take two draws: the A pair
    // when B arrives, B at the next flush.
    if (texture != batchTexture) {
        flushQuads();
        batchTexture = texture;
    }
    for (const QuadVertex& c : corners) {
        QuadVertex& v = batchVertices.emplace_back();
        // Scale and offset are applied when the corner is queued, so later changes to them leave
        // it alone. With scale 2 and offset 10, x = 5 becomes 20.
        v.x = c.x * quadScale + quadOffsetX;
        v.y = c.y * quadScale + quadOffsetY;
        v.u = c.u;
        v.v = c.v;
        v.rgba = quadColour;
    }
}

void Gfx::present()
{
    // Queued quads must reach the frame before the brightness and CRT passes, or they would be
    // drawn over the finished picture.
    flushQuads();
    applyBrightness();
    applyCrt();
    if (swapOnPresent && window != nullptr)
        SDL_GL_SwapWindow(window);
}

std::pair<float, float> Gfx::windowToLogical(float x, float y) const
{
    if (crt.enabled) {
        const CrtPoint p = crtWindowToLogical(x, y, windowWidth, windowHeight);
        return {p.x, p.y};
    }
    // Without the CRT picture the mapping is linear: in a 1280x720 window, (640, 360) becomes
    // about (426.7, 240).
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    const float w = static_cast<float>(windowWidth > 1 ? windowWidth : 1);
    const float h = static_cast<float>(windowHeight > 1 ? windowHeight : 1);
    return {x * canvas.width / w, y * canvas.height / h};
}

std::pair<float, float> Gfx::logicalViewSize() const
{
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    return {canvas.width, canvas.height};
}

void Gfx::shutdown()
{
    // Swapping with an empty vector gives the memory back, which clear() would not. Quads still
    // queued are dropped, not drawn.
    std::vector<uint8_t>().swap(scratchRgba);
    std::vector<QuadVertex>().swap(batchVertices);
    batchDepth = 0;
    if (glContext != nullptr) {
        crt.release();
        sceneFilters.release();
        smaa.release();
        for (auto& [name, info] : textures) {
            if (info.filteredCopy != 0)
                glDeleteTextures(1, &info.filteredCopy);
        }
        textures.clear();
        destroyTexture(waveTexture);
        destroyTexture(brightnessTexture);
    } else {
        // Without a context no GL object can exist: forget the names only.
        for (ScreenEffect* effect : {&crt, &sceneFilters}) {
            effect->program = 0;
            effect->variants = {};
            effect->captureTexture = 0;
            effect->captureWidth = 0;
            effect->captureHeight = 0;
            effect->enabled = false;
        }
        smaa.enabled = false;
        smaa.bufferWidth = 0;
        smaa.bufferHeight = 0;
        smaa.programs[0] = smaa.programs[1] = smaa.programs[2] = 0;
        smaa.colorTexture = smaa.edgesTexture = smaa.blendTexture = 0;
        smaa.framebuffer = smaa.areaTexture = smaa.searchTexture = smaa.stencilTexture = 0;
        textures.clear();
    }
    waveTexture = 0;
    waveTextureWidth = 0;
    waveTextureHeight = 0;
    brightnessTexture = 0;
    brightnessTextureWidth = 0;
    brightnessTextureHeight = 0;
    // A new context starts with texture 0 bound. A stale name here could make beginQuads or
    // flushQuads skip a bind it needs.
    boundTexture = 0;
    // The context goes last because the releases above need it. The null pointer sends a repeated
    // shutdown down the branch without GL calls.
    if (glContext != nullptr) {
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
}

} // namespace kavel
