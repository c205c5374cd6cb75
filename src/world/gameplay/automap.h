#pragma once

// What the HUD's map panel shows: the speed reading, the markers of nearby objects and the picture
// of the whole level.

#include "content/content_model.h"
#include "content/level.h"
#include "content/rgba_image.h"

#include <cstdint>
#include <string>

namespace kavel {

// Marker categories.
inline constexpr int32_t kMarkerOther = 0;
inline constexpr int32_t kMarkerPlayer = 1;
inline constexpr int32_t kMarkerKey = 2;
inline constexpr int32_t kMarkerLift = 3;

struct AutomapMarker {
    int32_t x = 0;
    int32_t y = 0;
    int32_t category = 0;
    bool valid = false; // an invalid marker is not drawn
};

struct AutomapCategory {
    int32_t category = 0;
    bool valid = false;
};

// The category of one object, kept while the object keeps the same property list and body path.
struct AutomapCategoryCache {
    SharedTextNodes properties;
    std::string path;
    AutomapCategory result;
    bool filled = false;
};

// The three-digit speed reading, -999..999; 0 for a non-finite speed.
int32_t speedometerReading(float speed);
AutomapCategory automapCategory(const ContentObject& object);
AutomapCategory cachedAutomapCategory(AutomapCategoryCache& cache, const ContentObject& object);
// Invalid for a dead or invisible object, one 960 pixels or more from the player, or one the map
// does not show.
AutomapMarker automapMarker(const ContentObject& object, bool alive, bool isPlayer, ContentPosition player,
                            int32_t baseY, AutomapCategoryCache* cache);
// The level's tile layers drawn scaled into width x height; an empty image for a size outside
// 1..4096 or a level without cells.
RgbaImage buildAutomapRaster(const Level& level, int32_t width, int32_t height);
// The nearest source index of destination index i when n source samples are stretched over m.
int32_t scaleSampleIndex(int32_t i, int32_t n, int32_t m);

} // namespace kavel
