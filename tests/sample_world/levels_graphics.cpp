#include "sample_world/levels_graphics.h"

#include "content/gaf.h"
#include "content/level.h"
#include "content/pcm.h"
#include "writers/gaf_writer.h"
#include "writers/sample_bank_writer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace kavel {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

constexpr Rgba kClear{};

Rgba opaque(Rgb c, double light = 1.0) {
    auto scale = [light](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * light, 0.0, 255.0)); };
    return {scale(c.r), scale(c.g), scale(c.b), 255};
}

Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto lerp = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)};
}

// A fixed pseudo-random value per pixel, for speckles and dithering.
uint32_t pixelHash(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Shade(u, v) with u, v in -0.5..0.5 across the picture.
using Shader = std::function<Rgba(double u, double v, uint32_t x, uint32_t y)>;

GafImage paint(uint32_t width, uint32_t height, const Shader& shade) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width - 0.5;
            const double v = (y + 0.5) / height - 0.5;
            const Rgba c = shade(u, v, x, y);
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    GafImage image = gafImageFromRgba(width, height, rgba);
    // The origin is added to the draw position: a picture centred on its object starts half its
    // size up and to the left, mirrored or not.
    image.xOffset = -static_cast<int32_t>(width / 2);
    image.yOffset = -static_cast<int32_t>(height / 2);
    image.mirroredXOffset = image.xOffset;
    image.mirroredYOffset = image.yOffset;
    return image;
}

