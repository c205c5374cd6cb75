/*
 * Answers whether a straight stretch of a route is blocked, and by which graph object. Both
 * spiderNavigationObstacle overloads end in one firstObstacleOnSegment call, whose filter passes
 * owner tags to blocksNavigation. That function reads the tag's top bits first and then judges an
 * actor by its present state in the world, not by what the graph recorded.
 */
#include "world/infrastructure/nav_route_filter.h"

#include "ai/navigation/route_checks.h"
#include "content/level.h"
#include "world/infrastructure/nav_obstacle_sync.h"

namespace kavel {

namespace {

// Set in both projectile tags, 0x4000000000000000 and 0x6000000000000000, so one test covers solid
// and ghost projectiles alike.
constexpr uint64_t kProjectileOwnerBit = uint64_t{1} << 62;

} // namespace

bool classHasSubType(const ContentObject& object, std::string_view word) {
    // An object without a sub-type (no property, no folder) matches no word, not even "".
    const std::string subType = objectSubType(object);
    return !subType.empty() && namesEqualIgnoringCase(subType, word);
}

bool blocksNavigation(const GameWorld& world, uint64_t self, std::optional<uint64_t> ignored, uint64_t owner) {
    if ((owner & kNavOwnerDecor) != 0) {
        const uint64_t index = owner & ~kNavOwnerDecor;
        if (world.level == nullptr || index >= world.level->terrainBoxes.size()) {
            return false;
        }
        return !world.level->terrainBoxes[index].water;
    }
    if ((owner & kProjectileOwnerBit) != 0) {
        return false;
    }
    // A tag with neither top bit set is an actor index; the range test comes first because
    // everything below indexes by it.
    if (owner >= world.actors.size() || owner == self || (ignored && owner == *ignored)) {
        return false;
    }
    const int32_t kind = static_cast<int32_t>(world.actorKind(owner));
    if (kind == static_cast<int32_t>(ActorKind::Ammo)) {
        return false;
    }
    static const ContentObject noObject;
    // An actor without a content entry is judged with a default object, so its own state and kind
    // still count.
    const ContentObject& object = world.content != nullptr && owner < world.content->objects.size()
                                      ? world.content->objects[owner]
                                      : noObject;
    if (!isActorObstacle(world.actors[owner], object, kind)) {
        return false;
    }
    const ActorSettings& settings = world.actors[owner].settings;
    return !settings.itemSubType || !settings.onlyForPlayerItem;
}

std::optional<NativeNavObstacle> GameWorld::spiderNavigationObstacle(uint64_t self, std::optional<uint64_t> ignored,
                                                                     NativeNavPoint from, NativeNavPoint to,
                                                                     NativeNavPoint clearance, bool pointQuery) const {
    if (!navGraph) {
        return std::nullopt;
    }
    const NativeNavOwnerFilter filter = [this, self, ignored](uint64_t owner) {
        return blocksNavigation(*this, self, ignored, owner);
    };
    return firstObstacleOnSegment(*navGraph, from, to, clearance.u, clearance.v, pointQuery, filter, false);
}

std::optional<NativeNavObstacle> GameWorld::spiderNavigationObstacle(const Projectile& missile, NativeNavPoint from,
                                                                     NativeNavPoint to, NativeNavPoint clearance,
                                                                     bool pointQuery) const {
    const bool carried = missile.carrier.has_value() && *missile.carrier < actors.size();
    // A missile flown by an actor must not be stopped by its own body, so the carrier counts as
    // self.
    const uint64_t self = carried ? *missile.carrier : kNoIndex;
    // The target is the ignored actor, or its own body would block the last stretch of the route
    // to it.
    return spiderNavigationObstacle(self, missile.targetActor, from, to, clearance, pointQuery);
}

} // namespace kavel
