// The birth cycle of generators: each "generator" block waits, then holds its body solid for the
// birth phase and gives birth at its end, unless something stands on the birth place.

#include "content/property_readers.h"
#include "content/terrain_metadata.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"
#include "world/interactions/spawn_support.h"

#include <algorithm>
#include <cctype>

namespace kavel {
namespace {

// The comparisons are strict, so boxes that merely touch do not overlap: 0 to 10 against 10 to 20
// fails at 10 > 10.
bool overlaps(const ObstacleShape& a, const ObstacleShape& b) {
    return a.minU < b.maxU && a.maxU > b.minU && a.minV < b.maxV && a.maxV > b.minV;
}

// "true", "yes" or "1", case ignored, one ";" dropped.
bool readsTrue(std::string value) {
    if (!value.empty() && value.back() == ';') {
        value.pop_back();
    }
    for (char& c : value) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value == "true" || value == "yes" || value == "1";
}

bool keepsBoxWhenInvisible(const TextNodeList& list) {
    return readsTrue(propertyValueOr(list, "Keep-bb-when-invisible", std::string()));
}

} // namespace

// Fills out with the actor's shape at its present position and returns it; a bad index leaves the
// cleared shape. It is not a pure query: it also refreshes the actor's navigation box and anchor,
// which is why the actor is marked dirty even when the caller only wants an overlap test.
ObstacleShape& GameWorld::actorObstacleShape(ObstacleShape& out, size_t a) {
    out = ObstacleShape{};
    if (a >= actors.size() || content == nullptr || a >= content->objects.size()) {
        return out;
    }
    markActorDirty(a);
    ActorState& actor = actors[a];
    const ContentPosition position = content->objects[a].position;
    out.size = actor.bodySize;
    const auto kind = static_cast<int32_t>(actorKind(a));
    if (kind == static_cast<int32_t>(ActorKind::Ammo) || kind == static_cast<int32_t>(ActorKind::Thing)) {
        // Size matters only for Ammo and Thing, where anything under 2 becomes a small point. Fx
        // is a point at every size, Lift and Gate use the stored box, and the remaining kinds are
        // centred squares.
        out.kind = out.size < 2.0f ? kObstacleShapeSmallPoint : kObstacleShapeCentredSquare;
    } else if (kind == static_cast<int32_t>(ActorKind::Fx)) {
        out.kind = kObstacleShapePoint;
    } else if (kind == static_cast<int32_t>(ActorKind::Lift) || kind == static_cast<int32_t>(ActorKind::Gate)) {
        out.kind = kObstacleShapeBox;
    } else {
        out.kind = kObstacleShapeCentredSquare;
    }
    if (out.kind != kObstacleShapeBox) {
        out.moveTo(position.x, position.y);
    } else {
        // Turns the map position into navigation axes, with y weighing twice as much as x. For x =
        // 64 and y = 32, u is (1 + 1) half steps and v is (1 - 1), so 0.
        const float u = (position.y * 0.03125f + position.x * 0.015625f) * kNavigationHalfStep;
        const float v = (position.y * 0.03125f - position.x * 0.015625f) * kNavigationHalfStep;
        // The box is built from the body size only once: a size of 20.9 is cut to 20 and gives a
        // half side of about 14.14. Later calls move the box and keep its extent, even if the size
        // has changed since.
        if (!actor.navBox.has_value()) {
            const auto half = static_cast<float>(static_cast<float>(static_cast<int32_t>(out.size)) * 0.70710677f);
            actor.navBox = NavBox{u, v, u - half, v - half, u + half, v + half};
        }
        NavBox& box = *actor.navBox;
        // The shift is measured from the old centre, so it has to be taken before the box is
        // overwritten. With centre 10, sides 4 and 16 and a new u of 13, the sides become 7 and
        // 19.
        const float du = u - box[0];
        const float dv = v - box[1];
        box = NavBox{u, v, box[2] + du, box[3] + dv, box[4] + du, box[5] + dv};
        out.centreU = box[0];
        out.centreV = box[1];
        out.minU = box[2];
        out.minV = box[3];
        out.maxU = box[4];
        out.maxV = box[5];
    }
    const NativeNavPoint centre{out.centreU, out.centreV, kNavNoObject};
    if (NavAnchor* anchor = actor.navPoint()) {
        anchor->point = centre;
    } else {
        actor.navAnchor = NavAnchor{centre, position.x, position.y};
    }
    return out;
}

// Tests the generator's shape against the projectiles and actors in its own cell and the eight
// around it, stopping at the first overlap. A generator without a grid cell counts as not blocked.
// Shapes and anchors of the bodies it meets are refreshed on the way.
bool GameWorld::isBirthPlaceBlocked(size_t g) {
    ObstacleShape self;
    actorObstacleShape(self, g);
    if (g >= actors.size() || g >= cells.cellOf.size() || cells.cellOf[g] == kNoIndex || cells.height <= 0) {
        return false;
    }
    const uint64_t cell = cells.cellOf[g];
    const auto column = static_cast<int64_t>(cell / static_cast<uint64_t>(cells.height));
    const auto row = static_cast<int64_t>(cell % static_cast<uint64_t>(cells.height));
    ObstacleShape other;
    const auto projectileBlocks = [&](uint64_t id) {
        const auto record = projectileIds.find(id);
        if (record == projectileIds.end() || record->second >= projectiles.size()) {
            return false;
        }
        Projectile& p = projectiles[record->second];
        if (!(p.size > 0.0f) || !isProjectileVisible(p)) {
            return false;
        }
        const TextNodeList* props = p.classIndex < content->classes.size()
                                        ? &textNodesOrEmpty(content->classes[p.classIndex].properties)
                                        : nullptr;
        const bool classHidden =
            p.classIndex < content->classes.size() && content->classes[p.classIndex].flags.invisible.value_or(false);
        // A hidden projectile blocks only if it keeps its box; the cached answer is preferred to
        // reading the class property again.
        if (p.blinkHidden || classHidden) {
            const bool keep =
                p.keepBoxCached ? p.keepBoxWhenInvisible : props != nullptr && keepsBoxWhenInvisible(*props);
            if (!keep) {
                return false;
            }
        }
        other = ObstacleShape{};
        other.kind = p.size < 2.0f ? kObstacleShapeSmallPoint : kObstacleShapeCentredSquare;
        other.size = p.size;
        other.moveTo(p.x, p.y);
        // The anchor is refreshed before the overlap test, so it follows the projectile's position
        // even when nothing is blocked.
        if (p.navObstacleId != kNoIndex) {
            p.navAnchor = NavAnchor{NativeNavPoint{other.centreU, other.centreV, kNavNoObject}, p.x, p.y};
        }
        return overlaps(self, other);
    };
    const auto actorBlocks = [&](uint64_t b) {
        if (b == g || b >= actors.size() || b >= content->objects.size()) {
            return false;
        }
        const ActorState& body = actors[b];
        const ContentObject& object = content->objects[b];
        if (!(body.bodySize > 0.0f) || body.carriedInvisible) {
            return false;
        }
        // Lifts, gates and generators block only while visible, so a generator between births does
        // not hold up its neighbours.
        if ((body.lift.has_value() || body.gate.has_value() || !body.generatorEntries.empty()) && !body.visible) {
            return false;
        }
        const TextNodeList& props = textNodesOrEmpty(object.properties);
        const bool hidden = object.flags.invisible.value_or(false) || body.carriedHidden;
        // Waiting means not alive with an item timer of 0 or more. A hidden or waiting body blocks
        // only with "Keep-bb-when-invisible" set.
        const bool waiting = !body.alive && body.itemTimerMs >= 0.0f;
        if ((hidden || waiting) && !keepsBoxWhenInvisible(props)) {
            return false;
        }
        if (actorKind(b) == ActorKind::Item) {
            if (const TextNode* item = findTypeNode(props, "item");
                item != nullptr && readPropertyBool(item->children, "Only-for-player", false)) {
                return false;
            }
        }
        actorObstacleShape(other, b);
        return overlaps(self, other);
    };
    // The candidates leave out only generators waiting unseen, which actorBlocks passes over: the
    // walk meets the others in the grid's order, so the answer and the anchors it refreshes are
    // those of a walk over the whole grid.
    if (!birthCandidates.valid || birthCandidates.heads.size() != cells.cellHeads.size()) {
        // A head list of another length than the grid's belongs to a different grid, and its
        // indices would name the wrong cells.
        rebuildBirthCandidates();
    }
    const BirthCandidateCells& candidates = birthCandidates;
    // The limits are clamped to the grid: from column 0 only columns 0 and 1 are walked.
    for (int64_t c = std::max<int64_t>(column - 1, 0); c <= std::min<int64_t>(column + 1, cells.width - 1); ++c) {
        for (int64_t r = std::max<int64_t>(row - 1, 0); r <= std::min<int64_t>(row + 1, cells.height - 1); ++r) {
            const auto at = static_cast<uint64_t>(c) * static_cast<uint64_t>(cells.height) + static_cast<uint64_t>(r);
            uint64_t b = at < candidates.heads.size() ? candidates.heads[at] : kNoIndex;
            uint64_t id = at < ammoCells.cellHeads.size() ? ammoCells.cellHeads[at] : kNoIndex;
            // Both lists run newest first; a projectile goes first only when strictly newer.
            while (b != kNoIndex || id != kNoIndex) {
                const auto link = id != kNoIndex ? ammoCells.links.find(id) : ammoCells.links.end();
                const uint64_t projectileStamp = link != ammoCells.links.end() ? link->second.stamp : 0;
                const uint64_t actorStamp = b != kNoIndex && b < cells.stampOf.size() ? cells.stampOf[b] : 0;
                // On equal stamps the actor goes first: a projectile stamped 8 precedes an actor
                // stamped 7, one stamped 7 does not.
                if (id != kNoIndex && (b == kNoIndex || projectileStamp > actorStamp)) {
                    if (projectileBlocks(id)) {
                        return true;
                    }
                    // A projectile without a link record ends its list here, so the loop cannot
                    // stick on it.
                    id = link != ammoCells.links.end() ? link->second.next : kNoIndex;
                } else {
                    if (actorBlocks(b)) {
                        return true;
                    }
                    b = b < candidates.next.size() ? candidates.next[b] : kNoIndex;
                }
            }
        }
    }
    return false;
}

// Moves each block through its two phases with a single timer: birthPhase tells whether timerMs
// counts the delay or the birth itself. A block changes phase at most once per call, and a blocked
// one keeps its timer and is tested again on the next call.
void GameWorld::advanceGenerator(size_t g, float dtMs) {
    if (content == nullptr || g >= actors.size() || g >= content->objects.size() || !actors[g].alive ||
        actors[g].killPending) {
        return;
    }
    const ContentObject& generatorObject = content->objects[g];
    const float stressEnergy = generatorObject.classIndex < content->classes.size()
                                   ? classSettingsOf(generatorObject.classIndex).stressEnergy
                                   : 1.0f;
    // Entries are reached by index each time, because spawnObject may grow the actor storage and
    // leave references to it dangling.
    for (size_t i = 0; i < actors[g].generatorEntries.size(); ++i) {
        GeneratorEntry& entry = actors[g].generatorEntries[i];
        // A negative maxBirths sets no limit; with a limit of 3, the block stops once birthCount
        // is 3. A block with both times at 0 never runs.
        if (!entry.productFound || !(entry.maxBirths < 0 || entry.birthCount < entry.maxBirths) ||
            (entry.birthDelayMs == 0.0f && entry.birthDurationMs == 0.0f)) {
            continue;
        }
        if (entry.timerMs > dtMs) {
            // Under stress time counts double: a timer of 30 with a step of 20 goes to -10 and is
            // found elapsed on the next call.
            entry.timerMs -= entry.stressable && stressEnergy > actors[g].energy ? 2.0f * dtMs : dtMs;
            continue;
        }
        bool blocked = false;
        if (entry.birthPhase) {
            blocked = isBirthPlaceBlocked(g);
        } else if (!actors[g].visible) {
            // The test sees the body as it would stand during the birth phase.
            actors[g].visible = actors[g].bodySize > 0.0f;
            syncActorNavObstacle(g, std::nullopt, true);
            blocked = isBirthPlaceBlocked(g);
            // The trial is undone whatever its result, so a blocked generator stays unseen and its
            // obstacle matches that.
            actors[g].visible = false;
            syncActorNavObstacle(g, std::nullopt, true);
        } else {
            // The body is already visible though this block is not in its birth phase, as when
            // another block is giving birth. This one waits until the body is hidden again.
            continue;
        }
        if (blocked) {
            continue;
        }
        if (actors[g].generatorEntries[i].birthPhase) {
            const uint32_t product = actors[g].generatorEntries[i].product;
            const size_t m = spawnObject(product, content->objects[g].position);
            if (m >= actors.size()) {
                // A failed spawn changes neither timer nor phase, so the birth is tried again on
                // the next call and is not counted.
                continue;
            }
            actors[m].bornOf = g;
            setActorOwner(m, g);
            GeneratorEntry& born = actors[g].generatorEntries[i];
            ++born.birthCount;
            // The delay restarts in full; time by which the step overshot is not carried over.
            born.timerMs = born.birthDelayMs;
            born.birthPhase = false;
            actors[g].visible = false;
            syncActorNavObstacle(g, std::nullopt, true);
        } else {
            GeneratorEntry& waited = actors[g].generatorEntries[i];
            waited.timerMs = waited.birthDurationMs;
            waited.birthPhase = true;
            // A body without size stays unseen through the birth phase as well.
            actors[g].visible = actors[g].bodySize > 0.0f;
            syncActorNavObstacle(g, std::nullopt, true);
        }
    }
}

} // namespace kavel
