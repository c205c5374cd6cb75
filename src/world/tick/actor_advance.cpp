/*
 * Moves one actor through one step: its age and return timers, its motion, its create commands,
 * its shot and its generator. advanceActor chooses who does the moving, among them advancePlayer
 * for the player and advancePassiveBody for bodies that merely drift. A shot asked for during the
 * motion is parked in deferredFire and goes off only after the create commands. Actor state lives
 * in actors and positions in content->objects, both under the same index, so an index must be
 * valid in both.
 */
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/records/state_ranges.h"
#include "world/setup/actor_instantiation.h"
#include "world/math/iso_geometry.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Velocities are distances per interval of this length. Dividing dt by it gives the number of
// intervals, so dt = 0.028 moves a body by twice its velocity.
constexpr float kMotionStepSeconds = 0.014f;
constexpr double kNavScale = 35.7770881652832;
constexpr int32_t kTurnUp = 203;
constexpr int32_t kTurnDown = 205;

bool samePosition(ContentPosition a, ContentPosition b) { return a.x == b.x && a.y == b.y; }

// Exchanges the two turn commands; other values, such as 0 for no turn, pass through.
int32_t swapTurn(int32_t turn) {
    return turn == kTurnUp ? kTurnDown : turn == kTurnDown ? kTurnUp : turn;
}

} // namespace

// Returns true when it has handed a step to moveBody, false when the body may not move here or has
// come to rest. The velocity is damped and stored first, and the move then uses the damped value.
bool GameWorld::advancePassiveBody(uint64_t actor, float dt) {
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return false;
    }
    ActorState& body = actors[actor];
    // With the enemy AI on, a body with behaviour drifts here only while hasVelocity is set;
    // otherwise its motion is left alone.
    if (!body.movable || (body.hasBehaviour && !body.hasVelocity && enemyAIEnabled)) {
        return false;
    }
    // Vehicles only: clears the motion values and puts the navigation anchor back on the object's
    // position, so that the two agree while the body stands.
    auto restHook = [this, actor]() {
        ActorState& state = actors[actor];
        if (!state.vehicleType) {
            return;
        }
        state.currentSpeed = 0.0f;
        state.moved = false;
        if (NavAnchor* anchor = state.navPoint()) {
            anchor->worldX = content->objects[actor].position.x;
            anchor->worldY = content->objects[actor].position.y;
        }
    };
    float vx = body.velocityX;
    float vy = body.velocityY;
    if (vx == 0.0f && vy == 0.0f) {
        // Zero velocity alone doesn't end the step. If actorRestState says the body is not at
        // rest, it goes on to moveBody with a zero step.
        const ActorRestState rest = actorRestState(actor, 0.0f, 0.0f);
        if (rest.atRest) {
            body.hasVelocity = false;
            restHook();
            if (rest.mayLeaveSet) {
                removeCurrentFromActiveSet(actor);
            }
            return false;
        }
    }
    // With inertia the grip scales the velocity; without it, the velocity survives only as long as
    // hasVelocity is set.
    if (body.useInertia) {
        vx *= body.grip;
        vy *= body.grip;
    } else if (!body.hasVelocity) {
        vx = 0.0f;
        vy = 0.0f;
    }
    vx *= body.frictionFactor[0];
    vy *= body.frictionFactor[1];
    const float k = dt / kMotionStepSeconds;
    // Both axes must be within their thresholds before either is zeroed, so a body sliding along
    // one axis keeps a small drift on the other. The thresholds grow with the step: at k = 2, a
    // threshold of 0.1 stops components up to 0.2.
    if (k * body.frictionThreshold[0] >= std::fabs(vx) && k * body.frictionThreshold[1] >= std::fabs(vy)) {
        vx = 0.0f;
        vy = 0.0f;
    }
    body.velocityX = vx;
    body.velocityY = vy;
    // A grip that outweighs the friction grows the drift at every step.
    holdVelocityInRange(body, velocityBound);
    const float speed = std::hypot(vx, vy);
    if (body.vehicleType) {
        body.currentSpeed = state_ranges::heldSpeed(speed, velocityBound);
    }
    // The flag can only be lost here, never gained. Once the speed is below 1, a body without
    // inertia has its remaining velocity dropped on the next call.
    body.hasVelocity = body.hasVelocity && speed >= 1.0f;
    // Damping may just have stopped the vehicle, so rest is asked again now instead of one step
    // later.
    if (body.vehicleType && vx == 0.0f && vy == 0.0f) {
        const ActorRestState rest = actorRestState(actor, 0.0f, 0.0f);
        if (rest.atRest) {
            restHook();
            if (rest.mayLeaveSet) {
                removeCurrentFromActiveSet(actor);
            }
            return false;
        }
    }
    const float navStep[2] = {vx * k, vy * k};
    const Vec2 world = projectToView(navStep[0], navStep[1]);
    moveBody(actor, world.x, world.y, true, navStep);
    return true;
}

