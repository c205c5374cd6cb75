#include "world/content_readings/velocity_bound.h"

#include "content/level.h"
#include "content/property_readers.h"
#include "world/content_readings/property_lookups.h"
#include "world/game_world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace kavel {

namespace {

// A body's velocity grows from its thrusts and top speed (the more for a light body), a hit's push
// of 40 / weight and a route's pull back toward its line (a hundredth of a distance); it passes
// from body to body in hits and contacts, a surprise doubles the player's thrust, and friction lets
// it build up over steps. The margin covers those: no world of sound content comes near it.
constexpr double kVelocityMargin = 256.0;

void growBySpeeds(double& fastest, const TextNodeList& properties) {
    const TextNodeList& thrust = findBlockChildren(properties, "Thrust");
    const float weight = readPropertyFloat(findBlockChildren(properties, "Weight"), "Initial", 1.0f);
    const double lightest = weight > 0.0f && weight < 1.0f ? static_cast<double>(weight) : 1.0;
    const float speeds[] = {readPropertyFloat(thrust, "Max", 0.0f), readPropertyFloat(thrust, "Min", 0.0f),
                            readPropertyFloat(thrust, "Initial", 0.0f),
                            readPropertyFloat(properties, "Speed-max", 0.0f), 40.0f};
    for (float speed : speeds) {
        const double v = std::fabs(static_cast<double>(speed)) / lightest;
        if (std::isfinite(v)) {
            fastest = std::max(fastest, v);
        }
    }
}

} // namespace

float levelVelocityBound(const GameWorld& world) {
    double fastest = 1.0;
    double reach = 0.0;
    if (world.content != nullptr) {
        // Placements share their class's list unless they refine it: each list is read once.
        std::unordered_set<const TextNodeList*> seen;
        const auto grow = [&](const SharedTextNodes& properties) {
            if (properties != nullptr && seen.insert(properties.get()).second) {
                growBySpeeds(fastest, *properties);
            }
        };
        for (const ContentClass& cls : world.content->classes) {
            grow(cls.properties);
        }
        for (const SharedTextNodes& properties : world.loadedObjectProperties) {
            grow(properties);
        }
        // A route's pull: twice the farthest a body of the world stands from the origin.
        for (const ContentObject& o : world.content->objects) {
            if (std::isfinite(o.position.x) && std::isfinite(o.position.y)) {
                reach = std::max({reach, std::fabs(static_cast<double>(o.position.x)),
                                  std::fabs(static_cast<double>(o.position.y))});
            }
        }
    }
    if (world.level != nullptr) {
        reach = std::max({reach, 64.0 * world.level->width, 32.0 * world.level->height});
    }
    const double bound = kVelocityMargin * fastest + 2.0 * reach;
    return bound < std::numeric_limits<float>::max() ? static_cast<float>(bound) : std::numeric_limits<float>::max();
}

} // namespace kavel
