#pragma once

// Route planning and driving of spiders: the enemy machinery with float timers, one saved
// alternate route per slot, a route check that also repairs the route, and a pursuit that targets
// only the player and commits only to one straight leg along a main direction, where the spider
// turns and fires instead of walking.

#include "ai/navigation/nav_point.h"
#include "content/content_model.h"
#include "world/records/spider_ai_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kavel {

struct ActorState;
struct GameWorld;
struct BehaviourConfig;

// What one spider tick shares between its steps.
struct SpiderTickContext {
    GameWorld& world;
    uint64_t actor = 0;
    ActorState& state;
    const ContentObject& object;
    SpiderAI& ai;
    float elapsed = 0.0f; // ms
    // The motion command of the tick.
    int32_t direction = 0;
    int32_t drive = 0; // 0 none, 1 forward, 2 reverse
    double lateralX = 0.0;
    double lateralY = 0.0;
    int32_t mode = 0;
    bool aimed = false;
    bool pursuedPlayer = false;
    std::span<const ContentPosition> path;

    SpiderTickContext(GameWorld& w, uint64_t a, ActorState& s, const ContentObject& o, SpiderAI& block)
        : world(w), actor(a), state(s), object(o), ai(block) {}
};

struct SpiderStepCallbacks {
    std::function<bool()> acquire;
    std::function<SpiderSearchResult()> validate; // empty: as a check that gave 0
    std::function<void()> drive;
    std::function<void()> pop;
    std::function<void()> keep;
    std::function<void()> clearPatrolAlternate;
};

struct SpiderStepInput {
    float elapsed = 0.0f;
    float scanDelay = 0.0f;
    bool pursue = false;
    bool onTrack = false;
    bool targetUnmoved = false;
};

// One step of a spider route state's machine; the status word's bits 0 and 1 follow the route.
void spiderRouteStateStep(SpiderRouteState& state, int32_t& status, const SpiderStepInput& input,
                          const SpiderStepCallbacks& callbacks);

// The route step of the seek slot (pursue) or the patrol slot, bound to the tick.
void stepSpiderRoute(SpiderTickContext& context, SpiderRouteSlot& slot, bool pursue);

// "Scan-Delay" of the object's "Seeker" (pursue) or "Patrol" block; the behaviour's scan delay
// for the pursuit and 250 for the patrol without one.
float spiderScanDelay(const ContentObject& object, const BehaviourConfig& behaviour, bool pursue);

bool acquireSpiderGoal(SpiderTickContext& context, SpiderRouteSlot& slot, bool pursue);
// Whether the player passes every test of a spider's pursuit: class, sensor box, range and cone.
bool spiderSeesPlayer(const GameWorld& world, uint64_t spider);
SpiderSearchResult checkSpiderRoute(SpiderTickContext& context, SpiderRouteState& state, bool pursue);
// Moves to the next leg; false at the end of the route or for a leg without a direction.
bool nextSpiderLeg(SpiderRouteState& state);
void popSpiderRoute(std::optional<NativeNavGraph>& graph, SpiderRouteSlot& slot);
void keepCurrentSpiderRoute(std::optional<NativeNavGraph>& graph, SpiderRouteSlot& slot);
void clearPatrolAlternate(std::optional<NativeNavGraph>& graph, SpiderRouteSlot& patrol);
void driveSpiderRoute(SpiderTickContext& context, SpiderRouteState& state, bool pursue);

// The patrol point of the cursor: the nearest point the first time, then one step on with advance
// (a closed path wraps, an open one turns back). Nothing for an empty path or an index outside it.
std::optional<ContentPosition> nextSpiderPatrolPoint(bool& initialised, bool& cursorReverse, int32_t& index,
                                                     std::span<const ContentPosition> path, ContentPosition position,
                                                     bool reverse, bool closed, bool advance);

struct SpiderArrivalQuery {
    NativeNavPoint anchor;
    NativeNavPoint legEnd;
    std::optional<NativeNavPoint> target; // a live target's anchor point while pursuing
    bool atLastLeg = false;
    bool routeEnded = false;
    bool pursue = false;
    float minDistance = 0.0f;
};
int32_t spiderArrivalCode(const SpiderArrivalQuery& query);

} // namespace kavel