bool inBox(double x, double y, double x0, double y0, double x1, double y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Point in the triangle a, b, c (either winding).
bool inTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
    const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
    const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// The vehicle as seen from above, forward along -y, in local units (-0.5..0.5). Returns the
// colour of the part under (x, y) or a clear pixel. `phase` animates treads and lights.
Rgba vehiclePart(const VehicleLook& look, double x, double y, int phase, bool firing) {
    const Rgb hull = look.hull;
    const Rgb trim = look.trim;
    const double r = std::hypot(x, y);
    const double light = 1.1 - 0.5 * (y + 0.5); // the front catches the light
    if (firing && inBox(x, y, -0.06, -0.5, 0.06, -0.38)) {
        return opaque({255, 230, 90});
    }
    switch (look.shape) {
    case VehicleShape::Hovercraft:
        if (r < 0.1) {
            return opaque({150, 220, 255}, light);
        }
        if (inTriangle(x, y, 0.0, -0.46, 0.32, 0.34, -0.32, 0.34)) {
            const bool stripe = std::abs(x) < 0.04;
            return opaque(stripe ? trim : hull, light);
        }
        if (inBox(x, y, -0.22, 0.34, 0.22, 0.44)) {
            return opaque(phase % 2 == 0 ? Rgb{255, 140, 40} : Rgb{255, 210, 80});
        }
        return kClear;
    case VehicleShape::Tank:
        if (inBox(x, y, -0.045, -0.48, 0.045, 0.0)) {
            return opaque(trim, 0.9);
        }
        if (r < 0.15) {
            return opaque(trim, light);
        }
        if (inBox(x, y, -0.36, -0.38, -0.22, 0.38) || inBox(x, y, 0.22, -0.38, 0.36, 0.38)) {
            const int tread = static_cast<int>(std::floor((y + 0.5) * 12)) + phase;
            return opaque(hull, tread % 2 == 0 ? 0.45 : 0.6);
        }
        if (inBox(x, y, -0.22, -0.32, 0.22, 0.34)) {
            return opaque(hull, light);
        }
        return kClear;
    case VehicleShape::Drone:
        if (r < 0.08) {
            return opaque(phase % 2 == 0 ? Rgb{255, 60, 60} : Rgb{120, 20, 20});
        }
        if (r < 0.28) {
            return opaque(hull, light);
        }
        if (inTriangle(x, y, 0.0, -0.45, 0.12, -0.24, -0.12, -0.24)) {
            return opaque(trim, light);
        }
        return kClear;
    case VehicleShape::Turret:
        if (inBox(x, y, -0.05, -0.48, 0.05, 0.0)) {
            return opaque(trim, 0.9);
        }
        if (r < 0.2) {
            return opaque(hull, light);
        }
        return kClear;
    case VehicleShape::Spider: {
        if (r < 0.2) {
            return opaque(hull, light);
        }
        // Four legs, bent by the walk phase.
        for (int leg = 0; leg < 4; ++leg) {
            const double a = kPi / 4 + leg * kPi / 2 + (phase % 2 == 0 ? 0.15 : -0.15);
            const double along = x * std::cos(a) + y * std::sin(a);
            const double across = -x * std::sin(a) + y * std::cos(a);
            if (along > 0.15 && along < 0.47 && std::abs(across) < 0.04) {
                return opaque(trim, 0.8);
            }
        }
        return kClear;
    }
    case VehicleShape::Burner:
        if (inBox(x, y, -0.08, -0.5, 0.08, -0.3)) {
            return opaque(phase % 2 == 0 ? Rgb{255, 120, 20} : Rgb{255, 200, 60});
        }
        if (inTriangle(x, y, 0.0, -0.34, 0.34, 0.38, -0.34, 0.38)) {
            return opaque(r < 0.12 ? trim : hull, light);
        }
        return kClear;
    case VehicleShape::Generator:
        if (r < 0.12) {
            return opaque(phase % 2 == 0 ? Rgb{120, 255, 120} : Rgb{40, 160, 40});
        }
        if (inBox(x, y, -0.4, -0.4, 0.4, 0.4)) {
            const bool rim = std::abs(x) > 0.32 || std::abs(y) > 0.32;
            return opaque(rim ? trim : hull, light);
        }
        return kClear;
    }
    return kClear;
}

// The turn of the picture of heading d, clockwise from screen-up. Heading d runs along
// (sin 15d, cos 15d) in the level's grid axes, which the 2:1 view shows along
// ((sin - cos) x 2/sqrt5, (sin + cos) x 1/sqrt5); the nose points there in the flattened frame
// of toLocal. A body that does not turn (a generator) takes the turn of no heading, 0.
double headingTurn(uint32_t heading) {
    const double t = heading * (2 * kPi / kHeadings);
    const double screenX = (std::sin(t) - std::cos(t)) * 0.8944272;
    const double screenY = (std::sin(t) + std::cos(t)) * 0.4472136;
    return std::atan2(screenX, -screenY / 0.75);
}

double bodyTurn(VehicleShape shape, uint32_t heading) {
    return shape == VehicleShape::Generator ? 0.0 : headingTurn(heading);
}

// Pixel (u, v) of the picture seen in the 2:1 view, turned by `a` to the body's local frame,
// where the nose points along -y.
void toLocal(double u, double v, double a, double& x, double& y) {
    const double wy = v / 0.75; // flattened a little, as the view looks down at an angle
    x = u * std::cos(a) + wy * std::sin(a);
    y = -u * std::sin(a) + wy * std::cos(a);
}

GafImage vehiclePicture(const VehicleLook& look, uint32_t heading, int phase, bool firing) {
    return paint(look.size, look.size, [&](double u, double v, uint32_t, uint32_t) {
        double x = 0;
        double y = 0;
        // The base of a turret does not turn.
        if (look.shape == VehicleShape::Turret && std::hypot(u, v / 0.75) < 0.36) {
            toLocal(u, v, headingTurn(heading), x, y);
            const Rgba top = vehiclePart(look, x, y, phase, firing);
            return top.a != 0 ? top : opaque(look.trim, 0.55);
        }
        toLocal(u, v, bodyTurn(look.shape, heading), x, y);
        return vehiclePart(look, x, y, phase, firing);
    });
}

ChunkNode* childWithTag(ChunkNode& node, const char* tag) {
    for (ChunkNode& child : node.children) {
        if (child.tag == tag) {
            return &child;
        }
    }
    return nullptr;
}

// A short tone or noise burst: 11025 Hz, 8-bit mono, deterministic.
PcmData toneSample(double frequency, double seconds, bool noisy) {
    PcmData pcm;
    pcm.sampleRate = 11025;
    pcm.channels = 1;
    pcm.bitsPerSample = 8;
    const size_t frames = static_cast<size_t>(seconds * pcm.sampleRate);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / pcm.sampleRate;
        const double fade = 1.0 - static_cast<double>(i) / frames;
        double s = std::sin(2 * kPi * frequency * t);
        if (noisy) {
            s = 0.3 * s + 0.7 * ((pixelHash(static_cast<uint32_t>(i), 7, 3) & 0xFF) / 127.5 - 1.0);
        }
        pcm.bytes.push_back(static_cast<uint8_t>(std::lround(128 + 100 * fade * s)));
    }
    return pcm;
}

