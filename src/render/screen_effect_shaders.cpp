// GLSL 1.20 text of the CRT and scene-filter passes.

#include "render/screen_effect.h"

#include <string>

namespace kavel {

namespace {

// The CRT screen geometry, the same formulas as the CPU side's mouse mapping.
constexpr const char* kCrtGeometry = R"(
const float crtDistance = 2.0;
const float crtRadius = 1.75;
const float crtTilt = -0.01;

vec2 crtForward(vec2 u, vec2 tilt)
{
    float r = max(length(u), 1e-5);
    vec2 bent = u * sin(r / crtRadius) / r;
    float gap = 1.0 - cos(r / crtRadius);
    float depth = crtDistance / crtRadius + gap * tilt.y + bent.y * tilt.x;
    return vec2(crtDistance * bent.x, crtDistance * (bent.y * tilt.y - gap * tilt.x)) / depth;
}

vec2 crtInverse(vec2 p, vec2 tilt)
{
    if (dot(p, p) < 1e-6)
        return p;
    float d = crtDistance;
    float a = dot(p, p) + d * d;
    float b = 2.0 * (crtRadius * (p.y * tilt.x - d * tilt.y) - d * d);
    float c = d * d + 2.0 * crtRadius * d * tilt.y;
    float hit = (-b - sqrt(max(0.0, b * b - 4.0 * a * c))) / (2.0 * a);
    vec2 s = vec2(hit * p.x, hit * p.y + crtRadius * tilt.x) / crtRadius;
    float t = tilt.x / tilt.y;
    float a2 = t * t + 1.0;
    float b2 = -2.0 * (s.y / tilt.y) * t;
    float c2 = s.x * s.x + (s.y / tilt.y) * (s.y / tilt.y) - 1.0;
    float discriminant = b2 * b2 - 4.0 * a2 * c2;
    if (discriminant < 0.0)
        return p;
    float along = (-b2 + sqrt(discriminant)) / (2.0 * a2);
    vec2 v = vec2(s.x, (s.y - along * tilt.x) / tilt.y);
    float r = crtRadius * acos(clamp(along, -1.0, 1.0));
    float k = sin(r / crtRadius);
    return v * (abs(k) > 1e-6 ? r / k : crtRadius);
}
)";

// Follows kCrtGeometry, which supplies crtTilt and the two mapping functions. It bends the middle
// of each picture edge forward and measures how far the result reaches: stretch.xy is the centre
// of that extent and stretch.z the larger of its two relative sizes. One scale for both axes keeps
// the proportions. The values are the same at each vertex, so interpolation leaves them constant
// over the quad. The name half_ has its underscore because half is a reserved word in GLSL.
constexpr const char* kCrtVertexMain = R"(
uniform vec2 crtAspect;
varying vec2 texCoord;
varying vec3 stretch;
varying vec2 tilt;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    texCoord = gl_MultiTexCoord0.xy;
    vec2 sc = vec2(sin(crtTilt), cos(crtTilt));
    vec2 c = crtInverse(vec2(0.0, -crtRadius * sc.x / (1.0 + (crtRadius / crtDistance) * sc.y)), sc);
    vec2 half_ = 0.5 * crtAspect;
    vec2 lo = vec2(crtForward(vec2(-half_.x, c.y), sc).x, crtForward(vec2(c.x, -half_.y), sc).y) / crtAspect;
    vec2 hi = vec2(crtForward(vec2(half_.x, c.y), sc).x, crtForward(vec2(c.x, half_.y), sc).y) / crtAspect;
    stretch = vec3((hi + lo) * crtAspect * 0.5, max(hi.x - lo.x, hi.y - lo.y));
    tilt = sc;
}
)";

// Maps each screen point back to the picture with crtInverse and paints black where that falls
// outside 0..1. Brightness drops to 0.65 at the border and is back to 1 once 0.021 inside it. The
// glow weights add up to 1 (4 * 0.1875 + 0.25), so the factor 0.25 alone sets its strength. Scan
// lines fade out as one output pixel grows from half a source row to a full one, where they would
// turn into moire. The mask alternates 1.04 and 0.96 between output columns, so each colour
// channel averages 1 over two columns.
constexpr const char* kCrtFragmentMain = R"(
uniform sampler2D mpass_texture;
uniform vec2 color_texture_sz;
uniform vec2 color_texture_pow2_sz;
uniform vec2 crtAspect;
#ifndef FIXED_SWITCHES
uniform int retroWarm;
#endif
varying vec2 texCoord;
varying vec3 stretch;
varying vec2 tilt;

