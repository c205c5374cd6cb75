#pragma once

// The hashes the sample levels' recorded replays reach, every 100 ticks and at their end (tick
// 1800). Runs of one build agree with each other whatever they play; these tie the replays to how
// the levels played when the hashes were taken, so a change in what a legal level does fails here.
// A commit that changes a value says why the play changed. To refresh one, run its test and copy
// the list from its printed "stored hashes" line.

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace kavel::replay::stored {

using Hashes = std::array<uint64_t, 18>;

// UNDERGROUND/T1U1 to T2U1 with the enemy AI off (milestone_script.h).
inline constexpr Hashes kMilestone = {0x092a1ad46dbf5be2u, 0x745b217a3560ffc0u, 0x532f7dfd5e7fb578u,
                                     0x418413d9292902afu, 0x91f3c165e8cf5f13u, 0x2e613b96351ac898u,
                                     0xbc55a8b4e0e1e473u, 0x0bb221d83b26ef18u, 0x15239ee87fdb2824u,
                                     0xdc7c450025accd43u, 0xe12ad31c3d1cb9bfu, 0x08f2fec3a2112fe0u,
                                     0x709e977d968d95fdu, 0x6a9fd7d8da9a381au, 0x67a038092f37db49u,
                                     0x39036559aa96cd97u, 0xb8d9610baba2b152u, 0x4c75d112008f2bcfu};

// With the enemy AI on: UNDERGROUND/T1U1's tank and HITEK/T1H1's spider (ai_replay_test.cpp).
inline constexpr Hashes kTankHunt = {0xe7aa634172764b0au, 0x554b9be36b1275fdu, 0x05acf62bb2a8aea0u,
                                    0x59fb9d3e45558fdfu, 0xa673f8feb6ee060eu, 0xf1662926b4931d9bu,
                                    0xbfcc19b6510b5a92u, 0xdac0a6ba6e98b643u, 0x600e1b7e6f52aa81u,
                                    0x5bdbd933c601efe1u, 0x78a14ccf15487a29u, 0xe86a2b6994e721d1u,
                                    0xe8186b72f846f135u, 0xd7486b20185781f0u, 0x5bfbd03d61dd6436u,
                                    0x45c240074ce2b29fu, 0x95ca3a77c7b95606u, 0x223699755a6f0dbdu};
inline constexpr Hashes kSpiderHunt = {0x25dc7cf4823f393cu, 0x03ba0dced0661988u, 0x46bd468ed664790du,
                                      0x5db03a1dc324cfc0u, 0xfcf6a134a54ee43cu, 0x24c06734e4768c7au,
                                      0xa4e27a44f9c4f1f6u, 0xb17f0686f4f9a05eu, 0xc6028cf197d25ddau,
                                      0x38b019927500046du, 0x2e32915012a0ba10u, 0xb79be7b423d93897u,
                                      0xf8e7b95914b112a4u, 0x29e583ff0759431fu, 0xbde59f9cd6a6a653u,
                                      0xa1e34e2a2d34b6bdu, 0xf6af994e0c4fa6efu, 0xf64349d929ce2df6u};

// The hashes as the lists here spell them.
inline std::string hashList(const std::vector<uint64_t>& hashes) {
    std::string text = "{";
    for (size_t i = 0; i < hashes.size(); ++i) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%s0x%016" PRIx64 "u", i == 0 ? "" : (i % 3 == 0 ? ",\n " : ", "), hashes[i]);
        text += hex;
    }
    return text + "}";
}

// Empty when `played` is `stored`; otherwise where the replay first plays differently, and how to
// store its new hashes in `header`.
inline std::string playedDifferently(const std::string& replay, const std::vector<uint64_t>& played,
                                     std::span<const uint64_t> stored, int every,
                                     const char* header = "tests/world/tick/replay_hashes.h") {
    if (std::equal(played.begin(), played.end(), stored.begin(), stored.end())) {
        return {};
    }
    size_t first = 0;
    while (first < played.size() && first < stored.size() && played[first] == stored[first]) {
        ++first;
    }
    char where[160];
    std::snprintf(where, sizeof where, "hash %zu of %zu differs first, hashes taken every %d ticks and at the end",
                  first + 1, played.size(), every);
    return replay + " now plays differently from its stored hashes (" + where +
           "). If that is meant, store the new hashes in " + header +
           " in a commit that says why the level plays differently:\n" + hashList(played);
}

} // namespace kavel::replay::stored