// The GAF bytes, with a sample bank beside the pictures when sounds are given.
ByteVector writeBank(const GafAnimation& animation, const std::vector<PcmData>& sounds) {
    if (sounds.empty()) {
        return writeGaf(animation);
    }
    ChunkNode tree = gafChunkTree(layoutGaf(animation));
    ChunkNode* head = childWithTag(tree, "HEAD");
    ChunkNode* data = childWithTag(tree, "DATA");
    ByteVector records;
    for (const PcmData& pcm : sounds) {
        const ByteVector record = writeSndRecord(pcm);
        records.insert(records.end(), record.begin(), record.end());
    }
    head->children.push_back(sampleCountChunk(static_cast<uint32_t>(sounds.size())));
    data->children.push_back(sampleDataChunk(static_cast<uint32_t>(sounds.size()), records));
    return writeChunkFile(tree);
}

GafSequence loopingSequence(std::vector<GafSubframe> steps) {
    GafSequence sequence;
    sequence.steps = std::move(steps);
    sequence.flags = kGafSequenceLoop;
    sequence.loopTarget = 1;
    return sequence;
}

GafSequence onceSequence(std::vector<GafSubframe> steps) {
    GafSequence sequence;
    sequence.steps = std::move(steps);
    return sequence;
}

} // namespace

TilePicture raisedTilePicture() {
    TilePicture picture;
    picture.pixels.resize(64 * 32, kTileKeyColor);
    for (int y = 0; y < 32; ++y) {
        for (int x = 16; x < 48; ++x) {
            const bool edge = x == 16 || x == 47 || y == 0 || y % 8 == 7;
            picture.pixels[static_cast<size_t>(y * 64 + x)] = edge ? rgb555(10, 8, 6) : rgb555(22, 19, 14);
        }
    }
    return picture;
}

std::vector<TilePicture> sampleTerrainTiles() {
    auto tile = [](const std::function<uint16_t(int, int)>& shade) {
        TilePicture picture;
        picture.pixels.resize(64 * 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                picture.pixels[static_cast<size_t>(y * 64 + x)] = shade(x, y);
            }
        }
        return picture;
    };
    std::vector<TilePicture> tiles;
    // Floor: grey plates with a darker seam and a few speckles.
    tiles.push_back(tile([](int x, int y) {
        if (x == 0 || y == 0) {
            return rgb555(9, 9, 8);
        }
        const uint32_t h = pixelHash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 1) % 23;
        return h == 0 ? rgb555(17, 17, 15) : (h == 1 ? rgb555(11, 11, 10) : rgb555(14, 14, 12));
    }));
    // Wall: brown bricks.
    tiles.push_back(tile([](int x, int y) {
        const int course = y / 8;
        const int offset = (course % 2) * 8;
        if (y % 8 == 7 || (x + offset) % 16 == 15) {
            return rgb555(8, 5, 2);
        }
        return (pixelHash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 2) % 11) == 0 ? rgb555(21, 12, 6)
                                                                                            : rgb555(18, 10, 4);
    }));
    // Water: deep blue with light crests.
    tiles.push_back(tile([](int x, int y) {
        const double crest = std::sin(x * 0.3 + y * 0.8);
        return crest > 0.85 ? rgb555(12, 20, 30) : rgb555(3, 8, 22);
    }));
    return tiles;
}