const float cornerSize = 0.021;
const float pi = 3.14159265358979;

float luma(vec3 c)
{
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec3 highlight(vec3 c)
{
    return c * smoothstep(0.55, 0.9, luma(c));
}

void main()
{
    vec2 ratio = color_texture_pow2_sz / color_texture_sz;
    vec2 c = (texCoord * ratio - 0.5) * crtAspect * stretch.z + stretch.xy;
    vec2 xy = (crtInverse(c, tilt) / crtAspect + 0.5) / ratio;

    vec2 k = min(xy, 1.0 - xy) * crtAspect;
    vec2 e = cornerSize - min(k, vec2(cornerSize));
    float corner = clamp((cornerSize - length(e)) / cornerSize, 0.0, 1.0);
    float edge = 1.0 - 0.35 * (1.0 - corner);

    vec3 colour = texture2D(mpass_texture, xy).rgb;
    if (retroWarm == 2) {
        vec2 delta = 1.5 / color_texture_sz;
        vec3 glow = 0.1875 * (highlight(texture2D(mpass_texture, xy + vec2(delta.x, delta.y)).rgb) +
                              highlight(texture2D(mpass_texture, xy + vec2(-delta.x, delta.y)).rgb) +
                              highlight(texture2D(mpass_texture, xy + vec2(delta.x, -delta.y)).rgb) +
                              highlight(texture2D(mpass_texture, xy + vec2(-delta.x, -delta.y)).rgb)) +
                    0.25 * highlight(colour);
        colour += (1.0 - colour) * glow * 0.25;
        colour += 0.03 * colour * (1.0 - colour);
    }
    float l = luma(colour);
    colour = l + 0.85 * (colour - l);
    if (retroWarm != 0) {
        colour.r += 0.04 * colour.r * (1.0 - colour.r);
        colour.b *= 0.92;
    }

    float row = xy.y * color_texture_sz.y;
    float strength = 0.08 * (1.0 - smoothstep(0.5, 1.0, fwidth(row)));
    float scan = 1.0 - strength * cos(2.0 * pi * row);
    vec3 mask = mod(floor(gl_FragCoord.x), 2.0) < 0.5 ? vec3(1.04, 0.96, 1.04) : vec3(0.96, 1.04, 0.96);

    colour = colour * scan * mask * edge;
    if (xy.x < 0.0 || xy.x > 1.0 || xy.y < 0.0 || xy.y > 1.0)
        colour = vec3(0.0);
    gl_FragColor = vec4(colour, 1.0);
}
)";

// Carries its own version line because it is returned as it stands, while the other stages get
// theirs put in front.
constexpr const char* kPassThroughVertex = R"(#version 120
varying vec2 texCoord;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    texCoord = gl_MultiTexCoord0.xy;
}
)";

// FXAA and sharpening share the four diagonal samples, so these are fetched once if either is on.
// FXAA skips low contrast: with a brightest luma of 0.8 the threshold is 0.1, so a darkest one of
// 0.75 leaves the pixel alone. If the wider blend leaves the luma range of the neighbourhood, the
// narrower one is taken, since the wide samples have then crossed another edge. Sharpening adds
// detail from the unfiltered pixels, at most 0.025 per channel. Bloom comes last and is scaled by
// 1 - result, which keeps it from pushing bright areas past 1.
constexpr const char* kFilterFragment = R"(
uniform sampler2D mpass_texture;
uniform vec2 outputSize;
#ifndef FIXED_SWITCHES
uniform int useFxaa;
uniform int useBloom;
uniform int useSharpen;
#endif
varying vec2 texCoord;

