// Moving the shape of a body in the birth test.

#include "content/terrain_metadata.h"
#include "world/records/generator_entry.h"

#include <algorithm>

namespace kavel {

// Moves the shape to a world position, converted to navigation space: x = 64, y = 32 gives u = 2 *
// kNavigationHalfStep and v = 0. The offset is taken before the centre is overwritten, because the
// corners are stored as absolute points and must shift by the same amount.
void ObstacleShape::moveTo(float x, float y) {
    const float u = (x / 64.0f + y / 32.0f) * kNavigationHalfStep;
    const float v = (y / 32.0f - x / 64.0f) * kNavigationHalfStep;
    const float du = u - centreU;
    const float dv = v - centreV;
    centreU = u;
    centreV = v;
    const int cornerCount = kind == kObstacleShapeSegment ? 2 : (kind == kObstacleShapeBox ? 4 : 0);
    for (int i = 0; i < cornerCount; ++i) {
        corners[static_cast<size_t>(i)][0] += du;
        corners[static_cast<size_t>(i)][1] += dv;
    }
    if (kind == kObstacleShapePoint || kind == kObstacleShapeSmallPoint) {
        minU = maxU = u;
        minV = maxV = v;
    } else if (kind == kObstacleShapeCentredSquare) {
        minU = u - size;
        minV = v - size;
        maxU = u + size;
        maxV = v + size;
    } else if (cornerCount > 0) {
        // The bounds start inverted so that the first corner replaces them. Kinds matching none of
        // these branches keep their old bounds.
        minU = minV = 999999.0f;
        maxU = maxV = -999999.0f;
        for (int i = 0; i < cornerCount; ++i) {
            const auto& corner = corners[static_cast<size_t>(i)];
            minU = std::min(minU, corner[0]);
            minV = std::min(minV, corner[1]);
            maxU = std::max(maxU, corner[0]);
            maxV = std::max(maxV, corner[1]);
        }
    }
}

} // namespace kavel