ByteVector waterTerrainGaf() {
    GafAnimation animation;
    constexpr uint32_t frames = 4;
    for (uint32_t f = 0; f < frames; ++f) {
        animation.images.push_back(paint(128, 64, [f](double u, double v, uint32_t, uint32_t) {
            if (std::abs(u) * 2 + std::abs(v) * 2 > 1.0) {
                return kClear;
            }
            const double wave = std::sin(u * 40 + v * 25 + f * kPi / 2);
            return wave > 0.8 ? opaque({110, 170, 240}) : opaque({25, 70, 180}, 0.9 + 0.1 * wave);
        }));
    }
    std::vector<GafSubframe> steps;
    for (uint32_t f = 0; f < frames; ++f) {
        steps.push_back(gafStep(f, 10));
    }
    animation.sequences.push_back(loopingSequence(std::move(steps)));

    setKeyedBlendModes(animation, 1);
    ChunkNode tree = gafChunkTree(layoutGaf(animation));
    const AnimationNameGroup group{"ANM_", {{kWaterAnimation, kWaterAnimationNumber}}};
    ChunkNode names;
    names.tag = "NAM_";
    names.data = writeStreamTable(animationNameStreams(std::span(&group, 1)));
    childWithTag(tree, "DATA")->children.push_back(std::move(names));
    return writeChunkFile(tree);
}

namespace {

// The headings a vehicle sequence shows, one per step; the renderer picks sequences and steps by
// heading as follows. Sequences 1 to 24 are direction runs: sequence k shows heading k - 1 all
// along (enemies draw "base + facing"). Sequences 25 and up hold heading frames, two steps per
// heading (the player and the leaning kinds draw step 2 x facing). Spiders walk on the
// quarter headings in sequences 1 to 4 and stand on sequence 5, one step per heading. The
// firing sequence of a turret's top has one step per heading too.
std::vector<uint32_t> sequenceHeadings(VehicleShape shape, uint32_t sequence) {
    std::vector<uint32_t> headings;
    if (shape == VehicleShape::Spider && sequence <= 5) {
        for (uint32_t d = 0; d < (sequence == 5 ? kHeadings : 2); ++d) {
            headings.push_back(sequence == 5 ? d : 6 * (sequence - 1));
        }
    } else if (shape == VehicleShape::Turret && sequence == kVehicleFireSequence) {
        for (uint32_t d = 0; d < kHeadings; ++d) {
            headings.push_back(d);
        }
    } else if (sequence <= kHeadings) {
        headings = {sequence - 1, sequence - 1};
    } else {
        for (uint32_t d = 0; d < kHeadings; ++d) {
            headings.push_back(d);
            headings.push_back(d);
        }
    }
    return headings;
}

} // namespace

