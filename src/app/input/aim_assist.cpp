#include "app/input/aim_assist.h"

#include "app/app.h"
#include "world/content_readings/classification.h"
#include "world/records/world_input.h"

#include <cmath>

namespace kavel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// A target must be at least this far from the player for its direction to mean anything.
constexpr float kMinimumTargetDistance = 1.0f;
constexpr float kSightRadius = 0.01f;
constexpr int kAimAssistLastAttacker = 4;
constexpr int kAimAssistLock = 3;

struct ViewSize {
    float width = 640.0f;
    float height = 480.0f;
};

ViewSize viewSize(const App& app) {
    const auto [width, height] = app.gfx.logicalViewSize();
    return {width, height};
}

// What the candidates are measured against: the player's place and the view's reach around it.
struct AimScene {
    const App& app;
    float playerX = 0.0f;
    float playerY = 0.0f;
    float reachX = 0.0f;
    float reachY = 0.0f;
    uint64_t count = 0;
};

// Something a shot can hurt: a body that is not indestructible and not an effect, a shot, an item, a
// lift or a gate. Crates and barrels count as much as enemies.
bool canBeHit(const ActorState& actor) {
    switch (static_cast<ActorKind>(actor.kind)) {
    case ActorKind::Ammo:
    case ActorKind::Fx:
    case ActorKind::Item:
    case ActorKind::Lift:
    case ActorKind::Gate:
        return false;
    default:
        return actor.bodySize > 0.0f && !actor.indestructible;
    }
}

// The offset of actor `index` from the player when it is a candidate; the cheap tests come first,
// the sight line through the level's edges last.
bool candidateOffset(const AimScene& scene, uint64_t index, float& dx, float& dy, bool checkSight) {
    if (index >= scene.count) {
        return false;
    }
    const ActorState& actor = scene.app.world.actors[index];
    if (!canBeHit(actor) || !actor.alive || !(actor.energy > 0.0f) || actor.onlyForPlayer || actor.baseOnly ||
        actor.effectBody) {
        return false;
    }
    const ContentPosition at = scene.app.content.objects[index].position;
    dx = at.x - scene.playerX;
    dy = at.y - scene.playerY;
    if (!(std::fabs(dx) <= scene.reachX) || !(std::fabs(dy) <= scene.reachY)) {
        return false;
    }
    return !checkSight || scene.app.level.isSegmentClear(scene.playerX, scene.playerY, at.x, at.y, kSightRadius, true);
}

// The candidate at `index`, when it is one and not too close.
bool chooseIndex(const AimScene& scene, int64_t index, float& dx, float& dy) {
    if (index < 0 || !candidateOffset(scene, static_cast<uint64_t>(index), dx, dy, true)) {
        return false;
    }
    return !(std::hypot(dx, dy) < kMinimumTargetDistance);
}

// The candidate closest in angle to the aim inside the cone; the first of equal angles wins.
int64_t chooseByAngle(const AimScene& scene, float aimX, float aimY, float cone, float& bestX, float& bestY) {
    int64_t best = -1;
    float dx = 0.0f;
    float dy = 0.0f;
    for (uint64_t index = 0; index < scene.count; ++index) {
        // The sight line is the dear test: only a candidate that would win pays for it.
        if (!candidateOffset(scene, index, dx, dy, false) || std::hypot(dx, dy) < kMinimumTargetDistance) {
            continue;
        }
        const float angle = std::fabs(std::atan2(aimX * dy - aimY * dx, aimX * dx + aimY * dy));
        if (!(angle < cone)) {
            continue;
        }
        const ContentPosition at = scene.app.content.objects[index].position;
        if (!scene.app.level.isSegmentClear(scene.playerX, scene.playerY, at.x, at.y, kSightRadius, true)) {
            continue;
        }
        cone = angle;
        best = static_cast<int64_t>(index);
        bestX = dx;
        bestY = dy;
    }
    return best;
}

