#pragma once

// The levels of the sample world: their paths, sizes and the places the benchmark scenes use.

#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

struct SampleSpot {
    float x = 0.0f;
    float y = 0.0f;
};

struct SampleLevelSpec {
    std::string folder; // UNDERGROUND, CAVE, HITEK or CPU
    std::string name;   // T1U1 ...
    std::string title;
    std::string id;
    int32_t width = 36; // map cells
    int32_t height = 36;
    std::vector<SampleSpot> crowds;    // spots that get a group of enemies around them
    std::vector<SampleSpot> openSpots; // kept free of inner walls and water
    std::vector<SampleSpot> burners;   // burner enemies placed near these spots
    int32_t generators = 0;
    bool hasStart = false; // the player starts at `start`
    SampleSpot start;

    std::string mapPath() const { return folder + "/" + name + ".3DG"; }
};

// The 25 levels of the debug level list, in its order.
const std::vector<SampleLevelSpec>& sampleLevelCatalogue();

inline constexpr int32_t kSampleGeneratorCount = 35;

} // namespace kavel