ByteVector vehicleBank(const VehicleLook& look) {
    GafAnimation animation;
    // Images: heading d at phase 0 (d), phase 1 (24 + d), firing (48 + d).
    for (int set = 0; set < 3; ++set) {
        for (uint32_t d = 0; d < kHeadings; ++d) {
            animation.images.push_back(vehiclePicture(look, d, set == 1 ? 1 : 0, set == 2));
        }
    }
    for (uint32_t s = 1; s <= kVehicleSequences; ++s) {
        const bool firing = s == kVehicleFireSequence && look.shape == VehicleShape::Turret;
        const std::vector<uint32_t> headings = sequenceHeadings(look.shape, s);
        std::vector<GafSubframe> steps;
        for (size_t i = 0; i < headings.size(); ++i) {
            const uint32_t d = headings[i];
            uint32_t sound = 0;
            if (look.withSounds && i == 0) {
                sound = firing ? 2 : (s == 25 ? 1 : 0);
            }
            // Consecutive steps alternate the two phases (tracks, rotors, flicker).
            const uint32_t image = firing ? 2 * kHeadings + d : (i % 2 == 0 ? d : kHeadings + d);
            steps.push_back(gafStep(image, 3, sound));
        }
        animation.sequences.push_back(loopingSequence(std::move(steps)));
    }
    setKeyedBlendModes(animation, 1);
    std::vector<PcmData> sounds;
    if (look.withSounds) {
        sounds.push_back(toneSample(90, 0.25, false)); // engine hum
        sounds.push_back(toneSample(600, 0.12, true)); // shot
    }
    return writeBank(animation, sounds);
}

ByteVector vehicleShadowBank(const VehicleLook& look) {
    GafAnimation animation;
    // Shadows darken what lies below by their colour (blend mode 9): light grey takes about half.
    for (uint32_t d = 0; d < kHeadings; ++d) {
        animation.images.push_back(paint(look.size, look.size, [&](double u, double v, uint32_t, uint32_t) {
            double x = 0;
            double y = 0;
            // Cast down and to the right.
            toLocal(u - 0.06, v - 0.06, bodyTurn(look.shape, d), x, y);
            const Rgba part = vehiclePart(look, x, y, 0, false);
            return part.a != 0 ? Rgba{128, 128, 128, 255} : kClear;
        }));
    }
    // Lights added to what lies below (blend mode 7), one picture per heading from 24 + d: a
    // turret's muzzle flash, shown one step per heading in the firing sequence, which also starts
    // the shot sound; the hovercraft's thrust flames behind its skirt.
    const bool flashes = look.shape == VehicleShape::Turret;
    const bool hovercraft = look.shape == VehicleShape::Hovercraft;
    if (flashes || hovercraft) {
        for (uint32_t d = 0; d < kHeadings; ++d) {
            animation.images.push_back(paint(look.size, look.size, [&](double u, double v, uint32_t, uint32_t) {
                double x = 0;
                double y = 0;
                toLocal(u, v, headingTurn(d), x, y);
                if (flashes) {
                    return inBox(x, y, -0.06, -0.5, 0.06, -0.38) ? opaque({255, 230, 90}) : kClear;
                }
                return std::hypot(x / 0.2, (y - 0.47) / 0.05) < 1.0 ? opaque({255, 150, 40}) : kClear;
            }));
        }
    }
    // The hovercraft's canopy, drawn over its body by heading (48 + d).
    if (hovercraft) {
        for (uint32_t d = 0; d < kHeadings; ++d) {
            animation.images.push_back(paint(look.size, look.size, [&](double u, double v, uint32_t, uint32_t) {
                double x = 0;
                double y = 0;
                toLocal(u, v, headingTurn(d), x, y);
                return std::hypot(x, y + 0.03) < 0.07 ? opaque({230, 250, 255}) : kClear;
            }));
        }
    }
    // Enemy shadows follow the body on their first sequence: tanks and rollers one step per
    // heading, burners two. The player's sequences hold heading frames: the shadow (1 and 5), the
    // canopy (2) and the thrust flames behind and before the body (3 and 4).
    const bool oneStepPerHeading = look.shape == VehicleShape::Tank || look.shape == VehicleShape::Drone;
    for (uint32_t s = 1; s <= kVehicleSequences; ++s) {
        std::vector<uint32_t> headings;
        if (look.shape == VehicleShape::Spider && s <= 4) {
            headings = {6 * (s - 1), 6 * (s - 1)};
        } else {
            for (uint32_t d = 0; d < kHeadings; ++d) {
                headings.push_back(d);
                if (s != 1 || !oneStepPerHeading) {
                    headings.push_back(d);
                }
            }
        }
        uint32_t pictures = 0;
        uint32_t mode = 9;
        if (hovercraft && s == 2) {
            pictures = 2 * kHeadings;
            mode = 1;
        } else if ((hovercraft && (s == 3 || s == 4)) || (flashes && s == kVehicleFireSequence)) {
            pictures = kHeadings;
            mode = 7;
        }
        std::vector<GafSubframe> steps;
        if (flashes && s == kVehicleFireSequence) {
            for (uint32_t d = 0; d < kHeadings; ++d) {
                steps.push_back(gafStep(kHeadings + d, 3, look.withSounds && d == 0 ? 1u : 0u));
            }
        } else {
            for (const uint32_t d : headings) {
                steps.push_back(gafStep(pictures + d, 3));
            }
        }
        animation.sequences.push_back(loopingSequence(std::move(steps)));
        setKeyedBlendModes(animation.sequences.back(), animation.images, mode);
    }
    std::vector<PcmData> sounds;
    if (flashes && look.withSounds) {
        sounds.push_back(toneSample(600, 0.12, true)); // shot
    }
    return writeBank(animation, sounds);
}

