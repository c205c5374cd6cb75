// GLSL 1.30 text of the three SMAA passes: our own implementation of the technique's orthogonal
// path. Coordinates are texel coordinates with y up; an edge flag in red means an edge between
// the pixel and its left neighbour, in green between the pixel and the one below.

#include "render/smaa_pass.h"

#include <string>

namespace kavel {

namespace {

// Holds the #version directive, so smaaShaderSource puts it ahead of everything else; GLSL allows
// only comments and white space before that directive. The closing newline matters too, because
// the stage macros appended next must start on their own line. The shaders multiply texel
// coordinates by metrics.xy to get texture coordinates and read the size in pixels from
// metrics.zw, so a 1920 x 1080 target needs (1/1920, 1/1080, 1920, 1080).
constexpr const char* kPrelude = R"(#version 130
#define SMAA_GLSL_3 1
#define SMAA_PRESET_MEDIUM 1
uniform vec4 metrics;
#define SMAA_RT_METRICS metrics
)";

constexpr const char* kLibrary = R"(
#if defined(SMAA_PRESET_MEDIUM)
#define SMAA_THRESHOLD 0.1
#define SMAA_MAX_SEARCH_STEPS 8
#endif
#define SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR 2.0
#define SMAA_MAX_DISTANCE 16
#define SMAA_AREA_BLOCK 20
#define SMAA_SEARCH_SIZE vec2(64.0, 16.0)

#if SMAA_INCLUDE_VS
// Pixel coordinates of the fragment, and of its left/lower neighbours and their opposites.
void SMAAVertexCoordinates(vec2 texcoord, out vec2 pixcoord, out vec4 offset[3])
{
    pixcoord = texcoord * SMAA_RT_METRICS.zw;
    offset[0] = pixcoord.xyxy + vec4(-1.0, 0.0, 0.0, -1.0);
    offset[1] = pixcoord.xyxy + vec4(1.0, 0.0, 0.0, 1.0);
    offset[2] = pixcoord.xyxy + vec4(-2.0, 0.0, 0.0, -2.0);
}

void SMAAEdgeDetectionVS(vec2 texcoord, out vec2 pixcoord, out vec4 offset[3])
{
    SMAAVertexCoordinates(texcoord, pixcoord, offset);
}

void SMAABlendingWeightCalculationVS(vec2 texcoord, out vec2 pixcoord, out vec4 offset[3])
{
    SMAAVertexCoordinates(texcoord, pixcoord, offset);
}

void SMAANeighborhoodBlendingVS(vec2 texcoord, out vec2 pixcoord, out vec4 offset[3])
{
    SMAAVertexCoordinates(texcoord, pixcoord, offset);
}
#endif

#if SMAA_INCLUDE_PS
ivec2 SMAAClampPixel(ivec2 p)
{
    return clamp(p, ivec2(0), ivec2(SMAA_RT_METRICS.zw) - 1);
}

float SMAALuma(sampler2D tex, ivec2 p)
{
    return dot(texelFetch(tex, SMAAClampPixel(p), 0).rgb, vec3(0.2126, 0.7152, 0.0722));
}

vec4 SMAAFetch(sampler2D tex, ivec2 p)
{
    return texelFetch(tex, SMAAClampPixel(p), 0);
}

// Luma edges with local contrast adaptation: an edge stays only when it is at least half as strong
// as the strongest edge touching either of its two pixels.
vec2 SMAALumaEdgeDetectionPS(vec2 texcoord, vec2 pixcoord, vec4 offset[3], sampler2D colorTex)
{
    ivec2 p = ivec2(floor(pixcoord));
    float c = SMAALuma(colorTex, p);
    float l = SMAALuma(colorTex, ivec2(floor(offset[0].xy)));
    float d = SMAALuma(colorTex, ivec2(floor(offset[0].zw)));
    vec2 delta = abs(vec2(c) - vec2(l, d));
    vec2 edges = step(vec2(SMAA_THRESHOLD), delta);
    if (edges.x + edges.y == 0.0)
        return vec2(0.0);
    float r = SMAALuma(colorTex, ivec2(floor(offset[1].xy)));
    float u = SMAALuma(colorTex, ivec2(floor(offset[1].zw)));
    if (edges.x > 0.0) {
        float around = max(max(abs(l - SMAALuma(colorTex, ivec2(floor(offset[2].xy)))), abs(c - r)),
                           max(max(abs(l - SMAALuma(colorTex, p + ivec2(-1, 1))),
                                   abs(l - SMAALuma(colorTex, p + ivec2(-1, -1)))),
                               max(abs(c - u), abs(c - d))));
        edges.x *= step(around, SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR * delta.x);
    }
    if (edges.y > 0.0) {
        float around = max(max(abs(d - SMAALuma(colorTex, ivec2(floor(offset[2].zw)))), abs(c - u)),
                           max(max(abs(d - SMAALuma(colorTex, p + ivec2(-1, -1))),
                                   abs(d - SMAALuma(colorTex, p + ivec2(1, -1)))),
                               max(abs(c - l), abs(c - r))));
        edges.y *= step(around, SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR * delta.y);
    }
    return edges;
}

// Pixels continuing the edge beyond the current one along dir (up to SMAA_MAX_DISTANCE): each
// step reads two pixels with one bilinear fetch weighted 3:1 and decodes it through searchTex.
int SMAASearch(sampler2D edgesTex, sampler2D searchTex, vec2 first, vec2 dir, bool vertical)
{
    int found = 0;
    for (int i = 0; i < SMAA_MAX_SEARCH_STEPS; ++i) {
        vec2 at = first + dir * (2.0 * float(i) + 0.25);
        vec2 e = textureLod(edgesTex, at * SMAA_RT_METRICS.xy, 0.0).rg;
        float value = vertical ? e.r : e.g;
        float coded = texelFetch(searchTex, ivec2(int(value * (SMAA_SEARCH_SIZE.x - 1.0) + 0.5), 0), 0).r;
        int count = int(floor(coded * 2.0 + 0.5));
        found += count;
        if (count < 2)
            break;
    }
    return found;
}

int SMAACrossing(bool ownSide, bool otherSide, int distance)
{
    if (distance >= SMAA_MAX_DISTANCE)
        return 0;
    return (ownSide ? 1 : 0) + (otherSide ? 2 : 0);
}

vec2 SMAAArea(sampler2D areaTex, int e1, int e2, int d1, int d2)
{
    return texelFetch(areaTex, ivec2(e1 * SMAA_AREA_BLOCK + d1, e2 * SMAA_AREA_BLOCK + d2), 0).rg;
}

vec4 SMAABlendingWeightCalculationPS(vec2 texcoord, vec2 pixcoord, vec4 offset[3], sampler2D edgesTex,
                                     sampler2D areaTex, sampler2D searchTex, vec4 subsampleIndices)
{
    ivec2 p = ivec2(floor(pixcoord));
    vec2 centre = vec2(p) + 0.5;
    vec2 e = SMAAFetch(edgesTex, p).rg;
    vec4 weights = vec4(0.0);
    if (e.g > 0.5) {
        // Horizontal edge below p: ends to the left and right; crossings are vertical edges in
        // p's row (own side) or the row below (other side).
        int d1 = SMAASearch(edgesTex, searchTex, centre + vec2(-1.0, 0.0), vec2(-1.0, 0.0), false);
        int d2 = SMAASearch(edgesTex, searchTex, centre + vec2(1.0, 0.0), vec2(1.0, 0.0), false);
        int e1 = SMAACrossing(SMAAFetch(edgesTex, p + ivec2(-d1, 0)).r > 0.5,
                              SMAAFetch(edgesTex, p + ivec2(-d1, -1)).r > 0.5, d1);
        int e2 = SMAACrossing(SMAAFetch(edgesTex, p + ivec2(d2 + 1, 0)).r > 0.5,
                              SMAAFetch(edgesTex, p + ivec2(d2 + 1, -1)).r > 0.5, d2);
        weights.rg = SMAAArea(areaTex, e1, e2, d1, d2);
    }
    if (e.r > 0.5) {
        // Vertical edge left of p: ends below and above; crossings are horizontal edges in p's
        // column (own side) or the column to the left (other side).
        int d1 = SMAASearch(edgesTex, searchTex, centre + vec2(0.0, -1.0), vec2(0.0, -1.0), true);
        int d2 = SMAASearch(edgesTex, searchTex, centre + vec2(0.0, 1.0), vec2(0.0, 1.0), true);
        int e1 = SMAACrossing(SMAAFetch(edgesTex, p + ivec2(0, -d1)).g > 0.5,
                              SMAAFetch(edgesTex, p + ivec2(-1, -d1)).g > 0.5, d1);
        int e2 = SMAACrossing(SMAAFetch(edgesTex, p + ivec2(0, d2 + 1)).g > 0.5,
                              SMAAFetch(edgesTex, p + ivec2(-1, d2 + 1)).g > 0.5, d2);
        weights.ba = SMAAArea(areaTex, e1, e2, d1, d2);
    }
    return weights;
}

// Each pixel blends towards the neighbour across its strongest edge by the coverage computed for
// that edge (red/blue: its own side, green/alpha of the neighbour: the neighbour's other side).
vec4 SMAANeighborhoodBlendingPS(vec2 texcoord, vec2 pixcoord, vec4 offset[3], sampler2D colorTex,
                                sampler2D blendTex)
{
    ivec2 p = ivec2(floor(pixcoord));
    ivec2 last = ivec2(SMAA_RT_METRICS.zw) - 1;
    vec4 own = SMAAFetch(blendTex, p);
    float toDown = own.r;
    float toLeft = own.b;
    float toUp = p.y < last.y ? SMAAFetch(blendTex, p + ivec2(0, 1)).g : 0.0;
    float toRight = p.x < last.x ? SMAAFetch(blendTex, p + ivec2(1, 0)).a : 0.0;
    // The target already holds the picture: pixels without weights stay as they are.
    if (max(max(toDown, toUp), max(toLeft, toRight)) < 1e-5)
        discard;
    vec2 centre = vec2(p) + 0.5;
    vec2 towards;
    vec2 away;
    vec2 weight;
    if (max(toLeft, toRight) > max(toDown, toUp)) {
        towards = vec2(toRight, 0.0);
        away = vec2(-toLeft, 0.0);
        weight = vec2(toRight, toLeft);
    } else {
        towards = vec2(0.0, toUp);
        away = vec2(0.0, -toDown);
        weight = vec2(toUp, toDown);
    }
    vec4 a = textureLod(colorTex, (centre + towards) * SMAA_RT_METRICS.xy, 0.0);
    vec4 b = textureLod(colorTex, (centre + away) * SMAA_RT_METRICS.xy, 0.0);
    return (a * weight.x + b * weight.y) / (weight.x + weight.y);
}
#endif
)";

