/*
 * Finds what a moving point or circle touches by sweeping it through the navigation graph. The
 * broad phase walks the graph's sorted endpoints and yields owner tags; each tag is turned into a
 * contact body from the world's present state, filtered by the contact rules and tested with the
 * geometry of its class. All of this happens in navigation space, so positions known only in level
 * pixels are converted first. The sweep changes no actor or projectile, but it may refresh stale
 * endpoint coordinates in the graph.
 */
#include "world/interactions/contact_engine.h"

#include "content/level.h"
#include "world/content_readings/classification.h"
#include "world/math/contact_geometry.h"
#include "world/game_world.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// The three scales belong together: 35.777 × 0.8944 is 32 and 35.777 × 0.4472 is 16, which cancels
// the divisions in contactNavPoint. Changing one alone breaks the round trip between pixels and
// navigation space.
constexpr float kNavScale = 35.7770881652832f;
constexpr float kPixelXScale = 0.8944271802902222f;
constexpr float kPixelYScale = 0.4472135901451111f;
// Half the side of a square inscribed in a circle of radius 1: a box body of size 10 reaches about
// 7.07 from its centre along each axis.
constexpr float kHalfDiagonal = 0.70710677f;
// The top bits of a tag tell its kind: this bit marks a terrain box index, the next a projectile
// id, and a tag with neither is a plain actor index. This bit is tested first, so it wins over the
// others.
constexpr uint64_t kDecorBit = uint64_t{1} << 63;
constexpr uint64_t kProjectileBit = uint64_t{1} << 62;
// Read only on projectile tags: it makes the described projectile hidden, and the mask below
// strips it so the id still looks up.
constexpr uint64_t kGhostBit = uint64_t{1} << 61;
constexpr uint64_t kProjectileIdMask = ~(kDecorBit | kProjectileBit | kGhostBit);
// A fresh shot passes its shooter while its age is at most this.
constexpr uint32_t kOwnerGraceMs = 499;

// The generation must match as well as the id, so a body that later takes over the owner's slot
// does not count as the owner.
bool ownedBy(const ContactBody& body, const ContactBody& owner) {
    return body.ownerId == owner.bodyId && body.ownerGeneration == owner.generation;
}

bool isKind(uint32_t kind, ActorKind code) { return kind == static_cast<uint32_t>(code); }

float boxValue(const NativeNavGraphObject& object, bool vAxis, bool maximum) {
    if (vAxis) {
        return maximum ? object.vMax : object.vMin;
    }
    return maximum ? object.uMax : object.uMin;
}

} // namespace

// 64 pixels right gives about (35.78, -35.78) and 32 pixels down gives (35.78, 35.78). The two
// steps come out equally long, which removes the flattening of the level's 2:1 view, so circles
// can be tested as true circles.
Vec2 contactNavPoint(float x, float y) {
    return {(y / 32.0f + x / 64.0f) * kNavScale, (y / 32.0f - x / 64.0f) * kNavScale};
}

// The inverse of contactNavPoint, apart from rounding: (35.78, -35.78) gives (64, 0) again.
Vec2 contactPixelPoint(Vec2 nav) { return {(nav.x - nav.y) * kPixelXScale, (nav.x + nav.y) * kPixelYScale}; }

uint32_t wrapToUint32(double value) {
    if (!std::isfinite(value) || value < 0.0) {
        return 0;
    }
    // The reduction is done in double because converting a value beyond 32 bits straight to
    // uint32_t is undefined. 4294967297.9 truncates to 4294967297 and wraps to 1.
    return static_cast<uint32_t>(std::fmod(std::trunc(value), 4294967296.0));
}