ByteVector effectBank(EffectShape shape, Rgb inner, Rgb outer, uint32_t size, uint32_t frames, bool withSound) {
    GafAnimation animation;
    std::vector<GafSubframe> steps;
    for (uint32_t f = 0; f < frames; ++f) {
        const double t = frames > 1 ? static_cast<double>(f) / (frames - 1) : 1.0;
        animation.images.push_back(paint(size, size, [&](double u, double v, uint32_t x, uint32_t y) {
            const double r = std::hypot(u, v / 0.75);
            const bool thinned = t > 0.6 && (pixelHash(x, y, f) % 100) < (t - 0.6) * 200;
            switch (shape) {
            case EffectShape::Fireball: {
                const double radius = 0.12 + 0.36 * std::sqrt(t);
                if (r > radius || thinned) {
                    return kClear;
                }
                return opaque(mix(inner, outer, r / radius + t * 0.3));
            }
            case EffectShape::Ring: {
                const double radius = 0.08 + 0.4 * t;
                if (std::abs(r - radius) > 0.05 || thinned) {
                    return kClear;
                }
                return opaque(mix(inner, outer, t));
            }
            case EffectShape::Splash: {
                const double radius = 0.1 + 0.35 * t;
                const double angle = std::atan2(v, u);
                const bool drop = std::abs(r - radius) < 0.06 && std::cos(angle * 8) > 0.2;
                if ((!drop && r > 0.12 * (1 - t)) || thinned) {
                    return kClear;
                }
                return opaque(mix(inner, outer, t));
            }
            case EffectShape::Puff: {
                const double radius = 0.1 + 0.3 * t;
                if (r > radius || thinned) {
                    return kClear;
                }
                return opaque(mix(inner, outer, r / radius));
            }
            }
            return kClear;
        }));
        steps.push_back(gafStep(f, 4, withSound && f == 0 ? 1 : 0));
    }
    animation.sequences.push_back(onceSequence(std::move(steps)));
    // Fire and shock waves are light, added to what lies below; splashes and dust cover it.
    setKeyedBlendModes(animation, shape == EffectShape::Fireball || shape == EffectShape::Ring ? 7 : 1);
    std::vector<PcmData> sounds;
    if (withSound) {
        sounds.push_back(toneSample(70, 0.4, true)); // blast
    }
    return writeBank(animation, sounds);
}