// lockWarningOut is only ever raised here, never cleared, so one actor's warning outlasts the
// steps of those after it.
void GameWorld::advanceActor(uint64_t a, float dt, const WorldInput& input, bool& lockWarningOut) {
    if (a >= actors.size() || content == nullptr || a >= content->objects.size()) {
        return;
    }
    if (actors[a].isHeld) {
        // A carried body does nothing on the map: its holder's copy is the body as it was taken,
        // and the timers of what is carried are the holder's own (advanceItemTimers). Only a set
        // from an older save still lists it.
        removeCurrentFromActiveSet(a);
        return;
    }
    // A dead actor is still stepped while its itemTimerMs is zero or more: it is waiting to come
    // back.
    if (!actors[a].alive && !(actors[a].itemTimerMs >= 0.0f)) {
        return;
    }
    actors[a].hitResolved = false;
    actors[a].animMoved = false;

    const float dtMs = dt * 1000.0f;
    // Whole milliseconds crossed by this step; clockMs already includes it, hence the look back.
    // The difference of two floors loses no fractions: steps of 16.7 ms give 16, 17, 17, 16.
    const int32_t elapsed =
        static_cast<int32_t>(std::floor(clockMs) - std::floor(clockMs - static_cast<double>(dtMs)));
    const bool isPlayer = a == player;

    // What a destroyed actor that survives as something else still does in the step it died.
    auto afterDestruction = [&]() {
        runCreateCommands(a, content->objects[a].position, false);
        if (!actors[a].alive || destroyActorAtBodyGraphicsEnd(a)) {
            return;
        }
        if (actors[a].effectBody) {
            advanceExplosion(a, dtMs);
            return;
        }
        if (actors[a].firedThisStep) {
            fireWeapon(a, true, false, std::nullopt, std::nullopt, 0);
        }
        if (actors[a].alive) {
            advanceGenerator(a, dtMs);
        }
    };

    auto step = [&]() {
        const auto carried = carriedProjectiles.find(a);
        if (carried != carriedProjectiles.end()) {
            // A visible shot's carrier moves with its projectile.
            advanceProjectile(carried->second, dt, true);
            return;
        }
        actors[a].ageMs += static_cast<double>(dtMs);
        // A negative lifeTimeMs means no limit. Age also grows while an actor waits off the map,
        // so alive may be false here; it is set first so that the test after destroyActor shows
        // what destroyActor decided.
        if (actors[a].lifeTimeMs >= 0.0f && actors[a].ageMs >= static_cast<double>(actors[a].lifeTimeMs)) {
            actors[a].itemTimerMs = -1.0f;
            actors[a].alive = true;
            destroyActor(a, std::nullopt);
            if (actors[a].alive) {
                afterDestruction();
            }
            return;
        }
        if (isPlayer) {
            advanceItemTimers(dtMs);
            advanceSurprise(dtMs);
        }
        if (!actors[a].alive) {
            // The timer is known to be zero or more here. With 10 ms left and a step of 16 ms the
            // actor returns now and goes through the rest of this same step.
            actors[a].itemTimerMs -= dtMs;
            if (actors[a].itemTimerMs > 0.0f) {
                return;
            }
            // The wait is over: back on the map as a load sets it up.
            putBackOnMap(a);
        }
        if (actors[a].killPending) {
            destroyActor(a, std::nullopt);
            if (actors[a].alive) {
                afterDestruction();
            }
            return;
        }
        // Inactive actors stop here, after their age and return timers have run, so both go on
        // without any activity. The player is exempt.
        if (!isPlayer && !isActorActive(a)) {
            return;
        }
        advanceSimulatedBodyGraphics(a, stepMs);
        actors[a].pickupDelayMs = std::max(actors[a].pickupDelayMs - dtMs, 0.0f);
        actors[a].animWalking = false;
        actors[a].animFiring = false;
        // Copied before anything moves: the create commands run at this position and the moved
        // test measures from it.
        const ContentPosition start = content->objects[a].position;

        // This branch leaves before deferFire is set, so its shot is not parked.
        if (isPlayer && surprise.circularShots > 0) {
            // The player stands still while it fires in a circle.
            fireWeapon(a, true, true, std::nullopt, std::nullopt, 0);
            advanceGenerator(a, dtMs);
            return;
        }

        actors[a].firedThisStep = false;
        // Holds back shots asked for during the motion. Resetting deferredFire keeps a request
        // left by another actor from being fired in this step.
        deferFire = true;
        deferredFire.reset();

        if (isPlayer) {
            advancePlayer(input, dt, elapsed);
        } else {
            ActorState& self = actors[a];
            if (self.gate) {
                advanceGate(a, dtMs);
                if (actors[a].lift) {
                    advanceLift(a, dtMs);
                }
            } else if (self.lift) {
                advanceLift(a, dtMs);
            } else if (advanceDebris(a, dt)) {
                // A launched part moves on its own.
            } else if (self.hasBehaviour && enemyAIEnabled) {
                // The call must stand left of the ||. The other way round, a warning already
                // raised would skip the AI of the actors that follow.
                lockWarningOut = advanceActorAI(a, dt) || lockWarningOut;
            } else {
                self.driveCommand = 0;
                regenerateShield(a);
                advancePassiveBody(a, dt);
                ActorState& moved = actors[a];
                // The limit is a squared distance, so a move counts from just over 0.01 units.
                moved.animMoved = isoDistanceSquared(start, content->objects[a].position) > 0.0001f;
                if (actorRestState(a, moved.velocityX, moved.velocityY).mayLeaveSet) {
                    removeCurrentFromActiveSet(a);
                }
            }
        }

        deferFire = false;
        // The request is taken out and deferral ended before the create commands run, so nothing
        // they do can replace it.
        std::optional<DeferredFire> request;
        request.swap(deferredFire);

        // hitResolved was cleared at the start of the step; if the motion has set it, the create
        // commands are skipped.
        if (actors[a].alive && !actors[a].hitResolved) {
            runCreateCommands(a, start, false);
        }
        if (!actors[a].alive || destroyActorAtBodyGraphicsEnd(a)) {
            return;
        }
        if (actors[a].effectBody) {
            advanceExplosion(a, dtMs);
            return;
        }
        if (request) {
            fireWeapon(request->actor, request->trigger, request->forced, request->motionReference,
                       request->slopeTrigger, request->slopeFrozen);
        }
        // The shot may have cost the actor its life, so alive is asked again.
        if (actors[a].alive) {
            advanceGenerator(a, dtMs);
        }
    };
    step();
}

