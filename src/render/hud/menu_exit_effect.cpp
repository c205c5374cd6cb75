// The exit show: random explosions over the menu until 400 have been drawn and all have played,
// or ten seconds have passed.

#include "render/hud/menu_exit_effect.h"
#include "content/content_model.h"
#include "render/hud/hud_renderer.h"

#include <algorithm>

namespace kavel {

namespace {

constexpr uint32_t kMaxSpawnPerStep = 6; // a count of 0..5 per step
constexpr uint32_t kSpawnWidth = 513;    // x 64..576
constexpr uint32_t kSpawnHeight = 417;   // y 32..448
constexpr int32_t kSpawnLeft = 64;
constexpr int32_t kSpawnTop = 32;
constexpr uint32_t kCursorHeld = 0x10; // a cursor carrying it is not played on

// Scales a 32-bit draw to 0..n-1 by keeping the upper half of the product: 0x80000000 with n = 6
// gives 3. The 64-bit product cannot overflow.
uint32_t boundedDraw(NativeRandomState& random, uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(random.draw()) * n) >> 32);
}

// The position is the explosion's kind, which also indexes explosionRefs and explosionBanks.
constexpr std::array<const char*, 2> kExplosionClasses = {"Small-Explosion", "Explosion"};

// Ignores case for ASCII letters only. The sizes are compared first, which keeps std::equal within
// both strings.
bool sameName(const std::string& a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The kind's sequence when its number names one of the bank's, else null.
const GafSequence* explosionSequence(const HudBank& bank, const GafSequenceRef& ref) {
    const std::vector<GafSequence>& sequences = bank.animation.sequences;
    if (ref.sequence < 1 || static_cast<size_t>(ref.sequence) > sequences.size()) {
        return nullptr;
    }
    return &sequences[static_cast<size_t>(ref.sequence) - 1];
}

} // namespace

// Runs only while active, which loadExplosionBanks sets. Each step spawns first and then plays the
// whole list, new explosions included. The draws are taken in the order count, x, y, kind, so
// changing that order changes the show for the same random state.
void MenuExitEffect::advance(uint32_t ms, int32_t fps, NativeRandomState& random,
                             const std::array<const GafSequence*, 2>& sequences, const MenuExplosionCallback& callback) {
    if (!active) {
        return;
    }
    elapsedMs += ms;
    if (elapsedMs >= kMenuExitLengthMs) {
        active = false;
        return;
    }
    // 60 frames a second give 16 ms, and an fps below 1 is taken as 60. Above 1000 the division
    // gives 0, raised to 1 so that the next line can divide by it.
    const uint64_t period = std::max<uint64_t>(1, 1000 / static_cast<uint64_t>(fps >= 1 ? fps : 60));
    // Rounds to the nearest number of periods, at least one: with 16 ms, 33 ms make (8 + 33) / 16
    // = 2 steps and 5 ms still make 1.
    const uint64_t steps = std::max<uint64_t>(1, (period / 2 + ms) / period);

    bool anyLive = false;
    for (uint64_t step = 0; step < steps; ++step) {
        uint32_t count = 0;
        // Tested before the draw, so the total can pass the limit by up to 5.
        if (spawned <= kMenuExitLastSpawnCount) {
            count = boundedDraw(random, kMaxSpawnPerStep);
        }
        // Counted before the sequences are looked up, so a kind without one still brings the show
        // nearer its end.
        spawned += count;
        for (uint32_t i = 0; i < count; ++i) {
            MenuExplosion explosion;
            explosion.x = kSpawnLeft + static_cast<int32_t>(boundedDraw(random, kSpawnWidth));
            explosion.y = kSpawnTop + static_cast<int32_t>(boundedDraw(random, kSpawnHeight));
            explosion.kind = static_cast<int32_t>(boundedDraw(random, 2));
            const GafSequence* sequence = sequences[static_cast<size_t>(explosion.kind)];
            if (sequence == nullptr) {
                continue;
            }
            const int32_t kind = explosion.kind;
            startAnimationCursor(explosion.cursor, *sequence, [&callback, kind](const GafSubframe& shown) {
                if (callback) {
                    callback(kind, shown);
                }
            });
            explosions.push_back(explosion);
        }
        for (MenuExplosion& explosion : explosions) {
            // A held cursor is not counted as live either, so it does not keep the show going.
            if ((explosion.cursor.flags & (kCursorFinished | kCursorHeld)) != 0) {
                continue;
            }
            const GafSequence* sequence =
                explosion.kind == 0 || explosion.kind == 1 ? sequences[static_cast<size_t>(explosion.kind)] : nullptr;
            if (sequence == nullptr) {
                continue;
            }
            anyLive = true;
            const int32_t kind = explosion.kind;
            advanceAnimationCursor(explosion.cursor, *sequence, static_cast<double>(ms), false,
                                   [&callback, kind](const GafSubframe& shown) {
                                       if (callback) {
                                           callback(kind, shown);
                                       }
                                   });
        }
    }
    // Both conditions are needed: early steps may draw a count of 0 and have nothing live yet.
    if (!anyLive && spawned > kMenuExitLastSpawnCount) {
        active = false;
    }
}

bool HudRenderer::loadExplosionBanks(const SceneContent& content) {
    bool usable = false;
    for (size_t kind = 0; kind < kExplosionClasses.size(); ++kind) {
        const auto found = std::find_if(content.classes.begin(), content.classes.end(), [&](const ContentClass& c) {
            return sameName(c.name, kExplosionClasses[kind]);
        });
        if (found == content.classes.end()) {
            continue;
        }
        explosionRefs[kind] = found->body;
        HudBank& bank = explosionBanks[kind];
        // A bank that already has sequences is kept, so starting the show again does not decode
        // the file again or lose its textures.
        if (bank.animation.sequences.empty()) {
            std::vector<uint8_t> bytes;
            if (resourceReader && resourceReader(explosionRefs[kind].path, bytes) &&
                decodeGaf(bytes, bank.animation, kGafModeAll)) {
                bank.textures.assign(bank.animation.images.size(), 0);
            }
        }
        const GafSequence* sequence = explosionSequence(bank, explosionRefs[kind]);
        // One playable kind is enough; explosions drawn for the other are skipped in advance.
        if (sequence != nullptr && !sequence->steps.empty()) {
            usable = true;
        }
    }
    if (usable) {
        // Starts from a fresh effect, dropping the time, count and explosions of an earlier show.
        // Without a usable kind the old state stays as it is.
        menuExit = MenuExitEffect{};
        menuExit.active = true;
    }
    return usable;
}

void HudRenderer::advanceMenuExit(uint32_t elapsedMs, int32_t fps, const MenuExitSubframeCallback& onSubframe) {
    // Looked up anew on each call; a kind whose number names no sequence is passed as null.
    const std::array<const GafSequence*, 2> sequences = {explosionSequence(explosionBanks[0], explosionRefs[0]),
                                                         explosionSequence(explosionBanks[1], explosionRefs[1])};
    menuExit.advance(elapsedMs, fps, menuRandom, sequences, [&](int32_t kind, const GafSubframe& step) {
        if (onSubframe) {
            onSubframe(explosionRefs[static_cast<size_t>(kind)].path, step);
        }
    });
}

} // namespace kavel