// These names and types must match the inputs in kFragmentInterface, or the two stages of a
// program will not link. The values are interpolated, so a fragment receives its own pixel centre,
// such as 10.5, and the library floors it to texel 10.
constexpr const char* kVertexInterface = R"(
out vec2 uv;
out vec2 pixel;
out vec4 offsets[3];
)";

// One list serves all three passes, although each reads only some of the samplers. A sampler that
// a pass leaves unused may be dropped when the program is linked; its location is then -1, and
// setting a uniform at -1 has no effect.
constexpr const char* kFragmentInterface = R"(
in vec2 uv;
in vec2 pixel;
in vec4 offsets[3];
out vec4 fragColor;
uniform sampler2D colorTex;
uniform sampler2D edgesTex;
uniform sampler2D areaTex;
uniform sampler2D searchTex;
uniform sampler2D blendTex;
)";

// Indexed by pass, in the same order as kFragmentEntries. The three functions share one parameter
// list, which lets smaaShaderSource append the same call text to whichever name it picks.
constexpr const char* kVertexEntries[3] = {"SMAAEdgeDetectionVS", "SMAABlendingWeightCalculationVS",
                                           "SMAANeighborhoodBlendingVS"};

// Complete statements for the body of main, indexed by pass; each must set fragColor or discard.
// In the first, the exact comparison with zero works because both flags are products of step()
// results, hence 0 or 1. Its discard also keeps the fragment from updating the stencil buffer, so
// pixels without an edge stay unmarked for the later passes. In the last, a fragment that survives
// the library's discard has a weight of at least 1e-5 on the chosen axis, so the division there
// has a nonzero divisor.
constexpr const char* kFragmentEntries[3] = {
    "    vec2 edges = SMAALumaEdgeDetectionPS(uv, pixel, offsets, colorTex);\n"
    "    if (edges.x + edges.y == 0.0)\n        discard;\n"
    "    fragColor = vec4(edges, 0.0, 0.0);\n",
    "    fragColor = SMAABlendingWeightCalculationPS(uv, pixel, offsets, edgesTex, areaTex, searchTex, vec4(0.0));\n",
    "    fragColor = SMAANeighborhoodBlendingPS(uv, pixel, offsets, colorTex, blendTex);\n"};

} // namespace