bool canContact(const ContactBody& mover, const ContactBody& other) {
    // Id 0 stands for no body, which is why actor and terrain ids are built as index or tag plus
    // one.
    if (mover.bodyId == 0 || other.bodyId == 0 || mover.bodyId == other.bodyId) {
        return false;
    }
    if (mover.contactClass == kContactPoint && other.contactClass == kContactPoint) {
        return false;
    }
    // The rules differ by side. Ammunition that moves passes other ammunition; any other mover
    // passes its own shot while that is fresh, and for good when the shot ignores its owner.
    if (isKind(mover.kind, ActorKind::Ammo)) {
        if (isKind(other.kind, ActorKind::Ammo)) {
            return false;
        }
    } else if (isKind(other.kind, ActorKind::Ammo)) {
        if (other.age <= kOwnerGraceMs && ownedBy(other, mover)) {
            return false;
        }
        if (other.bodyType == kContactActor && other.ignoresOwner && ownedBy(other, mover)) {
            return false;
        }
    }
    // The mirrored case, where the young body is the mover and meets its own owner. It holds for a
    // mover of any kind with the actor body type: at age 499 it passes, at 500 it may touch.
    if (mover.bodyType == kContactActor && mover.age <= kOwnerGraceMs && ownedBy(mover, other)) {
        return false;
    }
    return true;
}

// Walks each axis from the mover's own endpoint in the direction of motion until the endpoints lie
// out of reach, and tests the object behind each endpoint twice: against the whole swept area,
// then against the mover placed near that endpoint on its path.
std::vector<uint64_t> queryGraphCandidates(NativeNavGraph& graph, uint64_t moverObject, Vec2 from, Vec2 to,
                                           float radius) {
    std::vector<uint64_t> tags;
    if (moverObject >= graph.objects.size() || !graph.objects[moverObject].live) {
        return tags;
    }
    const NativeNavGraphObject own = graph.objects[moverObject];
    const float destMin[2] = {to.x - radius, to.y - radius};
    const float destMax[2] = {to.x + radius, to.y + radius};
    const float ownMin[2] = {own.uMin, own.vMin};
    const float ownMax[2] = {own.uMax, own.vMax};
    float sweptMin[2];
    float sweptMax[2];
    for (int i = 0; i < 2; ++i) {
        sweptMin[i] = std::min(ownMin[i], destMin[i]);
        // The swept box joins the box the graph holds for the mover with the square around the
        // destination, so it covers the whole move.
        sweptMax[i] = std::max(ownMax[i], destMax[i]);
    }
    const float fromAxis[2] = {from.x, from.y};
    const float toAxis[2] = {to.x, to.y};
    uint64_t lastAccepted = kNavNoObject;
    for (int axisIndex = 0; axisIndex < 2; ++axisIndex) {
        // An axis on which the low edge stays put is not walked. The graph must therefore still
        // hold the mover's box from before the move: if it were already updated to the destination
        // with this radius, both axes would be skipped and nothing found.
        if (destMin[axisIndex] == ownMin[axisIndex]) {
            continue;
        }
        const bool vAxis = axisIndex == 1;
        const int other = 1 - axisIndex;
        NativeNavGraphAxis& axis = vAxis ? graph.axisV : graph.axisU;
        // The walk stops on the first coordinate beyond the limit, so stale coordinates could end
        // it too early or too late.
        if (!axis.coordinatesValid) {
            axis.refreshCoordinates(graph.objects, vAxis);
        }
        const bool positive = ownMin[axisIndex] < destMin[axisIndex];
        // The walk goes one radius past the destination square. With radius 8 and destination 100,
        // it ends at 116 when moving up the axis and at 84 when moving down.
        const float limit = positive ? destMax[axisIndex] + radius : destMin[axisIndex] - radius;
        // The motion line: other = slope × this + intercept; a move without extent along this axis
        // keeps the destination's other coordinate.
        const float run = toAxis[axisIndex] - fromAxis[axisIndex];
        // From (0, 0) to (10, 5) the slope on the u axis is 0.5 and the intercept 0, so a centre
        // at u 6 has v 3. Without the zero check a move along the other axis alone would divide by
        // zero.
        const float slope = run != 0.0f ? (toAxis[other] - fromAxis[other]) / run : 0.0f;
        const float intercept = run != 0.0f ? fromAxis[other] - slope * fromAxis[axisIndex] : toAxis[other];
        uint32_t e = axis.endpointOf(moverObject, positive ? 0 : 1);
        // The step count caps the walk at about the number of endpoints, so a chain that links
        // back on itself cannot hold it forever.
        for (size_t steps = 0; e != kNavNoEndpoint && steps <= axis.endpoints.size(); ++steps) {
            e = positive ? axis.endpoints[e].upper : axis.endpoints[e].lower;
            if (e == kNavNoEndpoint) {
                break;
            }
            const NativeNavEndpoint& endpoint = axis.endpoints[e];
            if (positive ? endpoint.coordinate > limit : endpoint.coordinate < limit) {
                break;
            }
            const uint64_t index = NativeNavGraphAxis::keyObject(endpoint.key);
            // Only the object accepted last is held back. Its two endpoints in a row give one tag,
            // but if another object is accepted in between, the first is listed again.
            if (index >= graph.objects.size() || index == moverObject || index == lastAccepted) {
                continue;
            }
            const NativeNavGraphObject& object = graph.objects[index];
            if (!object.live || object.probe) {
                continue;
            }
            bool near = true;
            for (int i = 0; i < 2; ++i) {
                const float lo = boxValue(object, i == 1, false);
                const float hi = boxValue(object, i == 1, true);
                // Both bounds of the swept box are shifted down by half a unit: a sweep from 10 to
                // 20 meets boxes that begin by 19.5 and end at 9.5 or later. The negated form also
                // rejects a NaN.
                if (!(lo <= sweptMax[i] - 0.5f && sweptMin[i] - 0.5f <= hi)) {
                    near = false;
                }
            }
            if (!near) {
                continue;
            }
            // The centre is put half a radius before the endpoint: with radius 8 and an endpoint
            // at 100 on the way up, it stands at 96 and spans 88 to 104. The path line supplies
            // the other coordinate, which usually decides the test.
            const float walk = positive ? endpoint.coordinate - radius * 0.5f : endpoint.coordinate + radius * 0.5f;
            float centre[2];
            centre[axisIndex] = walk;
            centre[other] = slope * walk + intercept;
            bool touches = true;
            for (int i = 0; i < 2; ++i) {
                const float lo = boxValue(object, i == 1, false);
                const float hi = boxValue(object, i == 1, true);
                if (!(centre[i] - radius <= hi && lo <= centre[i] + radius)) {
                    touches = false;
                }
            }
            if (touches) {
                tags.push_back(object.owner);
                lastAccepted = index;
            }
        }
    }
    return tags;
}

