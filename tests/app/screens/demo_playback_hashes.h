#pragma once

// The world hashes of the sample world's demo played to its end from a fresh start: after ticks
// 100, 200, 300 and 400, and once it has ended. Runs of one build agree with each other whatever
// they play; these tie the demo to how it played when they were taken. A commit that changes them
// says why the demo plays differently. To refresh, run the demo playback test and copy the list from
// its printed "stored hashes" line.

#include <array>
#include <cstdint>

namespace kavel::demo_hashes {

inline constexpr int kEvery = 100;
inline constexpr std::array<uint64_t, 5> kDemo = {0x0f4658285152e449u, 0x59449b57bd4e19fau, 0xffe1b5af92b566a9u,
                                                 0x7497f9c221bdfaf7u, 0x22f91c7fc9d2b4a4u};

} // namespace kavel::demo_hashes