float luma(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

vec3 at(vec2 p)
{
    return texture2D(mpass_texture, p).rgb;
}

vec3 bright(vec3 c)
{
    return c * smoothstep(0.65, 0.95, luma(c));
}

void main()
{
    vec2 px = 1.0 / outputSize;
    vec2 p = texCoord;
    vec3 centre = at(p);
    vec3 result = centre;
    if (useFxaa != 0 || useSharpen != 0) {
        vec3 nw = at(p + px * vec2(-1.0, 1.0));
        vec3 ne = at(p + px * vec2(1.0, 1.0));
        vec3 sw = at(p + px * vec2(-1.0, -1.0));
        vec3 se = at(p + px * vec2(1.0, -1.0));
        if (useFxaa != 0) {
            float m = luma(centre);
            float a = luma(nw);
            float b = luma(ne);
            float c = luma(sw);
            float d = luma(se);
            float low = min(m, min(min(a, b), min(c, d)));
            float high = max(m, max(max(a, b), max(c, d)));
            if (high - low > max(0.0312, 0.125 * high)) {
                vec2 direction = vec2(-((a + b) - (c + d)), (a + c) - (b + d));
                float reduce = max(0.03125 * (a + b + c + d), 0.0078125);
                direction = clamp(direction / (min(abs(direction.x), abs(direction.y)) + reduce), -8.0, 8.0) * px;
                vec3 inner = 0.5 * (at(p - direction / 6.0) + at(p + direction / 6.0));
                vec3 outer = inner * 0.5 + 0.25 * (at(p - direction * 0.5) + at(p + direction * 0.5));
                float lo = luma(outer);
                result = (lo < low || lo > high) ? inner : outer;
            }
        }
        if (useSharpen != 0) {
            vec3 detail = centre - 0.25 * (nw + ne + sw + se);
            result += clamp(0.09 * detail, -0.025, 0.025);
        }
    }
    if (useBloom != 0) {
        vec2 r = 1.5 * px;
        vec3 glow = 0.25 * bright(centre) +
                    0.1875 * (bright(at(p + vec2(-r.x, r.y))) + bright(at(p + vec2(r.x, r.y))) +
                              bright(at(p + vec2(-r.x, -r.y))) + bright(at(p + vec2(r.x, -r.y))));
        result += 0.12 * glow * (1.0 - result);
    }
    gl_FragColor = vec4(clamp(result, 0.0, 1.0), 1.0);
}
)";

} // namespace

// The text is put together once and kept in a static, so the returned pointer stays valid for
// callers that hold on to it. Any kind other than the CRT gets the pass-through stage.
const char* screenEffectVertexSource(uint8_t kind)
{
    static const std::string crt = std::string("#version 120\n") + kCrtGeometry + kCrtVertexMain;
    return kind == kScreenEffectCrt ? crt.c_str() : kPassThroughVertex;
}

const char* screenEffectFragmentSource(uint8_t kind)
{
    // The version directive has to come before all other code in GLSL, hence the joining order.
    static const std::string crt = std::string("#version 120\n") + kCrtGeometry + kCrtFragmentMain;
    static const std::string filters = std::string("#version 120\n") + kFilterFragment;
    return kind == kScreenEffectCrt ? crt.c_str() : filters.c_str();
}

uint8_t screenEffectSwitchSet(const ScreenEffect& effect)
{
    // Values other than 0 and 2 become 1, which agrees with the shader: it warms for anything but
    // 0 and glows at exactly 2.
    if (effect.kind == kScreenEffectCrt)
        return static_cast<uint8_t>(effect.retroWarm == 0 ? 0 : (effect.retroWarm == 2 ? 2 : 1));
    // FXAA with sharpening gives 1 | 4 = 5. Results stay within 0..7 and so fit the variant table.
    return static_cast<uint8_t>((effect.useFxaa != 0 ? 1 : 0) | (effect.useBloom != 0 ? 2 : 0) |
                                (effect.useSharpen != 0 ? 4 : 0));
}

// FIXED_SWITCHES hides the uniform declarations, and constants of the same names take their place;
// without the define the names would be declared twice. For the filters, set 5 yields useFxaa 1,
// useBloom 0 and useSharpen 1. The text is returned by value, so the caller must keep the string
// while using its c_str().
std::string screenEffectFixedFragmentSource(uint8_t kind, uint8_t switchSet)
{
    std::string source = "#version 120\n#define FIXED_SWITCHES 1\n";
    if (kind == kScreenEffectCrt) {
        source += "const int retroWarm = " + std::to_string(switchSet) + ";\n";
        return source + kCrtGeometry + kCrtFragmentMain;
    }
    source += "const int useFxaa = " + std::to_string(switchSet & 1) + ";\n";
    source += "const int useBloom = " + std::to_string((switchSet >> 1) & 1) + ";\n";
    source += "const int useSharpen = " + std::to_string((switchSet >> 2) & 1) + ";\n";
    return source + kFilterFragment;
}

} // namespace kavel