// Gives identity, ownership, age and contact class only. Size, position, shape and hiding are
// added by describeGraphContact, so a body taken straight from here is not ready to be the other
// side of a sweep.
ContactBody GameWorld::describeActorContact(uint64_t actor) const {
    ContactBody body;
    if (actor >= actors.size()) {
        return body;
    }
    const ActorState& state = actors[actor];
    body.bodyId = actor + 1;
    body.kind = static_cast<uint32_t>(actorKind(actor));
    body.generation = state.generation;
    body.ownerGeneration = state.ownerGeneration;
    body.age = wrapToUint32(state.ageMs);
    if (content != nullptr && actor < content->objects.size()) {
        const ContentObject& object = content->objects[actor];
        if (object.owner) {
            // Shifted by one like bodyId, so that ownedBy can compare the two directly.
            body.ownerId = uint64_t{*object.owner} + 1;
        }
        body.ignoresOwner = state.settings.ignoresOwner;
    }
    if (isKind(body.kind, ActorKind::Ammo) || isKind(body.kind, ActorKind::Thing)) {
        // A size of 1.9 makes a point and 2.0 a circle. Kinds not named in this chain keep the
        // default class of ContactBody.
        body.contactClass = state.bodySize < 2.0f ? kContactPoint : kContactCircle;
    } else if (isKind(body.kind, ActorKind::Fx)) {
        body.contactClass = kContactNone;
    } else if (isKind(body.kind, ActorKind::Lift) || isKind(body.kind, ActorKind::Gate)) {
        body.contactClass = kContactBox;
    }
    return body;
}