// The last attacker while it is the same life that hit the player; else -1.
int64_t lastAttackerTarget(const GameWorld& world) {
    const uint64_t index = world.lastAttacker;
    if (index >= world.actors.size()) {
        return -1;
    }
    const ActorState& actor = world.actors[index];
    if (!actor.alive || actor.generation != world.lastAttackerGeneration) {
        return -1;
    }
    return static_cast<int64_t>(index);
}

} // namespace

float aimAssistCone(int option) {
    switch (option) {
    case 1:
        return 0.105f;
    case 2:
        return 0.245f;
    case 3:
    case 4:
        return 3.142f;
    default:
        return 0.0f;
    }
}

void updateAimAssist(App& app, WorldInput& input, bool stickAims) {
    const ViewSize view = viewSize(app);
    app.aimAssistOffset = Vec2{};
    app.aimAssistTarget = -1;
    const int option = app.options.aimAssist;
    if (app.mouseAimActive || !app.controller.isAttached() || app.controllerHeld || option == 0 ||
        !(input.aimPresent || option == kAimAssistLastAttacker)) {
        app.aimAssistLock = -1;
        return;
    }

    const GameWorld& world = app.world;
    const uint64_t player = world.player;
    const bool playerPlaced = player < app.content.objects.size();
    AimScene scene{app};
    if (playerPlaced) {
        scene.playerX = app.content.objects[player].position.x;
        scene.playerY = app.content.objects[player].position.y;
        scene.reachX = view.width / 2.0f - kAimAssistEdgeMargin;
        scene.reachY = view.height / 2.0f - kAimAssistEdgeMargin;
        scene.count = std::min<uint64_t>(world.actors.size(), app.content.objects.size());
    }

    const int64_t wanted = option == kAimAssistLastAttacker ? lastAttackerTarget(world) : app.aimAssistLock;
    int64_t chosen = -1;
    float x = input.aimX;
    float y = input.aimY;
    const bool aimed = x != 0.0f || y != 0.0f;
    if (option >= 1 && option <= kAimAssistLastAttacker && (aimed || option == kAimAssistLastAttacker)) {
        float dx = 0.0f;
        float dy = 0.0f;
        if (option == kAimAssistLastAttacker || (option == kAimAssistLock && !stickAims)) {
            if (chooseIndex(scene, wanted, dx, dy)) {
                chosen = wanted;
            }
        }
        if (chosen < 0 && option != kAimAssistLastAttacker) {
            chosen = chooseByAngle(scene, x, y, aimAssistCone(option), dx, dy);
        }
        if (chosen >= 0) {
            x = dx;
            y = dy;
        }
    }

    if (chosen >= 0) {
        app.aimAssistOffset = Vec2{x, y};
        input.aimPresent = true;
    }
    app.aimAssistTarget = chosen;
    app.aimAssistLock = chosen;
    input.aimX = x;
    input.aimY = y;
}

bool crosshairPosition(const App& app, Vec2& out) {
    if (!app.options.crosshair || app.screen.kind != kScreenNone || !app.sceneReady || app.world.automapOpen ||
        app.inventory.open || app.menu.page != 0) {
        return false;
    }
    if (app.mouseAimActive) {
        out = app.mousePosition;
        return true;
    }
    if (!app.controller.isAttached() || app.controllerHeld) {
        return false;
    }
    const ViewSize view = viewSize(app);
    const Vec2 centre{view.width / 2.0f, view.height / 2.0f};
    if (app.options.aimAssist != 0 && app.aimAssistTarget != -1) {
        out = Vec2{centre.x + app.aimAssistOffset.x, centre.y + app.aimAssistOffset.y};
        return true;
    }
    float dirX = app.lastStickAim.x;
    float dirY = app.lastStickAim.y;
    const float length = std::hypot(dirX, dirY);
    if (length > 0.0f) {
        dirX /= length;
        dirY /= length;
    } else {
        const float angle = 3.0f * kPi / 4.0f - static_cast<float>(app.playerHeading % 24) * kPi / 12.0f;
        dirX = std::cos(angle);
        dirY = std::sin(angle);
    }
    out = Vec2{centre.x + kCrosshairDistance * dirX, centre.y + kCrosshairDistance * dirY};
    return true;
}

} // namespace kavel
