/*
 * Finds the bodies that a moving actor runs over and destroys them later in a batch.
 * queuePathKills turns both ends of a move into navigation coordinates, tests the path against the
 * kill candidates with pathKillSweep and appends the hits to pathKills, those nearest the end of
 * the move first. Nothing dies until processQueuedKills runs and empties that queue. Actors may
 * have died in between, so it checks each victim again.
 */
#include "world/interactions/path_kills.h"

#include "world/content_readings/classification.h"
#include "world/game_world.h"
#include "world/interactions/contact_engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kavel {

namespace {

constexpr double kNavU = 1.118033988749895;
constexpr double kNavV = 0.5590169943749475;
// For this long after its launch, a carried projectile does not count as run over by its own
// owner.
constexpr float kOwnerGraceMs = 500.0f;

} // namespace

// The factors are half and a quarter of the square root of 5, so y weighs twice as much as x: x =
// 2, y = 1 gives u of about 2.236 and v = 0.
NavPointD pathKillNavPoint(double x, double y) { return {y * kNavU + x * kNavV, y * kNavU - x * kNavV}; }

// Sweeps a square of half side r along the path against a square of half side s at c. The result
// is a point near the path's end, or nothing without a hit.
std::optional<NavPointD> pathKillSweep(NavPointD from, NavPointD to, double r, NavPointD c, double s) {
    if (from == to) {
        return std::nullopt;
    }
    for (int i = 0; i < 2; ++i) {
        const double lo = std::min(from[i], to[i]) - r;
        const double hi = std::max(from[i], to[i]) + r;
        // Quick rejection per axis, with half a unit less reach upwards and half a unit more
        // downwards: for a move from 0 to 10 with r = 2, the target must reach below 11.5 or to
        // it, and up to at least -2.5.
        if (hi - 0.5 < c[i] - s || c[i] + s < lo - 0.5) {
            return std::nullopt;
        }
    }
    bool touches = false;
    for (int i = 0; i < 2 && !touches; ++i) {
        // An axis without movement would divide by zero below; the test at the top ensures that
        // the other axis moves.
        if (from[i] == to[i]) {
            continue;
        }
        const int j = 1 - i;
        for (const double edge : {c[i] - s, c[i] + s}) {
            double x = 0.0;
            if (from[i] < to[i]) {
                if (!(from[i] - r <= edge && edge <= to[i] + 2.0 * r)) {
                    continue;
                }
                x = edge - r / 2.0;
            } else {
                if (!(to[i] - 2.0 * r <= edge && edge <= from[i] + r)) {
                    continue;
                }
                x = edge + r / 2.0;
            }
            // Finds the other coordinate on the path's line: from (0, 0) to (10, 20), x = 8 gives
            // y = 16. Touching edges count as a hit in the test that follows.
            const double y = (to[j] - from[j]) * (x - to[i]) / (to[i] - from[i]) + to[j];
            if (c[i] - s <= x + r && x - r <= c[i] + s && c[j] - s <= y + r && y - r <= c[j] + s) {
                touches = true;
                break;
            }
        }
    }
    if (!touches) {
        return std::nullopt;
    }
    const double du = c[0] - to[0];
    const double dv = c[1] - to[1];
    const double d = std::hypot(du, dv) - 2.0;
    if (d > r + s) {
        return std::nullopt;
    }
    if (d == 0.0) {
        return to;
    }
    const double f = (d - s) / d;
    return NavPointD{to[0] + f * du, to[1] + f * dv};
}

void GameWorld::queuePathKills(uint64_t actor, ContentPosition from, ContentPosition to) {
    if ((from.x == to.x && from.y == to.y) || actor >= actors.size() || !actors[actor].alive) {
        return;
    }
    const ActorState& mover = actors[actor];
    if (!(mover.bodySize >= 2.0f) || (actor != player && !mover.hasBehaviour)) {
        return;
    }
    const NavPointD p = pathKillNavPoint(from.x, from.y);
    const NavPointD q = pathKillNavPoint(to.x, to.y);
    std::vector<std::pair<double, uint64_t>> hits;
    for (const uint64_t c : pathKillCandidates) {
        if (c == actor || c >= actors.size()) {
            continue;
        }
        const ActorState& candidate = actors[c];
        if (!candidate.alive || !(candidate.bodySize >= 2.0f) || !candidate.pathKillCandidate) {
            continue;
        }
        if (const std::optional<uint64_t> carried = firstCarriedProjectile(*this, c)) {
            const Projectile& projectile = projectiles[*carried];
            if (!isProjectileVisible(projectile)) {
                continue;
            }
            if (projectile.ownerActor == actor && (projectile.ageMs < kOwnerGraceMs || projectile.ignoreOwner)) {
                continue;
            }
        }
        if (content == nullptr || c >= content->objects.size()) {
            continue;
        }
        const ContentPosition at = content->objects[c].position;
        const NavPointD centre = pathKillNavPoint(at.x, at.y);
        if (const std::optional<NavPointD> point = pathKillSweep(p, q, mover.bodySize, centre, candidate.bodySize)) {
            // Pairs sort by distance from the end of the move and then by actor index, so ties
            // have a fixed order.
            hits.emplace_back(std::hypot((*point)[0] - q[0], (*point)[1] - q[1]), c);
        }
    }
    std::sort(hits.begin(), hits.end());
    for (const auto& [distance, victim] : hits) {
        // A victim is queued once, and the first actor to queue it keeps the kill.
        const bool queued = std::any_of(pathKills.begin(), pathKills.end(),
                                        [victim = victim](const PathKill& kill) { return kill.victim == victim; });
        if (!queued) {
            pathKills.push_back(PathKill{victim, actor});
        }
    }
}

void GameWorld::processQueuedKills() {
    std::vector<PathKill> queue;
    // Swapping the queue out first means that kills queued while these run wait for the next call
    // and do not disturb the loop.
    queue.swap(pathKills);
    for (const PathKill& kill : queue) {
        if (kill.victim >= actors.size() || !actors[kill.victim].alive) {
            continue;
        }
        std::optional<uint64_t> shooter;
        std::optional<size_t> killer;
        if (const std::optional<uint64_t> carried = firstCarriedProjectile(*this, kill.victim)) {
            Projectile& projectile = projectiles[*carried];
            projectile.live = false;
            shooter = projectile.ownerActor;
            killer = projectile.ownerActor;
        } else if (content != nullptr && kill.victim < content->objects.size() &&
                   content->objects[kill.victim].owner) {
            // An owner found this way is counted as the shooter only; destroyActor then gets no
            // killer.
            shooter = *content->objects[kill.victim].owner;
        }
        countPlayerShot(shooter, kill.killer);
        // Uses the victim's direction, so it comes before the victim is destroyed.
        pushActor(kill.killer, actors[kill.victim].direction);
        destroyActor(kill.victim, killer);
    }
}

} // namespace kavel