// Resolves the tag against the world as it is now, so a graph object that outlived its actor or
// projectile yields nothing instead of a stale contact.
std::optional<ContactBody> GameWorld::describeGraphContact(uint64_t tag) const {
    if ((tag & kDecorBit) != 0) {
        const uint64_t index = tag & ~kDecorBit;
        if (level == nullptr || index >= level->terrainBoxes.size()) {
            return std::nullopt;
        }
        const TerrainBox& entry = level->terrainBoxes[index];
        ContactBody body;
        // The decor bit stays in the id, so a terrain box cannot share an id with an actor of the
        // same index.
        body.bodyId = tag + 1;
        body.bodyType = entry.water ? kContactWaterDecor : kContactSolidDecor;
        // A box that is not solid is tested as the single segment from its minimum corner to its
        // maximum corner.
        body.contactClass = entry.solid ? kContactBox : kContactSegment;
        body.hidden = entry.absorbed;
        body.shape[0] = entry.minX;
        body.shape[1] = entry.minY;
        body.shape[2] = entry.maxX;
        body.shape[3] = entry.maxY;
        return body;
    }
    if ((tag & kProjectileBit) != 0) {
        const uint64_t id = tag & kProjectileIdMask;
        const auto found = projectileIds.find(id);
        if (found == projectileIds.end() || found->second >= projectiles.size()) {
            return std::nullopt;
        }
        const Projectile& projectile = projectiles[found->second];
        const bool carried = projectile.carrier.has_value() && *projectile.carrier < actors.size();
        // The id is compared again because the map gives only an index, and that slot may hold
        // another projectile by now. The negated size test rejects NaN along with zero and
        // negative sizes.
        if (!projectile.live || carried || projectile.id != id || !(projectile.size > 0.0f)) {
            return std::nullopt;
        }
        ContactBody body;
        body.bodyId = id | kProjectileBit;
        body.kind = static_cast<uint32_t>(ActorKind::Ammo);
        body.ownerId = projectile.ownerActor + 1;
        body.generation = projectile.generation;
        body.ownerGeneration = projectile.ownerGeneration;
        body.age = wrapToUint32(projectile.ageMs);
        body.ignoresOwner = projectile.ignoreOwner;
        body.size = projectile.size;
        body.contactClass = projectile.size < 2.0f ? kContactPoint : kContactCircle;
        body.hidden = (tag & kGhostBit) != 0 || !isProjectileVisible(projectile);
        body.position = projectile.navAnchor ? Vec2{projectile.navAnchor->point.u, projectile.navAnchor->point.v}
                                             : contactNavPoint(projectile.x, projectile.y);
        return body;
    }
    if (tag >= actors.size()) {
        return std::nullopt;
    }
    const ActorState& state = actors[tag];
    if (!state.alive || !(state.bodySize > 0.0f)) {
        return std::nullopt;
    }
    ContactBody body = describeActorContact(tag);
    body.size = state.bodySize;
    const ContentObject* object = content != nullptr && tag < content->objects.size() ? &content->objects[tag] : nullptr;
    // The navigation anchor comes first, since it is already in navigation space; the content
    // position is the fallback and needs converting.
    if (const NavAnchor* anchor = state.navPoint()) {
        body.position = {anchor->point.u, anchor->point.v};
    } else if (object != nullptr) {
        body.position = contactNavPoint(object->position.x, object->position.y);
    }
    if (body.contactClass == kContactBox) {
        const float half = body.size * kHalfDiagonal;
        body.shape[0] = body.position.x - half;
        body.shape[1] = body.position.y - half;
        body.shape[2] = body.position.x + half;
        body.shape[3] = body.position.y + half;
    }
    const bool mechanism = state.lift.has_value() || state.gate.has_value() || !state.generatorEntries.empty();
    const bool invisible = object != nullptr && object->flags.invisible.value_or(false);
    // The first matching case decides. A body without a contact class, one carried invisibly or a
    // running mechanism is hidden whatever its settings say; keepBoxWhenInvisible counts only for
    // the last case.
    if (body.contactClass == kContactNone || state.carriedInvisible) {
        body.hidden = true;
    } else if ((isKind(body.kind, ActorKind::Lift) || isKind(body.kind, ActorKind::Gate) ||
                isKind(body.kind, ActorKind::StaticGen)) &&
               mechanism && !state.visible) {
        // The mechanism's animation runs while its solid flag is clear.
        body.hidden = true;
    } else if (invisible || state.carriedHidden) {
        body.hidden = object == nullptr || !state.settings.keepBoxWhenInvisible;
    }
    return body;
}