// Runs the player's step in a fixed order: weapon change, shield, direct placement, turn, motion,
// shot. The turn needs the position after the placement, and the shot needs the direction after
// the turn.
void GameWorld::advancePlayer(const WorldInput& input, float dt, int32_t elapsed) {
    const uint64_t a = player;
    // While surprise 10 is active, neither fire nor turn commands get through; direct placement
    // still does.
    const bool blockedMotor = surprise.isActive(10);
    const bool fire = input.fire && !blockedMotor;
    playerFireHeld = fire;
    playerStepped = true;

    if (input.weaponCycle != 0 && !actors[a].weapons.empty()) {
        ActorState& hero = actors[a];
        const uint64_t n = hero.weapons.size();
        // Going back is a stride of n - 1, which keeps the unsigned sum from dropping below zero:
        // with 4 weapons, slot 1 leads to (1 + 3) % 4 = 0.
        const uint64_t stride = input.weaponCycle < 1 ? n - 1 : 1;
        // Stops at the first weapon with ammunition. When all are empty, the nth try lands on the
        // weapon it started from.
        for (uint64_t tries = 0; tries < n; ++tries) {
            hero.currentWeapon = (hero.currentWeapon + stride) % n;
            resolveCurrentWeaponAmmo(a);
            const WeaponSlot& slot = hero.weapons[hero.currentWeapon];
            const auto stock = hero.findAmmoFor(slot);
            if (stock != hero.ammoStocks.end() && stock->count != 0) {
                break;
            }
        }
        if (hero.currentWeapon < n) {
            hero.weapons[hero.currentWeapon].state = WeaponFireState{};
        }
        hero.shotsInFlight = 0;
        emitWorldEvent(1, a, std::string());
        emitWorldEvent(4, a, std::string());
        announceCurrentWeapon();
    }

    regenerateShield(a);

    const bool knockedAnchor = actors[a].knockedBack && actors[a].navPoint() != nullptr;
    // Serves both the velocity of a placement and the moved test; a knocked-back player is
    // measured from its navigation anchor.
    const ContentPosition previous =
        knockedAnchor ? ContentPosition{actors[a].navPoint()->worldX, actors[a].navPoint()->worldY}
                      : playerPreviousPosition;
    // Direct placement is refused in the last second of surprise 14.
    const bool placing = input.placeDirect && !(surprise.isActive(14) && surprise.remainingMs <= 1000.0f);
    if (placing) {
        // The remainder keeps the sign of the input, so -1 stays -1 and needs the added 24 to
        // become 23.
        int32_t d = input.placeDirection % 24;
        if (d < 0) {
            d += 24;
        }
        playerMotion.direction = d;
        actors[a].direction = d;
        // The turn fields are set together, since playerTurn.step continues from them. Direction
        // 23 gives table index 2 and target ring 47.
        playerTurn.direction = d;
        playerTurn.tableIndex = (d + 3) % 24;
        playerTurn.targetRing = 2 * d + 1;
        ContentPosition& position = content->objects[a].position;
        // Placed by whoever drives the input, within the world's range like every other move.
        const float x = state_ranges::clampPosition(input.placeX);
        const float y = state_ranges::clampPosition(input.placeY);
        if (position.x != x || position.y != y) {
            position = {x, y};
            // The placement counts as the vehicle's motion of this step.
            const double down = static_cast<double>(static_cast<float>((static_cast<double>(y) - previous.y) / 32.0));
            const double across = (static_cast<double>(x) - previous.x) / 64.0;
            playerMotion.velocityX = static_cast<float>((down + across) * kNavScale);
            playerMotion.velocityY = static_cast<float>((down - across) * kNavScale);
            // A placement may jump across the world, outside a tick too.
            holdVelocityInRange(playerMotion, velocityBound);
            if (NavAnchor* anchor = actors[a].navPoint()) {
                anchor->point = navSpacePoint(x, y);
            }
            updateActorCell(a, true);
            if (ticking) {
                resyncPlacedActor(a);
            } else {
                syncActorNavObstacle(a, std::nullopt, true);
            }
        }
    }

    const ContentPosition here = content->objects[a].position;
    // Directions run from 0 to 23; 24 stands for no aim and leads to no turn below.
    const int32_t aim = input.aimPresent ? directionFromVector(input.aimX, input.aimY) : 24;
    const bool moved = !samePosition(here, previous);
    int32_t turn = 0;
    if (placing) {
        if ((input.commands & kCommandNoTurn) != 0) {
            turn = 0;
        } else if ((input.commands & kCommandTurnA) != 0) {
            turn = kTurnUp;
        } else if ((input.commands & kCommandTurnB) != 0) {
            turn = kTurnDown;
        }
        if (surprise.isActive(2)) {
            turn = swapTurn(turn);
        }
        if (blockedMotor) {
            turn = 0;
        }
    } else if (!blockedMotor) {
        const int32_t dir = playerTurn.direction;
        // Steps from the heading up to the aim, wrapped into 0 to 23. Heading 23 and aim 2 give 3,
        // so the short way is up; heading 1 and aim 22 give 21, so it is down.
        const int32_t delta = ((aim - dir) % 24 + 24) % 24;
        const bool validDir = dir >= 0 && dir <= 23;
        // A moving player tolerates one step of error to either side (1 or 23), while a standing
        // one still turns. Without this the heading could keep hunting around the aim.
        if (moved && validDir && aim <= 23 && (delta == 0 || delta == 1 || delta == 23)) {
            // At 12 the aim lies exactly behind, and neither way round is shorter.
            turn = 0; // already heading close to the aim while moving
        } else if (!validDir || aim > 23 || aim == dir || delta == 12) {
            turn = 0;
        } else {
            turn = delta < 12 ? kTurnUp : kTurnDown;
        }
        if (surprise.isActive(2)) {
            turn = swapTurn(turn);
        }
    }
    playerTurn.step(turn, elapsed);
    if (placing) {
        playerMotion.direction = playerTurn.direction;
    }

    const ContentPosition displacement = applySurpriseToMotion(input, dt);
    actors[a].direction = playerMotion.direction;

    if (surprise.isActive(14) && surprise.pullStarted) {
        // The drone is pulled back through everything.
        ContentPosition& pulled = content->objects[a].position;
        pulled = positionInRange({pulled.x + displacement.x, pulled.y + displacement.y});
    } else {
        const float k = dt / kMotionStepSeconds;
        float navStep[2] = {0.0f, 0.0f};
        // Without displacement the navigation step stays zero even if a velocity remains, so that
        // actorRestState sees a standstill.
        if (displacement.x != 0.0f || displacement.y != 0.0f) {
            navStep[0] = k * playerMotion.velocityX;
            navStep[1] = k * playerMotion.velocityY;
        }
        const ActorRestState rest = actorRestState(a, navStep[0], navStep[1]);
        if (rest.atRest) {
            if (NavAnchor* anchor = actors[a].navPoint()) {
                anchor->worldX = here.x;
                anchor->worldY = here.y;
            }
            playerMotion.velocityX = 0.0f;
            playerMotion.velocityY = 0.0f;
            if (!actors[a].alwaysActive) {
                removeCurrentFromActiveSet(a);
            }
        } else {
            moveBody(a, displacement.x, displacement.y, true, navStep);
        }
    }

    // Needed here because the pull above writes the position directly, without moveBody.
    updateActorCell(a, true);
    // The position before this step's motion is kept, so the next step's moved test tells whether
    // that motion got anywhere.
    playerPreviousPosition = here;
    if (!actors[a].hitResolved) {
        if (surprise.isActive(15) && fire) {
            // The shot below is still an ordinary one; advanceActor takes up the circle at the
            // player's next step.
            surprise.circularShots = 24;
        }
        const std::optional<ContentPosition> reference =
            input.thrust > 0.0f ? std::optional<ContentPosition>(here) : std::nullopt;
        fireWeapon(a, fire, false, reference, std::nullopt, 0);
    }
}

} // namespace kavel