// Joins the text in a fixed order: version and metrics, stage macros, library, stage interface,
// then a main that calls the entry for the pass. Both stages of a program must be requested with
// the same pass number.
std::string smaaShaderSource(int32_t pass, bool vertexStage)
{
    // Out-of-range passes are clamped so that the index fits the three-element entry arrays: -1
    // gives 0 and 7 gives 2.
    const int index = pass < 0 ? 0 : (pass > 2 ? 2 : pass);
    std::string source = kPrelude;
    // Must come before the library, whose #if lines test both macros. Each is defined as 0 or 1
    // because GLSL, unlike C, does not treat an undefined name in #if as 0. Leaving the fragment
    // half out of the vertex stage is necessary, since discard is legal only in a fragment shader.
    source += vertexStage ? "#define SMAA_INCLUDE_VS 1\n#define SMAA_INCLUDE_PS 0\n"
                          : "#define SMAA_INCLUDE_VS 0\n#define SMAA_INCLUDE_PS 1\n";
    source += kLibrary;
    if (vertexStage) {
        // The interface can follow the library because the library functions take these values and
        // the samplers as parameters; the only uniform they use directly is metrics, declared in
        // the prelude.
        source += kVertexInterface;
        // Relies on the compatibility built-ins, so the caller must supply the matrices, the
        // vertices and texture coordinates on unit 0. Those coordinates should run from 0 to 1
        // across the target, because the entry multiplies them by its size. The zeros are
        // placeholders: the entry's out parameters overwrite pixel and all three offsets.
        source += "void main()\n{\n    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                  "    uv = gl_MultiTexCoord0.xy;\n    pixel = vec2(0.0);\n"
                  "    offsets[0] = vec4(0.0);\n    offsets[1] = vec4(0.0);\n    offsets[2] = vec4(0.0);\n    ";
        source += kVertexEntries[index];
        // uv is the input, while pixel and offsets are filled by the call, so for uv.x = 0.5 on a
        // target 1920 wide pixel.x becomes 960.
        source += "(uv, pixel, offsets);\n}\n";
    } else {
        source += kFragmentInterface;
        source += "void main()\n{\n";
        // Fragment entries already carry their arguments, semicolons and the write to fragColor,
        // unlike the vertex entries, which are bare names; only the closing brace is left to add.
        source += kFragmentEntries[index];
        source += "}\n";
    }
    return source;
}

} // namespace kavel