// Returns one contact for the whole move. The mover's own size is not read: the radius argument
// gives its extent, and its contact class only chooses between point and circle tests.
GraphSweepContact GameWorld::sweepGraphContact(NativeNavGraph& graph, uint64_t moverObject, const ContactBody& mover,
                                               Vec2 from, Vec2 to, float radius, bool smallMovers) const {
    GraphSweepContact result;
    const bool small = mover.contactClass == kContactPoint;
    // Untestable means that no sweep was made, not that the way is free. Circles are tested in any
    // case, points only when the caller asks for small movers.
    if (mover.contactClass != kContactCircle && !(small && smallMovers)) {
        result.untestable = true;
        return result;
    }
    if (moverObject >= graph.objects.size() || !graph.objects[moverObject].live) {
        return result;
    }
    bool bestIsItem = false;
    for (const uint64_t tag : queryGraphCandidates(graph, moverObject, from, to, radius)) {
        const std::optional<ContactBody> candidate = describeGraphContact(tag);
        if (!candidate || candidate->hidden || !canContact(mover, *candidate)) {
            continue;
        }
        const Vec2 a{candidate->shape[0], candidate->shape[1]};
        const Vec2 b{candidate->shape[2], candidate->shape[3]};
        std::optional<Vec2> point;
        switch (candidate->contactClass) {
        case kContactNone:
            break;
        case kContactPoint:
            point = candidate->position;
            break;
        case kContactSegment:
            if (small) {
                point = segmentAxisSegmentCrossing(from, to, a, b);
            } else {
                // The test at the destination goes first; the one that follows the path from its
                // start is tried only when the first finds nothing.
                point = circleAxisSegmentContact(to, radius, a, b);
                if (!point) {
                    point = circleLineCrossing(from, to, radius, a, b);
                }
            }
            break;
        case kContactBox:
            if (small) {
                // The corners run round the box, so each joined to the next gives its four edges.
                // The first edge crossed in this order supplies the point, even if the path
                // crosses another edge too.
                const Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
                for (int k = 0; k < 4 && !point; ++k) {
                    point = segmentAxisSegmentCrossing(from, to, corners[k], corners[(k + 1) % 4]);
                }
            } else {
                point = sweptCircleBoxContact(from, to, radius, a, b);
            }
            break;
        case kContactCircle:
            // Against a circle, a moving point is tested along its path, but a moving circle only
            // at its destination.
            point = small ? segmentCircleEntryPoint(from, to, candidate->position, candidate->size, true)
                          : circleCircleContact(to, radius, candidate->position, candidate->size);
            break;
        default:
            // An unknown class flags the result and the loop goes on, so found and untestable can
            // both be set.
            result.untestable = true;
            continue;
        }
        if (!point) {
            continue;
        }
        // Set for any ammunition actor that is touched, even if another contact is returned in the
        // end.
        if (candidate->bodyType == kContactActor && isKind(candidate->kind, ActorKind::Ammo)) {
            result.touchedAmmo = true;
        }
        const bool isItem = isKind(candidate->kind, ActorKind::Item);
        bool take = false;
        // Anything solid outranks an item: an item gives way to the first other contact, however
        // near it is, and cannot win the place back. Between two of the same rank the offsets from
        // the destination decide, not those from the start.
        if (!result.found) {
            take = true;
        } else if (isItem && !bestIsItem) {
            take = false;
        } else if (!isItem && bestIsItem) {
            take = true;
        } else {
            take = !isFartherContact({result.point.x - to.x, result.point.y - to.y},
                                     {point->x - to.x, point->y - to.y});
        }
        if (take) {
            result.found = true;
            result.tag = tag;
            result.point = *point;
            bestIsItem = isItem;
        }
    }
    return result;
}

std::optional<uint64_t> firstCarriedProjectile(const GameWorld& world, uint64_t actor) {
    for (uint64_t i = 0; i < world.projectiles.size(); ++i) {
        if (world.projectiles[i].carrier && *world.projectiles[i].carrier == actor) {
            return i;
        }
    }
    return std::nullopt;
}

bool GameWorld::usesGraphContacts() const {
    // False only for a level that has collision edges but no terrain boxes. No level, or a level
    // with neither, still uses the graph.
    return level == nullptr || !(level->terrainBoxes.empty() && !level->collisionEdges.empty());
}

} // namespace kavel
