// The level content fingerprint: everything of a level's content that a checkpoint depends on,
// condensed into one 64-bit FNV-1a value. A save made before the data files changed cannot be
// restored onto the changed level.

#include "content/fnv1a.h"
#include "content/level.h"
#include "world/game_world.h"

#include <cstring>

namespace kavel {
namespace {

// Feeds typed values into one running hash, from which levelContentFingerprint gets its result.
// The hash carries over from call to call, so the order of the calls is part of the value. Numbers
// are widened to eight bytes, and strings, paths and lists are preceded by their length, so that
// neighbouring items cannot run together: "ab", "c" and "a", "bc" feed different bytes.
struct FingerprintWriter {
    uint64_t hash = kFnv1a64Offset;

    void word(uint64_t value) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
            // The lowest byte goes first whatever the machine's byte order, so 0x0102 is fed as 2,
            // 1 and six zeros everywhere.
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        }
        hash = fnv1a64(hash, bytes, 8);
    }
    void u32(uint32_t value) { word(value); }
    // Sign extension keeps negatives distinct: -1 becomes 64 set bits, while the unsigned
    // 0xFFFFFFFF has only 32.
    void i32(int32_t value) { word(static_cast<uint64_t>(static_cast<int64_t>(value))); }
    // Hashes the bit pattern, not the numeric value, so 0.0 and -0.0 give different results.
    void f32(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        word(bits);
    }
    void string(std::string_view text) {
        word(text.size());
        hash = fnv1a64(hash, text);
    }
    // Lower-cased byte by byte, backslashes made slashes: the same file however it was written.
    void path(std::string_view text) {
        word(text.size());
        for (const char c : text) {
            char folded = c == '\\' ? '/' : c;
            if (folded >= 'A' && folded <= 'Z') {
                folded = static_cast<char>(folded - 'A' + 'a');
            }
            const uint8_t byte = static_cast<uint8_t>(folded);
            hash = fnv1a64(hash, &byte, 1);
        }
    }
    void strings(std::span<const std::string> list) {
        word(list.size());
        for (const std::string& s : list) {
            string(s);
        }
    }
    // Recurses through the children. A leaf still writes a child count of 0, which keeps a nested
    // node distinct from a sibling.
    void statements(const TextNodeList& list) {
        word(list.size());
        for (const TextNode& node : list) {
            u32(static_cast<uint32_t>(node.kind));
            string(node.name);
            strings(node.words);
            strings(node.values);
            statements(node.children);
        }
    }
    void animation(const GafSequenceRef& ref) {
        path(ref.path);
        u32(static_cast<uint32_t>(ref.sequence));
    }
    void flags(const ContentFlags& f) {
        for (const std::optional<bool>* flag :
             {&f.invisible, &f.isDetail, &f.inGround, &f.overWater, &f.zShadow, &f.managed, &f.useInertia}) {
            // An unset flag differs from one set to false: unset is 0, false 1, true 2.
            word(!flag->has_value() ? 0u : (**flag ? 2u : 1u));
        }
    }
};

} // namespace

// Without content the result is the bare starting value. Adding, removing or reordering a call
// below changes the fingerprint of unchanged levels too, so values stored earlier stop matching.
uint64_t GameWorld::levelContentFingerprint() const {
    FingerprintWriter out;
    if (content == nullptr) {
        return out.hash;
    }
    out.path(content->levelPath);
    out.string(content->levelId);
    out.i32(level != nullptr ? level->width : 0);
    out.i32(level != nullptr ? level->height : 0);

    out.word(content->classes.size());
    for (const ContentClass& c : content->classes) {
        out.u32(c.index);
        out.string(c.name);
        // Shifted by one so that base class 0 (written as 1) differs from no base (0); widening
        // first keeps the addition from wrapping.
        out.word(c.base.has_value() ? uint64_t{*c.base} + 1 : 0);
        out.statements(textNodesOrEmpty(c.properties));
        out.animation(c.body);
        out.animation(c.shadow);
        out.flags(c.flags);
        out.strings(c.behaviours);
    }

    out.word(content->objects.size());
    for (const ContentObject& o : content->objects) {
        out.u32(o.index);
        out.u32(o.classIndex);
        out.f32(o.position.x);
        out.f32(o.position.y);
        out.statements(textNodesOrEmpty(o.properties));
        out.animation(o.body);
        out.animation(o.shadow);
        out.flags(o.flags);
        out.strings(o.behaviours);
        // The object's own statements are hashed besides its properties because set-up reads them
        // directly: configureGenerator takes the first wait from them.
        out.statements(o.source.children);
    }

    out.word(content->paths.size());
    for (const ContentPath& p : content->paths) {
        out.i32(p.id);
        out.word(p.points.size());
        for (const ContentPosition& point : p.points) {
            out.f32(point.x);
            out.f32(point.y);
        }
    }
    return out.hash;
}

} // namespace kavel