ByteVector projectileBank(Rgb colour) {
    GafAnimation animation;
    // Images: heading d bright (d), then dimmer (24 + d): a short streak along the heading.
    for (int f = 0; f < 2; ++f) {
        for (uint32_t d = 0; d < kHeadings; ++d) {
            animation.images.push_back(paint(12, 12, [&](double u, double v, uint32_t, uint32_t) {
                double x = 0;
                double y = 0;
                toLocal(u, v, headingTurn(d), x, y);
                const double r = std::hypot(x * 2.2, y);
                if (r > 0.45) {
                    return kClear;
                }
                return opaque(mix({255, 255, 230}, colour, r * 2 + f * 0.3));
            }));
        }
    }
    for (uint32_t d = 0; d < kHeadings; ++d) {
        animation.sequences.push_back(loopingSequence({gafStep(d, 2), gafStep(kHeadings + d, 2)}));
    }
    setKeyedBlendModes(animation, 1);
    return writeBank(animation, {});
}

ByteVector itemBank() {
    GafAnimation animation;
    auto icon = [](ItemIcon which, double glow) {
        return paint(24, 24, [which, glow](double u, double v, uint32_t, uint32_t) {
            const double r = std::hypot(u, v);
            switch (which) {
            case ItemIcon::Energy:
                if ((std::abs(u) < 0.1 && std::abs(v) < 0.32) || (std::abs(v) < 0.1 && std::abs(u) < 0.32)) {
                    return opaque({60, 230, 60}, glow);
                }
                return r < 0.45 ? opaque({20, 60, 20}) : kClear;
            case ItemIcon::Money:
                if (r < 0.42) {
                    return std::abs(u) < 0.05 && std::abs(v) < 0.3 ? opaque({120, 90, 0})
                                                                   : opaque({250, 210, 40}, glow);
                }
                return kClear;
            case ItemIcon::Ammo:
                if (inBox(u, v, -0.4, -0.1, 0.4, 0.4)) {
                    return opaque({110, 80, 40}, glow);
                }
                for (int i = -1; i <= 1; ++i) {
                    if (inBox(u, v, i * 0.22 - 0.06, -0.42, i * 0.22 + 0.06, -0.1)) {
                        return opaque({230, 200, 80}, glow);
                    }
                }
                return kClear;
            case ItemIcon::Key:
                if ((r < 0.2 && r > 0.09 && u < 0.05) || inBox(u, v, 0.0, -0.05, 0.45, 0.05) ||
                    inBox(u, v, 0.3, 0.05, 0.38, 0.2)) {
                    return opaque({250, 220, 60}, glow);
                }
                return kClear;
            case ItemIcon::CodeLeft:
            case ItemIcon::CodeRight: {
                const bool left = which == ItemIcon::CodeLeft;
                if (r < 0.42 && (left ? u < -0.03 : u > 0.03)) {
                    return opaque({40, 220, 230}, glow);
                }
                return kClear;
            }
            case ItemIcon::Surprise:
                if (inBox(u, v, -0.4, -0.4, 0.4, 0.4)) {
                    const bool mark = (std::abs(r - 0.18) < 0.06 && v < 0.05) || inBox(u, v, -0.05, 0.25, 0.05, 0.33);
                    return mark ? opaque({255, 255, 255}) : opaque({160, 60, 200}, glow);
                }
                return kClear;
            case ItemIcon::Shield:
                if (std::abs(u) < 0.38 - std::max(0.0, v) * 0.8 && v > -0.4) {
                    return opaque({70, 120, 250}, glow);
                }
                return kClear;
            }
            return kClear;
        });
    };
    for (uint32_t i = 0; i < kItemIconCount; ++i) {
        std::vector<GafSubframe> steps;
        for (int f = 0; f < 4; ++f) {
            steps.push_back(gafStep(static_cast<uint32_t>(animation.images.size()), 6));
            animation.images.push_back(icon(static_cast<ItemIcon>(i), 0.7 + 0.1 * f));
        }
        animation.sequences.push_back(loopingSequence(std::move(steps)));
    }
    setKeyedBlendModes(animation, 1);
    return writeBank(animation, {});
}

ByteVector doorBank(Rgb colour, bool lift) {
    GafAnimation animation;
    constexpr uint32_t frames = 4;
    for (uint32_t f = 0; f < frames; ++f) {
        const double open = static_cast<double>(f) / (frames - 1);
        animation.images.push_back(paint(48, 48, [&](double u, double v, uint32_t, uint32_t) {
            if (lift) {
                // A platform whose arrows brighten as it rises.
                if (std::abs(u) * 2 + std::abs(v) * 2 > 0.95) {
                    return kClear;
                }
                const bool arrow =
                    inTriangle(u, v, 0.0, -0.3, 0.15, -0.1, -0.15, -0.1) || inBox(u, v, -0.05, -0.1, 0.05, 0.2);
                return arrow ? opaque({255, 255, 120}, 0.5 + 0.5 * open) : opaque(colour, 0.8);
            }
            // A frame with bars that slide apart.
            if (std::abs(u) > 0.46 || std::abs(v) > 0.3) {
                return kClear;
            }
            if (std::abs(u) > 0.4 || std::abs(v) > 0.24) {
                return opaque({90, 90, 100});
            }
            const double gap = 0.4 * open;
            if (std::abs(u) < gap) {
                return kClear;
            }
            const bool bar = static_cast<int>(std::floor((u + 0.5) * 16)) % 2 == 0;
            return opaque(colour, bar ? 1.0 : 0.6);
        }));
    }
    // Each sequence holds its last picture once played: open (or up), then closed (or down).
    animation.sequences.push_back(onceSequence({gafStep(0, 5), gafStep(1, 5), gafStep(2, 5), gafStep(3, 5)}));
    animation.sequences.push_back(onceSequence({gafStep(3, 5), gafStep(2, 5), gafStep(1, 5), gafStep(0, 5)}));
    setKeyedBlendModes(animation, 1);
    return writeBank(animation, {});
}

ByteVector propBank() {
    GafAnimation animation;
    // Saving pad: a green disc with a white ring.
    animation.images.push_back(paint(48, 32, [](double u, double v, uint32_t, uint32_t) {
        const double r = std::hypot(u, v);
        if (r > 0.48) {
            return kClear;
        }
        return std::abs(r - 0.3) < 0.05 ? opaque({240, 255, 240}) : opaque({30, 150, 70});
    }));
    // Final beacon: a gold star, two brightnesses.
    for (int f = 0; f < 2; ++f) {
        animation.images.push_back(paint(40, 40, [f](double u, double v, uint32_t, uint32_t) {
            const double r = std::hypot(u, v);
            const double a = std::atan2(v, u);
            if (r > 0.2 + 0.22 * std::abs(std::cos(a * 2.5))) {
                return kClear;
            }
            return opaque({255, 210, 60}, f == 0 ? 1.0 : 0.7);
        }));
    }
    // Barrel with a blinking light.
    for (int f = 0; f < 2; ++f) {
        animation.images.push_back(paint(24, 32, [f](double u, double v, uint32_t, uint32_t) {
            if (std::hypot(u, v + 0.32) < 0.1) {
                return opaque(f == 0 ? Rgb{255, 255, 120} : Rgb{120, 100, 30});
            }
            if (std::abs(u) > 0.4 || v < -0.2 || v > 0.46) {
                return kClear;
            }
            const bool hoop = std::abs(v - 0.0) < 0.03 || std::abs(v - 0.3) < 0.03;
            return opaque(hoop ? Rgb{60, 60, 60} : Rgb{200, 40, 30}, 1.1 - std::abs(u));
        }));
    }
    animation.sequences.push_back(loopingSequence({gafStep(0, 10)}));
    animation.sequences.push_back(loopingSequence({gafStep(1, 8), gafStep(2, 8)}));
    animation.sequences.push_back(loopingSequence({gafStep(3, 20), gafStep(4, 20)}));
    setKeyedBlendModes(animation, 1);
    return writeBank(animation, {});
}

} // namespace kavel
