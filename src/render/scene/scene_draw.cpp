/*
 * Turns the scene's channels, terrain tiles and effects into one frame of sprites and plays that
 * frame to the screen. SceneRenderer::draw packs its arguments and calls buildFrame, which syncs
 * the channels with the actors, lists those that may be seen, expands each into draw entries, and
 * has emitEntry pick sequence, step, sort key and colour for every entry. Sprites and draw
 * commands are appended in pairs, so one index serves both, and the draw order is computed from
 * the finished sprite list. Building a frame also changes state: cursors, lean values, pending
 * steps, the player's centre and the last seen shot counts live in the renderer and its channels.
 */
#include "render/scene/scene_draw.h"

#include "content/level.h"
#include "content/property_readers.h"
#include "render/gfx.h"
#include "render/scene/scene_banks.h"
#include "world/infrastructure/actor_pool.h"
#include "world/math/directions.h"
#include "world/math/iso_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <tuple>

namespace kavel {
namespace {

using Channel = SceneRenderer::Channel;

// The surprise types that change how the player is drawn. Each is also an index into
// kSurpriseDurations.
constexpr int32_t kNoLightSurprise = 5;
constexpr int32_t kNoInertiaSurprise = 9;
constexpr int32_t kBlockedMotorSurprise = 10;
constexpr int32_t kTouchAndDestroySurprise = 12;
constexpr int32_t kInvisibleDroneSurprise = 14;
constexpr int32_t kTimeWarpSurprise = 16;
constexpr int32_t kInvulnerabilitySurprise = 18;
constexpr int32_t kTurnLeftKey = 203;
constexpr int32_t kTurnRightKey = 205;
// Two heading steps for each of the 24 directions, so direction 5 starts at step 10.
constexpr size_t kHeadingSteps = 48;
constexpr float kHitFlashMaxMs = 500.0f;
// The sort shifts below are in the units of the object's y. They move only the sort position; the
// picture stays where it is.
constexpr float kWorkingSortDrop = 90.0f;
constexpr float kLiftSortRise = 32.0f;
constexpr float kZShadowSortRise = 64.0f;
constexpr float kWalkerLift = 32.0f;
// 24 degrees in radians. Each further orbit slot of a surprise starts this much further round the
// circle.
constexpr float kOrbitSlotTurn = 0.41887903f;

// Duration in milliseconds, indexed by surprise type. Entry 14, 16000, appears again as a literal
// in emitEntry's fade for the invisible drone, so the two must change together.
constexpr float kSurpriseDurations[] = {0,     0,     10000, 1,     10000, 20000, 10000, 20000, 20000, 15000, 5000,
                                        1,     8000,  15000, 16000, 10000, 12000, 15000, 10000, 20000, 1};

// Wraps any direction into 0 to 23. The remainder of a negative number is negative in C++, hence
// the correction: -1 gives 23 and 25 gives 1.
int32_t mod24(int32_t d) {
    const int32_t r = d % 24;
    return r < 0 ? r + 24 : r;
}

// Cuts alpha to a whole number of 255ths and then divides by 256, so the result stays below 1 even
// for full alpha: 1.0 becomes 255/256 and 0.5 becomes 127/256. blendFor therefore puts every alpha
// that passes through here, up to 1, into mode 3.
float quantisedAlpha(float a) {
    return std::trunc(a * 255.0f) / 256.0f;
}

// Null both when there is no actor list and when the index is past its end, so callers need one
// test for the two cases.
const ActorState* actorAt(const std::vector<ActorState>* actors, uint64_t index) {
    return actors != nullptr && index < actors->size() ? &(*actors)[index] : nullptr;
}

// The world's animation of the actor's current direction, when the world runs one.
const BodyGraphicsDirection* worldBodyDirection(const ActorState& actor) {
    if (!actorAnimatedByWorld(actor)) {
        return nullptr;
    }
    const BodyGraphicsDirection& direction =
        actor.bodyGraphics->directions[static_cast<size_t>(reduceDirection(actor.direction))];
    // Sequence 0 means the world runs nothing for this direction, and the channel's own animation
    // then applies.
    return direction.sequence != 0 ? &direction : nullptr;
}

// The pointer leads into the actor's body graphics, so use it at once and do not keep it beyond
// the frame.
const AnimationCursorState* worldBodyCursor(const ActorState& actor) {
    const BodyGraphicsDirection* direction = worldBodyDirection(actor);
    return direction != nullptr ? &direction->cursor : nullptr;
}

uint32_t worldBodySequence(const ActorState& actor) {
    const BodyGraphicsDirection* direction = worldBodyDirection(actor);
    return direction != nullptr ? direction->sequence : 0;
}

// Vehicles that steer themselves keep body and turret frames apart; 1-based.
bool vehicleMode(const ActorState& actor) {
    return actor.steeringReady;
}

// Only vehicle mode tells body and turret apart. For other actors this and turretFacing both give
// the plain direction.
int32_t bodyFacing(const ActorState& actor) {
    return vehicleMode(actor) ? reduceDirection(actor.steering.bodyDirection) : mod24(actor.direction);
}

int32_t turretFacing(const ActorState& actor) {
    return vehicleMode(actor) ? reduceDirection(actor.steering.turretDirection) : mod24(actor.direction);
}

// Edges that merely touch do not count as overlap: a picture ending at x 100 is outside a view
// starting at 100. The tests are written as negated comparisons so that a NaN coordinate counts as
// overlapping and does not drop the picture.
bool viewOverlaps(float x0, float y0, float x1, float y1, float cameraX, float cameraY, float width, float height) {
    return !(cameraX >= x1) && !(x0 >= cameraX + width) && !(cameraY >= y1) && !(y0 >= cameraY + height);
}

// Picture origin and step offset of one axis, mirrored when the step's mirror bit is set.
struct Placement {
    float x = 0.0f;
    float y = 0.0f;
};

// A mirrored axis takes the picture's mirrored origin and the negated step offset. The sum is done
// in 64 bits, because negating the smallest 32-bit offset would overflow.
Placement placementOf(const GafImage& image, const GafSubframe& step) {
    const bool mirrorX = (step.flags & kGafStepMirrorX) != 0;
    const bool mirrorY = (step.flags & kGafStepMirrorY) != 0;
    const int64_t originX = mirrorX ? image.mirroredXOffset : image.xOffset;
    const int64_t originY = mirrorY ? image.mirroredYOffset : image.yOffset;
    const int64_t offsetX = mirrorX ? -int64_t{step.x} : int64_t{step.x};
    const int64_t offsetY = mirrorY ? -int64_t{step.y} : int64_t{step.y};
    return {static_cast<float>(originX + offsetX), static_cast<float>(originY + offsetY)};
}

const GafSubframe* stepAt(const GafSequence* sequence, size_t index) {
    return sequence != nullptr && index < sequence->steps.size() ? &sequence->steps[index] : nullptr;
}

// A step by heading, for sequences that hold all 48. A shorter sequence gives null, as its steps
// are not laid out by heading, and a frame outside 0 to 47 is clamped.
const GafSubframe* headingStep(const GafSequence* sequence, int32_t frame) {
    if (sequence == nullptr || sequence->steps.size() < kHeadingSteps) {
        return nullptr;
    }
    return stepAt(sequence, static_cast<size_t>(std::clamp(frame, 0, static_cast<int32_t>(kHeadingSteps) - 1)));
}

// Replaces only the blend bits of the step's flags and keeps the rest, mirror bits included. The
// order of the tests is a priority: transparency beats thrust, and thrust beats tint. A thrust
// flame below full strength thus uses mode 3, and only one at exactly 1.0 gets mode 7.
uint32_t blendFor(uint32_t flags, float alpha, uint32_t kind, bool tinted) {
    uint32_t mode = flags & kGafStepBlendMask;
    if (alpha < 1.0f) {
        mode = 3;
    } else if (kind == kEntryThrustBehind || kind == kEntryThrustFront) {
        mode = 7;
    } else if (tinted) {
        mode = 1;
    }
    return (flags & ~kGafStepBlendMask) | mode;
}

struct Colour {
    float brightness = 1.0f;
    float alpha = 1.0f;
    float tintRed = 0.0f;
    float tintGreen = 0.0f;
};

// Appends one picture of a step placed at (x, y - altitude); false when nothing was appended.
bool emitSubframeSprite(SceneFrame& frame, SceneBank* bank, const GafSubframe& step, uint32_t image, float x, float y,
                        float altitude, int32_t key, uint32_t kind, const Colour& colour, const SceneDrawArgs& args) {
    // The image number comes from content or from a forced picture, so it is checked against the
    // bank before it is used as an index.
    if (bank == nullptr || image == kGafNoImage || image >= bank->animation.images.size()) {
        return false;
    }
    const GafImage& picture = bank->animation.images[image];
    const float w = static_cast<float>(picture.width);
    const float h = static_cast<float>(picture.height);
    if (picture.width < 1 || picture.height < 1) {
        return false;
    }
    const Placement place = placementOf(picture, step);
    const float x0 = x + place.x;
    const float y0 = y - altitude + place.y;
    if (!viewOverlaps(x0, y0, x0 + w, y0 + h, args.cameraX, args.cameraY, args.viewWidth, args.viewHeight)) {
        return false;
    }
    // The sprite and its command must be appended together. The draw order refers to both lists by
    // the same index, and a lone push would pair every later sprite with the wrong picture.
    frame.sprites.push_back({key, x0, y0, x0 + w, y0 + h});
    SceneDrawCommand& command = frame.commands.emplace_back();
    command.bank = bank;
    command.image = image;
    command.flags = blendFor(step.flags, colour.alpha, kind, colour.tintRed > 0.0f || colour.tintGreen > 0.0f);
    command.brightness = colour.brightness;
    command.alpha = colour.alpha;
    command.tintRed = colour.tintRed;
    command.tintGreen = colour.tintGreen;
    return true;
}

// The time-warp overlay: the picture at twice its size, turned with the effect clock.
void emitTurnedSprite(SceneFrame& frame, SceneBank* bank, const GafSubframe& step, float x, float y, float altitude,
                      int32_t key, double effectClock) {
    if (bank == nullptr || step.image == kGafNoImage || step.image >= bank->animation.images.size()) {
        return;
    }
    const GafImage& picture = bank->animation.images[step.image];
    if (picture.width < 1 || picture.height < 1) {
        return;
    }
    double degrees = 0.0;
    if (effectClock > 0.0) {
        // The clock is cut to whole units and to 32 bits, and the angle to whole degrees. A full
        // turn takes 1000 units: a clock of 250 gives 90 degrees, and 1250 gives 450, which the
        // remainder brings back to 90.
        const uint32_t m = static_cast<uint32_t>(static_cast<uint64_t>(effectClock));
        degrees = std::fmod(std::trunc(static_cast<double>(m) * 360.0 * 0.0010000000474974513), 360.0);
    }
    const double theta = degrees * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(theta));
    const float s = static_cast<float>(std::sin(theta));
    const Placement place = placementOf(picture, step);
    // The origin is doubled together with the size, so the enlarged picture keeps its anchor at
    // (x, y - altitude), the point it also turns about.
    const float u0 = 2.0f * place.x;
    const float v0 = 2.0f * place.y;
    const float w = 2.0f * static_cast<float>(picture.width);
    const float h = 2.0f * static_cast<float>(picture.height);
    const std::array<std::pair<float, float>, 4> corners = {
        std::pair{u0, v0}, std::pair{u0 + w, v0}, std::pair{u0 + w, v0 + h}, std::pair{u0, v0 + h}};
    SceneDrawCommand command;
    command.bank = bank;
    command.image = step.image;
    // The step's flags are used as they are, without blendFor, so the overlay keeps the blend mode
    // its content gives it.
    command.flags = step.flags;
    command.rotated = true;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    for (size_t i = 0; i < 4; ++i) {
        const auto [u, v] = corners[i];
        const float px = u * c - v * s + x;
        const float py = u * s + v * c + (y - altitude);
        command.corners[2 * i] = px;
        command.corners[2 * i + 1] = py;
        // The sprite needs an upright rectangle for ordering, so the box around the four turned
        // corners is gathered. The first corner starts the box, since starting from zero would
        // stretch it to the map's origin.
        left = i == 0 ? px : std::min(left, px);
        right = i == 0 ? px : std::max(right, px);
        top = i == 0 ? py : std::min(top, py);
        bottom = i == 0 ? py : std::max(bottom, py);
    }
    frame.sprites.push_back({key, left, top, right, bottom});
    frame.commands.push_back(command);
}

// Packs the sort position and a class from 0 to 3 into one integer. y takes the upper part, so the
// class decides only between equal whole y values: y 100.7 with class 1 gives 401, below y 101
// with class 0 at 404. The clamp leaves room for the multiplication by 4 and the added class.
int32_t sortKey(float sortY, int32_t cls) {
    const double y = std::trunc(static_cast<double>(sortY));
    const double clamped = std::clamp(y, static_cast<double>(INT32_MIN / 4), static_cast<double>(INT32_MAX / 4 - 1));
    return static_cast<int32_t>(clamped) * 4 + cls;
}

} // namespace

// Gives 0 for a type outside the table.
float surpriseDurationMs(int32_t type) {
    return type >= 0 && type < static_cast<int32_t>(std::size(kSurpriseDurations)) ? kSurpriseDurations[type] : 0.0f;
}

// Gathers the extremes of step offset, picture origin and picture size over all steps of a
// sequence, independent of any position, so the result can be cached. The extremes may come from
// different steps, so the box they form can be larger than any one picture but never smaller. With
// offsets -10 to 4, origins -8 to -6 and a largest width of 20, it spans x - 18 to x + 18.
SequenceBounds computeSequenceBounds(const GafAnimation& animation, uint32_t sequence) {
    SequenceBounds bounds;
    bounds.computed = 1;
    bounds.valid = 1;
    const GafSequence* steps = bankSequence(&animation, sequence);
    // A missing sequence yields valid bounds with nothing in them, which isSequenceOffscreen
    // reports as out of view.
    if (steps == nullptr) {
        return bounds;
    }
    for (const GafSubframe& step : steps->steps) {
        if (step.image == kGafNoImage) {
            continue;
        }
        if (step.image >= animation.images.size()) {
            // A step with a picture number past the end makes the extent unknown. Invalid bounds
            // are never culled, so the object goes on to the normal drawing path with its own
            // checks.
            bounds.valid = 0;
            return bounds;
        }
        const GafImage& picture = animation.images[step.image];
        if (picture.width < 1 || picture.height < 1) {
            continue;
        }
        const bool mirrorX = (step.flags & kGafStepMirrorX) != 0;
        const bool mirrorY = (step.flags & kGafStepMirrorY) != 0;
        // Unlike placementOf, this negates in 32 bits, where the smallest value has no positive
        // counterpart.
        if ((mirrorX && step.x == INT32_MIN) || (mirrorY && step.y == INT32_MIN)) {
            bounds.valid = 0;
            return bounds;
        }
        const int32_t offsetX = mirrorX ? -step.x : step.x;
        const int32_t offsetY = mirrorY ? -step.y : step.y;
        const int32_t originX = mirrorX ? picture.mirroredXOffset : picture.xOffset;
        const int32_t originY = mirrorY ? picture.mirroredYOffset : picture.yOffset;
        const int32_t width = static_cast<int32_t>(std::min<uint32_t>(picture.width, INT32_MAX));
        const int32_t height = static_cast<int32_t>(std::min<uint32_t>(picture.height, INT32_MAX));
        // The first usable picture sets all the extremes. Starting from the zeros of the struct
        // would pull the point (0, 0) into every box.
        if (bounds.nonEmpty == 0) {
            bounds.nonEmpty = 1;
            bounds.minOffsetX = bounds.maxOffsetX = offsetX;
            bounds.minOffsetY = bounds.maxOffsetY = offsetY;
            bounds.minOriginX = bounds.maxOriginX = originX;
            bounds.minOriginY = bounds.maxOriginY = originY;
            bounds.maxWidth = width;
            bounds.maxHeight = height;
            continue;
        }
        bounds.minOffsetX = std::min(bounds.minOffsetX, offsetX);
        bounds.maxOffsetX = std::max(bounds.maxOffsetX, offsetX);
        bounds.minOffsetY = std::min(bounds.minOffsetY, offsetY);
        bounds.maxOffsetY = std::max(bounds.maxOffsetY, offsetY);
        bounds.minOriginX = std::min(bounds.minOriginX, originX);
        bounds.maxOriginX = std::max(bounds.maxOriginX, originX);
        bounds.minOriginY = std::min(bounds.minOriginY, originY);
        bounds.maxOriginY = std::max(bounds.maxOriginY, originY);
        bounds.maxWidth = std::max(bounds.maxWidth, width);
        bounds.maxHeight = std::max(bounds.maxHeight, height);
    }
    return bounds;
}

bool isSequenceOffscreen(const SequenceBounds& bounds, float x, float y, float cameraX, float cameraY, float width,
                         float height, float altitude) {
    // False is the cautious answer, as it only costs a draw that is clipped later. Anything that
    // cannot be reasoned about gets it: invalid bounds, a non-finite number or an empty view.
    if (bounds.valid == 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(cameraX) ||
        !std::isfinite(cameraY) || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(altitude) ||
        !(width > 0.0f) || !(height > 0.0f)) {
        return false;
    }
    if (bounds.nonEmpty == 0) {
        return true;
    }
    // The sums run in double, so a large map position does not swallow the small offsets. As in
    // viewOverlaps, an extent that only touches the view's edge counts as outside.
    const double left = double{x} + bounds.minOffsetX + bounds.minOriginX;
    const double top = double{y} - altitude + bounds.minOffsetY + bounds.minOriginY;
    const double right = double{x} + bounds.maxOffsetX + bounds.maxOriginX + bounds.maxWidth;
    const double bottom = double{y} - altitude + bounds.maxOffsetY + bounds.maxOriginY + bounds.maxHeight;
    return right <= cameraX || left >= double{cameraX} + width || bottom <= cameraY || top >= double{cameraY} + height;
}

// Finds the bank that owns an animation by the animation's address. The index is rebuilt only when
// the number of banks differs from the number indexed, so code that replaces a bank while keeping
// the count must clear bankByAnimation itself.
SceneBank* SceneRenderer::bankOfAnimation(const GafAnimation* animation) {
    if (bankByAnimation.size() != banks.size()) {
        bankByAnimation.clear();
        for (auto& [key, bank] : banks) {
            bankByAnimation.emplace(&bank.animation, &bank);
        }
    }
    const auto found = bankByAnimation.find(animation);
    return found == bankByAnimation.end() ? nullptr : found->second;
}

// Remembers which actor list, size and revision the channels were last bound to, so that
// buildFrame can skip the sync when all of them still match. Without a revision, or when the scene
// is not phase driven, advanceBound stays false and the next frame with actors syncs again.
void SceneRenderer::noteActorBinding(const std::vector<ActorState>* actors, std::optional<uint64_t> revision) {
    advanceBound = revision.has_value() && phaseDriven;
    boundActors = actors;
    boundActorCount = actors != nullptr ? actors->size() : 0;
    boundRevision = revision.value_or(0);
}

namespace {

// Everything one frame's build needs beside the renderer.
struct FrameContext {
    // The references and the actor pointers handed out are good for one buildFrame call only.
    SceneRenderer& scene;
    const SceneDrawArgs& args;
    SceneFrame& frame;
    // Set only when the content names a player object that exists. While it is empty, isPlayer is
    // false for every owner.
    std::optional<uint64_t> player;
    int32_t playerDirection = 0;
    int32_t headingFrame = 0;
    uint32_t headingSequence = kPlayerBodySequence;

    bool isPlayer(uint64_t owner) const { return player && *player == owner; }
    const ActorState* actor(uint64_t owner) const { return actorAt(args.actors, owner); }
    bool surpriseActive(int32_t type) const { return args.surprise != nullptr && args.surprise->isActive(type); }
};

// Looks only among the banks already held and decodes nothing, so a shadow bank that has not been
// loaded gives null and its entry is skipped.
SceneBank* shadowBankOf(SceneRenderer& scene, const ContentObject& object) {
    if (object.shadow.path.empty()) {
        return nullptr;
    }
    const auto found = scene.banks.find(normalizeResourcePath(object.shadow.path));
    return found == scene.banks.end() ? nullptr : &found->second;
}

// Computes the extent of a sequence on first use and keeps it in the bank. The cache relies on the
// bank's steps and pictures staying unchanged after that. Sequence numbers are 1-based, hence the
// - 1; 0 or a number past the end gets the shared default bounds.
const SequenceBounds& boundsOf(SceneBank& bank, uint32_t sequence) {
    if (bank.sequenceBounds.size() < bank.animation.sequences.size()) {
        bank.sequenceBounds.resize(bank.animation.sequences.size());
    }
    static const SequenceBounds none{};
    if (sequence == 0 || sequence > bank.sequenceBounds.size()) {
        return none;
    }
    SequenceBounds& bounds = bank.sequenceBounds[sequence - 1];
    if (bounds.computed == 0) {
        bounds = computeSequenceBounds(bank.animation, sequence);
    }
    return bounds;
}

// Appends every channel (and the firing channel) of the actors listed in the window's cells whose
// first channel is or is not in ground.
void collectWindowChannels(const FrameContext& context, const EnemyAnimationView& view, bool foreground,
                           std::vector<uint64_t>& listed, std::vector<uint64_t>& firing) {
    const SceneRenderer& scene = context.scene;
    // The caller must have checked that the view has cells and that their table matches the
    // level's size.
    const ActorCellGrid& grid = *view.cells;
    const int32_t columns = grid.width;
    const int32_t rows = grid.height;
    const float x = context.args.cameraX;
    const float y = context.args.cameraY;
    // Cells are 64 by 32. The window begins one column and two rows before the view and ends past
    // it, so that pictures reaching out of their own cell are still found. With the camera at x
    // 640 and a view 640 wide, columns 9 to 21 are searched although the view covers only 10 to
    // 19.
    const int32_t c0 = std::max(0, static_cast<int32_t>(std::floor(x / 64.0f)) - 1);
    const int32_t r0 = std::max(0, static_cast<int32_t>(std::floor(y / 32.0f)) - 2);
    const int32_t c1 = std::min(columns, c0 + static_cast<int32_t>(std::floor(context.args.viewWidth / 64.0f)) + 3);
    const int32_t r1 = std::min(rows, r0 + static_cast<int32_t>(std::floor(context.args.viewHeight / 32.0f)) + 5);
    for (int32_t row = r0; row < r1; ++row) {
        for (int32_t column = c0; column < c1; ++column) {
            // The cell table runs column by column: on a grid with 50 rows, column 2, row 3 is
            // entry 103. The terrain table in emitTerrain runs row by row instead.
            uint64_t a = grid.cellHeads[uint64_t(column) * uint64_t(rows) + uint64_t(row)];
            // The actors of a cell form a linked list through nextInCell. The guard ends the walk
            // after at most one step more than there are links, so a list that loops back on
            // itself cannot hang the frame.
            for (size_t guard = 0; a != kNoIndex && guard <= grid.nextInCell.size(); ++guard) {
                const ActorState* actor = context.actor(a);
                const bool take = actor != nullptr && actorShown(*actor) && a < scene.actorChannels.size() &&
                                  !scene.actorChannels[a].empty() &&
                                  (!context.args.playerOnly || context.isPlayer(a)) &&
                                  (scene.channels[scene.actorChannels[a].front()].foreground != 0) == foreground;
                // The first channel's flag decides for the whole actor, so all its channels land
                // in the same pass. The firing list holds indexes into attachedChannels, not into
                // channels.
                if (take) {
                    listed.insert(listed.end(), scene.actorChannels[a].begin(), scene.actorChannels[a].end());
                    if (a < scene.actorAttachedChannel.size() && scene.actorAttachedChannel[a] != kNoChannel) {
                        firing.push_back(scene.actorAttachedChannel[a]);
                    }
                }
                a = a < grid.nextInCell.size() ? grid.nextInCell[a] : kNoIndex;
            }
        }
    }
}

// True when the owner has no enemy channel, so that only owners with one can hold back their extra
// channel.
bool firstEnemyChannelAdvanced(const SceneRenderer& scene, uint64_t owner) {
    if (owner >= scene.actorEnemyChannels.size() || scene.actorEnemyChannels[owner].empty()) {
        return true;
    }
    return scene.channels[scene.actorEnemyChannels[owner].front()].advancedThisFrame != 0;
}

// Inserts an extra channel's body entry before or after its owner's body: behind it while the owner
// faces away.
void placeAttachedChannel(FrameContext& context, Channel& channel) {
    SceneRenderer& scene = context.scene;
    if (scene.phaseDriven && !firstEnemyChannelAdvanced(scene, channel.owner)) {
        return;
    }
    const ActorState* actor = context.actor(channel.owner);
    // actorWord holds the shot count at the last drawing, so the extra shows only when the actor
    // has fired since. buildFrame stores the new count once the entries are emitted. If the count
    // goes from 4 to 5, one frame shows the extra and the following ones skip it until the count
    // changes again.
    if (actor == nullptr || actor->gunFireCount == channel.actorWord) {
        return;
    }
    std::vector<DrawEntry>& entries = context.frame.entries;
    auto body = std::find_if(entries.begin(), entries.end(), [&channel](const DrawEntry& entry) {
        return entry.kind == kEntryBody && entry.channel->owner == channel.owner && entry.channel->detached == 0 &&
               entry.channel->secondary == 0;
    });
    // Without a body entry to stand next to, the extra is not drawn. The owner's body must
    // therefore be pushed before this runs.
    if (body == entries.end()) {
        return;
    }
    int32_t frameNumber = 0;
    if (context.isPlayer(channel.owner)) {
        frameNumber = context.headingFrame + 1;
    } else if (vehicleMode(*actor)) {
        frameNumber = (channel.sequence == 26 ? turretFacing(*actor) : bodyFacing(*actor)) + 1;
    } else {
        const int32_t f = mod24(actor->direction);
        frameNumber = channel.sequence == 26 ? f + 1 : f * 2 + 1;
    }
    const DrawEntry entry{&channel, kEntryBody, 0.0f, 0.0f, false};
    // Frame numbers here are 1-based. A player at heading frame 24 gives 25, inside the range, so
    // the extra goes in before the body; at heading frame 0 it gives 1 and goes in after it.
    if (frameNumber >= 20 && frameNumber <= 41) {
        entries.insert(body, entry);
    } else {
        entries.insert(body + 1, entry);
    }
}

// Expands one channel into its entries. The order of the pushes is the order in which emitEntry
// appends their sprites, so the rear thrust comes before the body and the front thrust after it.
// Turret base and tank body likewise come before the body that sits on them.
void pushChannelEntries(FrameContext& context, Channel& channel) {
    std::vector<DrawEntry>& entries = context.frame.entries;
    const bool playerBody = context.isPlayer(channel.owner) && channel.detached == 0;
    const auto push = [&entries, &channel](uint32_t kind) { entries.push_back({&channel, kind, 0.0f, 0.0f, false}); };
    if (playerBody) {
        push(kEntryThrustBehind);
    }
    if (channel.turret != 0) {
        push(kEntryTurretBase);
    }
    if (channel.tank != 0) {
        push(kEntryTankBody);
    }
    push(kEntryBody);
    if (channel.alternateBank != nullptr) {
        const ActorState* actor = context.actor(channel.owner);
        if (actor != nullptr && actorWorking(*actor)) {
            push(kEntryWorking);
        }
    }
    if (playerBody) {
        push(kEntryThrustFront);
        push(kEntryGroundEffect);
        if (context.surpriseActive(kTimeWarpSurprise)) {
            push(kEntryTimeWarp);
        }
    }
}

// A plain channel shows its object's own sequence with no role of its own: its extent alone says
// whether it can reach the view.
bool plainChannel(const FrameContext& context, const Channel& channel) {
    // False means only that the channel is not culled early. Any role for which emitEntry may
    // choose another sequence, place or step must be listed here, because the extent of the
    // current sequence would then say nothing about what is drawn. A new channel role needs a test
    // here too.
    if (channel.detached != 0 || channel.secondary != 0 || channel.enemy != 0 || channel.lean != 0 ||
        channel.walker != 0 || channel.spider != 0 || channel.heli != 0 || channel.lift != 0 || channel.tank != 0 ||
        channel.turret != 0 || channel.alternateBank != nullptr || channel.invisible != 0 ||
        context.isPlayer(channel.owner)) {
        return false;
    }
    if (const ActorState* actor = context.actor(channel.owner)) {
        if (!actorShown(*actor) || actor->vehicleType || actorFinalSequence(*actor) != 0 || actor->createTrail ||
            actorAnimatedByWorld(*actor) || actor->bodyHidden) {
            return false;
        }
    }
    return true;
}

// The owner must be a valid index into the content's objects; the callers check that first.
std::pair<float, float> objectPosition(const FrameContext& context, uint64_t owner) {
    const ContentObject& object = context.args.content->objects[owner];
    const std::pair<float, float> current{object.position.x, object.position.y};
    const ActorState* actor = context.actor(owner);
    // An actor placed in this very step has no meaningful previous position. Interpolating would
    // show it sliding in from wherever that slot last was.
    const bool justPlaced = actor != nullptr && actor->spawnFlag && actor->ageMs == 0.0;
    if (context.args.previousPositions == nullptr || owner >= context.args.previousPositions->size() || justPlaced) {
        return current;
    }
    const ContentPosition& previous = (*context.args.previousPositions)[owner];
    return interpolatePosition({previous.x, previous.y}, current, context.args.alpha);
}

float objectAltitude(const FrameContext& context, uint64_t owner, const ObjectDisplayCache& info) {
    const ActorState* actor = context.actor(owner);
    return actor != nullptr && actor->altitudeSet ? actor->altitude : info.altitude;
}

// Restarts the channel on a new sequence, as the animation would, and takes the world's cursor when
// the world runs the body.
void switchSequence(SceneRenderer& scene, Channel& channel, uint32_t sequence, const ActorState* actor) {
    const GafSequence* next = bankSequence(channel.bank, sequence);
    // Also returns when the sequence is already running, so repeated calls do not restart the
    // animation. The world's cursor is then not taken over either, and a caller that needs it must
    // restore it itself.
    if (next == nullptr || sequence == channel.sequence) {
        return;
    }
    channel.sequence = sequence;
    // The old steps must be cleared before the cursor starts, because the start records its steps
    // into the same list.
    channel.pending.clear();
    scene.stopChannelSound(channel);
    startAnimationCursor(channel.cursor, *next,
                         [&channel](const GafSubframe& step) { recordPendingSubframe(channel, step); });
    if (actor != nullptr) {
        if (const AnimationCursorState* cursor = worldBodyCursor(*actor)) {
            restoreAnimationCursor(channel.cursor, *next, *cursor);
        }
    }
}

struct EntryDraw {
    SceneBank* bank = nullptr;
    const GafSequence* sequence = nullptr;
    const GafSubframe* step = nullptr;
};

// Draws one entry: filters it, settles position, sequence, step, sort key and colour, then appends
// the sprites. It is not free of side effects: it may restart the channel on another sequence,
// step its lean and set the player's centre. A frame's entries must therefore run once and in
// order.
void emitEntry(FrameContext& context, const DrawEntry& entry) {
    SceneRenderer& scene = context.scene;
    const SceneDrawArgs& args = context.args;
    Channel& channel = *entry.channel;
    const uint64_t owner = channel.owner;
    if (owner >= args.content->objects.size()) {
        return;
    }
    const bool player = context.isPlayer(owner);
    const bool shadow = channel.detached != 0;
    const bool extra = channel.secondary != 0;
    const uint32_t kind = entry.kind;
    const ActorState* actor = context.actor(owner);

    // Filters.
    if (args.playerOnly ? !player : (player && context.surpriseActive(kNoLightSurprise))) {
        return;
    }
    if (scene.phaseDriven && channel.enemy != 0 && channel.advancedThisFrame == 0) {
        return;
    }
    if (args.actors != nullptr && (actor == nullptr || !actorShown(*actor))) {
        return;
    }
    const ContentObject& object = args.content->objects[owner];
    const ObjectDisplayCache& info = scene.renderInfoForObject(object);
    const bool inGround = object.flags.inGround.value_or(false);
    const bool isDetail = object.flags.isDetail.value_or(false);
    const bool zShadow = object.flags.zShadow.value_or(false);

    // Skips.
    if (actor != nullptr && actor->bodyHidden) {
        // With the body hidden, the shadow and the lower part of the vehicle stay. For an actor
        // with a tank body that part is the tank entry, otherwise the turret base. Extra channels
        // go in any case.
        const bool keep = shadow || kind == kEntryTankBody || (kind == kEntryTurretBase && channel.tank == 0);
        if (!keep || extra) {
            return;
        }
    }
    if (channel.invisible != 0 && object.flags.invisible.value_or(false)) {
        // Below a counter of 1 the alpha computed further down would be cut to almost nothing, so
        // the entry is left out. At 1 it is 5/256.
        if (shadow || kind != kEntryBody || channel.frameCounter < 1.0f) {
            return;
        }
    }
    if ((isDetail && !scene.groundDetails) || (shadow && !scene.shadows)) {
        return;
    }
    const bool bodyEntry = kind == kEntryBody && !shadow && !extra;
    if (player && context.surpriseActive(kInvisibleDroneSurprise) && !bodyEntry) {
        return;
    }
    // A shadow is a body entry on a detached channel, so it passes this test, while the invisible
    // drone's test above removes it as well.
    if (player && context.surpriseActive(kBlockedMotorSurprise) && kind != kEntryBody) {
        return;
    }
    if (actor != nullptr && actor->fading && !bodyEntry) {
        return;
    }

    // Position and altitude.
    std::pair<float, float> position =
        player ? std::pair{args.playerX, args.playerY} : objectPosition(context, owner);
    position.first += entry.offsetX;
    position.second += entry.offsetY;
    // Shadows, turret bases and tank bodies stay on the ground while the body rises above them.
    float altitude = shadow || kind == kEntryTurretBase || kind == kEntryTankBody ? 0.0f
                                                                                  : objectAltitude(context, owner, info);
    if (channel.walker != 0) {
        altitude += kWalkerLift;
    }

    const int32_t body = actor != nullptr ? bodyFacing(*actor) : 0;
    const int32_t turret = actor != nullptr ? turretFacing(*actor) : 0;

    // Culling of plain shadows by their extent.
    if (kind == kEntryBody && shadow && scene.shadows && !player && channel.turret == 0 && channel.lean == 0 &&
        channel.tank == 0 && channel.spider == 0 && channel.heli == 0 && channel.walker == 0 && channel.lift == 0 &&
        channel.alternateBank == nullptr && channel.shadowFollow == -1 &&
        static_cast<int64_t>(channel.sequence) == object.shadow.sequence && channel.bank != nullptr &&
        isSequenceOffscreen(boundsOf(*channel.bank, channel.sequence), position.first, position.second, args.cameraX,
                            args.cameraY, args.viewWidth, args.viewHeight, 0.0f)) {
        return;
    }

    EntryDraw draw;
    // The sequence is settled by a chain of rules in which the later one wins: the object's own
    // number, then lift, spider and walker, helicopter tilt, the actor's final sequence, lean, and
    // last the direction. Moving a rule changes which one prevails.
    if (kind == kEntryBody || kind == kEntryTankBody) {
        int64_t sequence = channel.sequence;
        if (!extra) {
            sequence = shadow ? object.shadow.sequence : player ? context.headingSequence : object.body.sequence;
        }
        if (channel.lift != 0 || channel.spider != 0 || channel.walker != 0) {
            sequence = channel.sequence;
        }
        if (channel.heli != 0) {
            const int32_t tilt = channel.tilt;
            // The tilt picks one of four sequences from the base: 4 gives + 0, 5 gives + 1, 12
            // gives + 2 and 20 gives + 3. The shadow always uses the base.
            sequence = int64_t{channel.baseSequence} + (shadow ? 0 : tilt > 19 ? 3 : tilt > 9 ? 2 : tilt > 4 ? 1 : 0);
        }
        if (actor != nullptr && !shadow && actorFinalSequence(*actor) != 0) {
            sequence = actorFinalSequence(*actor);
        }
        if (channel.lean != 0) {
            // Lean moves one step per drawn entry towards the pressed side and falls back to 0
            // when no turn key is held. Enemies in a phase-driven scene are left out and keep the
            // value their channel already has.
            if (!(scene.phaseDriven && channel.enemy != 0)) {
                const int32_t key = actor != nullptr && actor->steeringReady ? actor->steering.keyCommand : 0;
                const int32_t limit = channel.leanKind == 22 ? 15 : 1;
                if (key == kTurnLeftKey) {
                    channel.leanValue = std::max(channel.leanValue - 1, -limit);
                } else if (key == kTurnRightKey) {
                    channel.leanValue = std::min(channel.leanValue + 1, limit);
                } else if (channel.leanValue != 0) {
                    channel.leanValue += channel.leanValue > 0 ? -1 : 1;
                }
            }
            const int32_t lean = channel.leanValue;
            const int32_t size = lean < 0 ? -lean : lean;
            if (lean == 0) {
                sequence = 25;
            } else if (channel.leanKind == 26) {
                sequence = lean < 0 ? 26 : 27;
            } else {
                // Sizes 1 to 5, 6 to 10 and 11 upwards take three successive sequences, starting
                // at 26 for one side and 29 for the other. Lean -7 gives 27 and lean 12 gives 31.
                sequence = (lean < 0 ? 26 : 29) + (size < 6 ? 0 : size < 11 ? 1 : 2);
            }
        }
        const bool directional = actor != nullptr && actor->vehicleType && !player && !extra &&
                                 channel.shadowFollow == -1 && channel.spider == 0 && channel.walker == 0 &&
                                 channel.heli == 0;
        if (kind == kEntryTankBody) {
            // Sequences are 1-based while directions start at 0. The direction rule below adds no
            // 1, because its base is itself a sequence number.
            sequence = body + 1;
        } else if (directional && uint64_t{channel.baseSequence} + 23 <= sequenceCount(channel.bank)) {
            sequence = int64_t{channel.baseSequence} + (channel.turret != 0 ? turret : body);
        } else if (kind == kEntryBody && !shadow && !extra && actor != nullptr && actorFinalSequence(*actor) == 0) {
            // A shot the world animates shows the sequence of the way it flies.
            if (const uint32_t flying = worldBodySequence(*actor); flying != 0) {
                sequence = flying;
            }
        }
        // Sequence 0, as in an object without a shadow, ends here. Past this test the lookup below
        // cannot give null, so draw.sequence is used without another check.
        if (sequence < 1 || static_cast<uint64_t>(sequence) > sequenceCount(channel.bank)) {
            return;
        }
        // Only body entries move the channel. The tank body shares the channel's cursor, and
        // switching for it would restart the body's animation whenever the two numbers differ.
        if (kind == kEntryBody && static_cast<uint32_t>(sequence) != channel.sequence) {
            switchSequence(scene, channel, static_cast<uint32_t>(sequence), actor);
        }
        draw.bank = channel.bank;
        draw.sequence = bankSequence(channel.bank, static_cast<uint32_t>(sequence));
        if (channel.alternateBank != nullptr) {
            // With an alternate bank the body stands still on its first step, and the movement
            // comes from the working entry.
            draw.step = stepAt(draw.sequence, 0);
        } else if (kind == kEntryTankBody) {
            const uint32_t number = channel.cursor.number;
            draw.step = stepAt(draw.sequence, number > 0 ? number - 1 : 0);
        } else {
            draw.step = animationCursorSubframe(channel.cursor, *draw.sequence);
        }
        // These channels use the step as a direction, not as time, and so override the cursor.
        // Leaning sequences hold two steps per direction, so body direction 5 shows step 10, while
        // helicopters and spiders hold one.
        if (channel.lean != 0) {
            draw.step = stepAt(draw.sequence, static_cast<size_t>(2 * body));
        } else if (channel.heli != 0) {
            draw.step = stepAt(draw.sequence, static_cast<size_t>(body));
        } else if (channel.shadowFollow >= 0 && shadow) {
            // shadowFollow is the number of steps per direction: 2 gives step 10 for direction 5,
            // and 0 always gives the first step. -1 means the shadow does not follow the body.
            draw.step = stepAt(draw.sequence, static_cast<size_t>(channel.shadowFollow * body));
        } else if (channel.spider != 0 && !shadow) {
            draw.step = stepAt(draw.sequence, static_cast<size_t>(body));
        }
        // The player's finer heading of 48 frames wins over all the choices above, provided the
        // sequence is long enough for it.
        if (player && draw.sequence->steps.size() >= kHeadingSteps) {
            draw.step = headingStep(draw.sequence, context.headingFrame);
        } else if (extra && !player && actor != nullptr) {
            const int32_t f = mod24(actor->direction);
            draw.step = stepAt(draw.sequence, static_cast<size_t>(channel.sequence == 26 ? f : f * 2));
        }
    } else {
        const bool thrust = kind == kEntryThrustBehind || kind == kEntryThrustFront;
        // The test also protects the colour step below, which reads the actor and divides by
        // thrustMax without checking again.
        if (thrust && !(scene.reactorEffects && actor != nullptr && actor->playerThrustHoldMs > 0.0f &&
                        actor->playerThrust > 0.0f && info.thrustMax > 0.0f)) {
            return;
        }
        // No world rule sets a ground effect: with actors the hovercraft's cushion is never drawn.
        if (kind == kEntryGroundEffect && (!scene.groundDetails || args.actors != nullptr)) {
            return;
        }
        if (kind == kEntryTimeWarp) {
            draw.bank = nullptr;
            const auto found = scene.banks.find(normalizeResourcePath(kTimeWarpBankPath));
            draw.bank = found == scene.banks.end() ? nullptr : &found->second;
        } else if (kind == kEntryTurretBase) {
            draw.bank = channel.bank;
        } else {
            draw.bank = shadowBankOf(scene, object);
        }
        // For thrust and ground effect the entry kind is itself the sequence number in the shadow
        // bank. Renumbering those kinds would select other pictures.
        const uint32_t number = kind == kEntryWorking      ? 1
                                : kind == kEntryTimeWarp   ? 1
                                : kind == kEntryTurretBase ? 25
                                                           : kind;
        draw.sequence = bankSequence(draw.bank, number);
        if (draw.sequence == nullptr) {
            return;
        }
        if (kind == kEntryWorking) {
            const uint32_t current = channel.cursor.number;
            draw.step = stepAt(draw.sequence, current > 0 ? current - 1 : 0);
        } else if (kind == kEntryTurretBase) {
            draw.step = stepAt(draw.sequence, 0);
        } else if (kind == kEntryTimeWarp) {
            draw.step = draw.sequence->steps.size() >= kHeadingSteps ? headingStep(draw.sequence, context.headingFrame)
                                                                     : stepAt(draw.sequence, 0);
        } else {
            draw.step = headingStep(draw.sequence, context.headingFrame);
        }
    }
    if (draw.step == nullptr || draw.bank == nullptr) {
        return;
    }

    // Sort key.
    float sortY = position.second;
    int32_t cls = 0;
    if (shadow) {
        cls = 1;
    } else if (inGround) {
        cls = 3;
    } else if (channel.lift != 0 && object.shadow.sequence == 0) {
        sortY = std::max(sortY - kLiftSortRise, 0.0f);
        cls = 1;
    } else if (zShadow) {
        sortY = std::max(sortY - kZShadowSortRise, 0.0f);
        cls = 1;
    }
    if (kind == kEntryWorking) {
        sortY += kWorkingSortDrop;
        cls = 0;
    }
    const int32_t key = sortKey(sortY, cls);

    // Returns before the colour step, so the overlay is never faded or tinted.
    if (kind == kEntryTimeWarp) {
        emitTurnedSprite(context.frame, draw.bank, *draw.step, position.first, position.second, altitude, key,
                         scene.worldClock);
        return;
    }

    // Colour.
    Colour colour;
    if (channel.invisible != 0) {
        colour.alpha = std::trunc(channel.frameCounter * 0.02f * 255.0f) / 256.0f;
    }
    if (entry.ghost && kind == kEntryBody) {
        colour.alpha = 0.5f;
    }
    if (player && context.surpriseActive(kInvisibleDroneSurprise)) {
        // Loses 0.02 every 14 ms from 0.98 and stops at 0.25, which is reached after 37 steps or
        // 518 ms.
        const float elapsed = std::floor((16000.0f - args.surprise->remainingMs) / 14.0f);
        colour.alpha = quantisedAlpha(std::max((49.0f - elapsed) * 0.02f, 0.25f));
    }
    if (actor != nullptr && actor->fading) {
        colour.alpha = quantisedAlpha(std::max(actor->fadeLevel * 0.02f, 0.25f));
    }
    if (kind == kEntryThrustBehind || kind == kEntryThrustFront) {
        const float level = std::clamp(std::trunc(actor->playerThrust * 255.0f / info.thrustMax), 0.0f, 255.0f);
        colour.alpha = level / 255.0f;
    }
    if (player && actor != nullptr && !shadow && !extra && !entry.ghost &&
        (kind == kEntryBody || kind == kEntryTankBody)) {
        // The hit time is capped at 500 ms and counted in steps of 4 ms, so the strongest red is
        // 125/255 and it fades as the timer runs down.
        colour.tintRed = std::floor(std::clamp(actor->hitTimerMs, 0.0f, kHitFlashMaxMs) / 4.0f) / 255.0f;
        colour.tintGreen = actor->shieldGlow;
    }

    // The picture of the main step.
    uint32_t image = draw.step->image;
    const bool mainBody = kind == kEntryBody && !shadow && !extra;
    // A forced picture replaces only the image of the player's main body. Placement and flags
    // still come from the step, and a negative or too large number is ignored.
    if (player && mainBody && args.forcedImage >= 0 &&
        static_cast<uint64_t>(args.forcedImage) < draw.bank->animation.images.size()) {
        image = static_cast<uint32_t>(args.forcedImage);
    }
    if (image == kGafNoImage) {
        return;
    }
    // The centre is taken from the plain body alone, since the offset side copies would move it.
    // It is set before the view test, so it is also known when the player is out of view.
    if (player && mainBody && entry.offsetX == 0.0f && entry.offsetY == 0.0f && !entry.ghost &&
        image < draw.bank->animation.images.size()) {
        const GafImage& picture = draw.bank->animation.images[image];
        const Placement place = placementOf(picture, *draw.step);
        const float x0 = position.first + place.x;
        const float y0 = position.second - altitude + place.y;
        scene.playerCentre = std::pair{x0 + static_cast<float>(picture.width / 2),
                                       y0 + static_cast<float>(picture.height / 2)};
    }

    const auto emitAt = [&](float x, float y) {
        // With delta packing the later steps hold only what changed, so the first step is appended
        // beneath the current one. A forced image does not alter that base picture.
        if (info.useDeltaPacking && mainBody && !draw.sequence->steps.empty()) {
            const GafSubframe& first = draw.sequence->steps.front();
            emitSubframeSprite(context.frame, draw.bank, first, first.image, x, y, altitude, key, kind, colour, args);
        }
        emitSubframeSprite(context.frame, draw.bank, *draw.step, image, x, y, altitude, key, kind, colour, args);
    };

    if (mainBody && actor != nullptr && actor->createTrail) {
        const CreateTrail& trail = *actor->createTrail;
        const float spacing = trail.step;
        if (!std::isfinite(spacing) || !(spacing > 0.0f)) {
            return;
        }
        const ContentPosition& p = object.position;
        const float dx = p.x - trail.x;
        const float dy = p.y - trail.y;
        // Copies are spaced evenly over the whole distance, not exactly by step. A distance of 100
        // with step 40 gives trunc(2.5) = 2 copies, at 50 and 100, none at the start point. A
        // distance shorter than one step, or one needing more than kMaxTrailPoints copies, draws
        // nothing.
        const float steps = std::trunc(std::hypot(dx, dy) / spacing);
        if (!std::isfinite(steps) || !(steps > 0.0f) || steps > static_cast<float>(kMaxTrailPoints)) {
            return;
        }
        const uint32_t n = static_cast<uint32_t>(steps);
        const float qx = dx / static_cast<float>(n);
        const float qy = dy / static_cast<float>(n);
        for (uint32_t k = n; k >= 1; --k) {
            // The offset is taken from the object's own position and added to the drawn one, so
            // the trail moves along with the interpolated body.
            const float px = trail.x + std::trunc(static_cast<float>(k) * qx) - p.x;
            const float py = trail.y + std::trunc(static_cast<float>(k) * qy) - p.y;
            emitAt(position.first + px, position.second + py);
        }
        return;
    }
    emitAt(position.first, position.second);
}

// One sprite of an orbit or trail particle on a cursor of its own or the effect's.
void emitOrbitParticle(FrameContext& context, SceneBank* bank, const GafSubframe& step, const OrbitParticle& particle) {
    // The height z moves only the picture. Sorting uses the ground position y, so a particle high
    // above the ground is still ordered by where it stands.
    const float y = particle.y - particle.z;
    Colour colour;
    emitSubframeSprite(context.frame, bank, step, step.image, particle.x, y, 0.0f, sortKey(particle.y, 0), kEntryBody,
                       colour, context.args);
}

// Draws the pictures circling the player during three of the surprises. Nothing is stored between
// frames: angle, height and animation step are all computed from the elapsed time, so the same
// remaining time gives the same picture.
void emitSurpriseOrbits(FrameContext& context) {
    SceneRenderer& scene = context.scene;
    const SceneDrawArgs& args = context.args;
    const SurpriseState* surprise = args.surprise;
    if (args.playerOnly || surprise == nullptr || !surprise->started || !context.player) {
        return;
    }
    const int32_t type = surprise->type;
    if (type != kNoInertiaSurprise && type != kTouchAndDestroySurprise && type != kInvulnerabilitySurprise) {
        return;
    }
    const ActorState* player = context.actor(*context.player);
    if ((args.actors != nullptr && (player == nullptr || !actorShown(*player))) ||
        *context.player >= args.content->objects.size()) {
        return;
    }
    // The three surprises share one table of orbit slots: slot 0, slots 1 to 5 and slots 6 to 8. k
    // counts from 0 within the surprise's own range.
    const size_t first = type == kNoInertiaSurprise ? 0 : type == kTouchAndDestroySurprise ? 6 : 1;
    const size_t last = type == kNoInertiaSurprise ? 0 : type == kTouchAndDestroySurprise ? 8 : 5;
    const int32_t copies = type == kInvulnerabilitySurprise ? 3 : 5;
    const float radius = type == kNoInertiaSurprise ? 24.0f : 32.0f;
    const float t = std::max(surpriseDurationMs(type) - surprise->remainingMs, 0.0f);
    const ObjectDisplayCache& info = scene.renderInfoForObject(args.content->objects[*context.player]);
    const float base =
        std::trunc(player != nullptr && player->altitudeSet ? player->altitude : info.altitudeChecked);
    for (size_t slot = first; slot <= last; ++slot) {
        const size_t k = slot - first;
        const auto& [path, number] = scene.orbitBanks[slot];
        if (path.empty()) {
            continue;
        }
        const auto found = scene.banks.find(normalizeResourcePath(path));
        SceneBank* bank = found == scene.banks.end() ? nullptr : &found->second;
        const GafSequence* sequence = bankSequence(bank, number);
        if (sequence == nullptr) {
            continue;
        }
        // A new cursor is run forward from the start by the elapsed time, with no callbacks, so
        // these animations record no steps.
        AnimationCursorState cursor;
        startAnimationCursor(cursor, *sequence, {});
        advanceAnimationCursor(cursor, *sequence, t, false, {});
        const GafSubframe* step = animationCursorSubframe(cursor, *sequence);
        if (step == nullptr) {
            continue;
        }
        const VerticalOscillation& oscillation = scene.orbitOscillation[slot];
        float height = surprise->fxPrepared && k < surprise->fxAltitudes.size() ? surprise->fxAltitudes[k]
                                                                               : base + oscillation.altitude;
        // An amplitude overrides any prepared altitude and swings around the player's altitude.
        // Without one, the prepared altitude holds unless the slot is marked onlyWhenVisible.
        if (oscillation.amplitude != 0.0f) {
            height = static_cast<float>(std::trunc(
                static_cast<double>(oscillation.amplitude) *
                    std::sin(static_cast<double>(oscillation.pulsation) * t + static_cast<double>(oscillation.phase)) +
                static_cast<double>(base)));
        } else if (oscillation.onlyWhenVisible) {
            height = base;
        }
        // Radians per millisecond, the sign giving the sense of rotation. At 0.012 a turn takes
        // about 524 ms, at 0.0024 about 2618 ms.
        const float rate = type == kInvulnerabilitySurprise ? -0.012f
                           : type == kNoInertiaSurprise     ? 0.0024f
                           : k == 0                         ? 0.012f
                                                            : 0.008f;
        for (int32_t j = 0; j < copies; ++j) {
            // The copies divide the circle evenly, and each slot is shifted by its turn. With
            // three copies, slot 0 starts at 0, 120 and 240 degrees and slot 1 at 24, 144 and 264.
            const float angle = static_cast<float>(j) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(copies) +
                                static_cast<float>(k) * kOrbitSlotTurn + rate * t;
            const Vec2 point = projectToView(radius * std::cos(angle), radius * std::sin(angle));
            const float x = args.playerX + point.x;
            const float y = args.playerY + point.y;
            Colour colour;
            emitSubframeSprite(context.frame, bank, *step, step->image, x, y, height, sortKey(y, 0), kEntryBody,
                               colour, args);
        }
    }
}

// Orbiting particles share the effect's one cursor and so show the same step. Each trail particle
// is shown at its own age by a cursor run forward from the start.
void emitAttachedEffects(FrameContext& context) {
    SceneRenderer& scene = context.scene;
    if (context.args.actors == nullptr) {
        return;
    }
    for (OrbitEffect& effect : scene.orbitEffects) {
        const ActorState* owner = context.actor(effect.owner);
        if (owner == nullptr) {
            continue;
        }
        const AttachedEffectSpec& attached = effect.effectEntry;
        if (effect.visible != 0 && actorShown(*owner) && !attached.fxName.empty()) {
            const auto found = scene.banks.find(normalizeResourcePath(attached.fxName));
            SceneBank* bank = found == scene.banks.end() ? nullptr : &found->second;
            const GafSequence* sequence = bankSequence(bank, attached.fxSequence);
            const GafSubframe* step = sequence != nullptr ? animationCursorSubframe(effect.fxCursor, *sequence) : nullptr;
            if (step != nullptr) {
                for (const OrbitParticle& particle : effect.orbit.orbit) {
                    emitOrbitParticle(context, bank, *step, particle);
                }
            }
        }
        // Visibility is not tested for the trail, so particles already left behind are still drawn
        // while the effect or its owner is hidden. Only a missing owner drops both.
        if (effect.orbit.trail.empty() || attached.createdName.empty()) {
            continue;
        }
        const auto found = scene.banks.find(normalizeResourcePath(attached.createdName));
        SceneBank* bank = found == scene.banks.end() ? nullptr : &found->second;
        const GafSequence* sequence = bankSequence(bank, attached.createdSequence);
        if (sequence == nullptr) {
            continue;
        }
        for (const OrbitParticle& particle : effect.orbit.trail) {
            AnimationCursorState cursor;
            startAnimationCursor(cursor, *sequence, {});
            advanceAnimationCursor(cursor, *sequence, particle.time, false, {});
            if (const GafSubframe* step = animationCursorSubframe(cursor, *sequence)) {
                emitOrbitParticle(context, bank, *step, particle);
            }
        }
    }
}

void emitTerrain(FrameContext& context) {
    SceneRenderer& scene = context.scene;
    const SceneDrawArgs& args = context.args;
    if (!scene.groundDetails || args.playerOnly || scene.terrainChannelIndex.empty()) {
        return;
    }
    const int32_t c0 = std::max(0, static_cast<int32_t>(std::floor(args.cameraX / 64.0f)) - 1);
    const int32_t r0 = std::max(0, static_cast<int32_t>(std::floor(args.cameraY / 32.0f)) - 2);
    const int32_t c1 = std::min(static_cast<int32_t>(scene.terrainColumns),
                                c0 + static_cast<int32_t>(std::floor(args.viewWidth / 64.0f)) + 3);
    const int32_t r1 = std::min(static_cast<int32_t>(scene.terrainRows),
                                r0 + static_cast<int32_t>(std::floor(args.viewHeight / 32.0f)) + 5);
    for (int32_t row = r0; row < r1; ++row) {
        for (int32_t column = c0; column < c1; ++column) {
            // Terrain cells run row by row, unlike the actor grid. The window around the view is
            // the same as in collectWindowChannels.
            const uint64_t cell = uint64_t(row) * scene.terrainColumns + uint64_t(column);
            // Counts from the last slot down to 0, so slot 0 is appended last. The test before the
            // decrement keeps the unsigned counter from running below zero.
            for (size_t slot = kNativeTileSlots; slot-- > 0;) {
                const uint64_t at = cell * kNativeTileSlots + slot;
                // An index beyond the channel list marks a slot without a tile.
                if (at >= scene.terrainChannelIndex.size() || scene.terrainChannelIndex[at] >= scene.terrainChannels.size()) {
                    continue;
                }
                const SceneRenderer::TerrainChannel& channel = scene.terrainChannels[scene.terrainChannelIndex[at]];
                const GafSequence* sequence = bankSequence(channel.bank, channel.sequence);
                const GafSubframe* step = sequence != nullptr ? animationCursorSubframe(channel.cursor, *sequence) : nullptr;
                if (step == nullptr || step->image == kGafNoImage) {
                    continue;
                }
                const int32_t layer = channel.kind == 3 || channel.kind == 15 ? 0 : channel.kind == 12 ? 256 : 128;
                // Built to match sortKey: 128 per row is 4 times the row height of 32, and 2 is a
                // class no object uses. In row 10 the kinds 3 and 15 get 1282, as if at y 320,
                // kind 12 gets 1538 or y 384, and the others 1410 or y 352.
                const int32_t key = (128 * row + layer) | 2;
                Colour colour;
                emitSubframeSprite(context.frame, scene.bankOfAnimation(channel.bank), *step, step->image,
                                   static_cast<float>(64 * column), static_cast<float>(32 * row), 0.0f, key, kEntryBody,
                                   colour, args);
            }
        }
    }
}

} // namespace

// Fills a frame without drawing it. The order of the stages matters: channels are bound before
// they are listed, bodies are placed before the extras that stand next to them, side copies are
// made after both, and the draw order comes last, when all sprites exist.
void SceneRenderer::buildFrame(const SceneDrawArgs& args, SceneFrame& frame) {
    frame.entries.clear();
    frame.sprites.clear();
    frame.commands.clear();
    frame.order.clear();
    textureCache.frame += 1;
    // A player-only pass keeps the centre found by the ordinary pass until its own body entry
    // replaces it.
    if (!args.playerOnly) {
        playerCentre.reset();
    }
    if (args.content == nullptr || args.level == nullptr) {
        return;
    }
    FrameContext context{*this, args, frame, std::nullopt};
    if (args.content->playerObject && *args.content->playerObject < args.content->objects.size()) {
        context.player = *args.content->playerObject;
    }
    context.playerDirection = mod24(args.playerDirection);
    // The finer turning frame holds only for the direction it was computed for. Otherwise the
    // heading snaps to the direction's first step, twice its number, with no lean.
    if (playerTurn.direction == context.playerDirection) {
        context.headingFrame = playerTurn.frame;
        const int32_t lean = playerTurn.lean;
        const int32_t size = lean < 0 ? -lean : lean;
        // Gives the same sequences as the lean rule in emitEntry: lean -7 gives 26 + 6 / 5 = 27
        // and lean 12 gives 29 + 11 / 5 = 31. Zero is handled apart.
        context.headingSequence =
            lean == 0 ? kPlayerBodySequence : static_cast<uint32_t>((lean < 0 ? 26 : 29) + (size - 1) / 5);
    } else {
        context.headingFrame = 2 * context.playerDirection;
        context.headingSequence = kPlayerBodySequence;
    }

    emitTerrain(context);

    if (args.actors != nullptr) {
        // The sync may be skipped only if the list, its size and its revision are those of the
        // last binding. Without a revision a change inside the list could not be noticed, so the
        // sync is then done every frame.
        const bool keep = phaseDriven && advanceBound && args.revision && boundActors == args.actors &&
                          boundActorCount == args.actors->size() && boundRevision == *args.revision;
        if (!keep) {
            syncActorBindings(*args.actors);
            noteActorBinding(args.actors, args.revision);
        }
    } else {
        rebuildBindings(0);
    }

    std::vector<uint64_t> listed;
    std::vector<uint64_t> firing;
    // The cell grid can stand in for the full channel list only if it was built for this level's
    // size and its table has one head per cell. Otherwise all channels are walked.
    const bool gridPath = viewStored && useStoredView && view.allActors == 0 && view.cells != nullptr &&
                          args.actors != nullptr && view.cells->width == args.level->width &&
                          view.cells->height == args.level->height &&
                          view.cells->cellHeads.size() ==
                              static_cast<uint64_t>(view.cells->width) * static_cast<uint64_t>(view.cells->height);
    if (gridPath) {
        // Queued channels first take over the world's cursor, wherever they are on the map,
        // because the queue is emptied below and they would otherwise miss the update.
        for (const uint64_t c : dirtyChannels) {
            if (c >= channels.size()) {
                continue;
            }
            Channel& channel = channels[c];
            const ActorState* actor = context.actor(channel.owner);
            if (channel.detached != 0 || channel.secondary != 0 || actor == nullptr || !actorShown(*actor) ||
                channel.owner >= args.content->objects.size()) {
                continue;
            }
            const AnimationCursorState* cursor = worldBodyCursor(*actor);
            const ContentObject& object = args.content->objects[channel.owner];
            if (cursor == nullptr || (object.flags.isDetail.value_or(false) && !groundDetails) ||
                (args.playerOnly != context.isPlayer(channel.owner))) {
                continue;
            }
            if (object.body.sequence > 0) {
                switchSequence(*this, channel, static_cast<uint32_t>(object.body.sequence), actor);
                if (const GafSequence* sequence = bankSequence(channel.bank, channel.sequence)) {
                    // Needed besides switchSequence, which returns early without touching the
                    // cursor when the sequence is already running.
                    restoreAnimationCursor(channel.cursor, *sequence, *cursor);
                }
            }
        }
        collectWindowChannels(context, view, true, listed, firing);
        collectWindowChannels(context, view, false, listed, firing);
    }
    // The flags are cleared on both paths and before the list is emptied. A channel left marked as
    // queued would no longer match the empty list.
    for (const uint64_t c : dirtyChannels) {
        if (c < channels.size()) {
            channels[c].queued = 0;
        }
    }
    dirtyChannels.clear();
    if (!gridPath) {
        for (const uint64_t c : channelOrder) {
            if (c >= channels.size()) {
                continue;
            }
            Channel& channel = channels[c];
            // The cull is tried only when the channel shows its object's own sequence and has no
            // special role. Every other channel is listed and left to emitEntry.
            if (channel.owner < args.content->objects.size() && plainChannel(context, channel) &&
                static_cast<int64_t>(channel.sequence) == args.content->objects[channel.owner].body.sequence &&
                channel.bank != nullptr) {
                const ObjectDisplayCache& info = renderInfoForObject(args.content->objects[channel.owner]);
                const std::pair<float, float> position = objectPosition(context, channel.owner);
                if (isSequenceOffscreen(boundsOf(*channel.bank, channel.sequence), position.first, position.second,
                                        args.cameraX, args.cameraY, args.viewWidth, args.viewHeight,
                                        objectAltitude(context, channel.owner, info))) {
                    continue;
                }
            }
            listed.push_back(c);
        }
        // All firing channels are offered; placeAttachedChannel drops those whose owner has not
        // fired.
        for (uint64_t a = 0; a < attachedChannels.size(); ++a) {
            firing.push_back(a);
        }
    }

    frame.entries.reserve(listed.size() * 2 + firing.size());
    // From here the entries hold pointers into channels and attachedChannels, so neither may be
    // resized until the entries have been used.
    for (const uint64_t c : listed) {
        if (channels[c].secondary == 0) {
            pushChannelEntries(context, channels[c]);
        }
    }
    std::vector<Channel*> extras;
    for (const uint64_t c : listed) {
        if (channels[c].secondary != 0) {
            extras.push_back(&channels[c]);
        }
    }
    for (const uint64_t a : firing) {
        if (a < attachedChannels.size()) {
            extras.push_back(&attachedChannels[a]);
        }
    }
    const size_t entriesBefore = frame.entries.size();
    for (Channel* channel : extras) {
        placeAttachedChannel(context, *channel);
    }
    // Measured before the side copies are added, as they would make the list grow as well.
    const bool anyExtraPlaced = frame.entries.size() != entriesBefore;

    if (args.surprise != nullptr && context.player && args.surprise->tripleFireLevel > 0.0f) {
        const float glow = args.surprise->tripleFireLevel;
        std::vector<DrawEntry> withCopies;
        withCopies.reserve(frame.entries.size() + 8);
        for (const DrawEntry& entry : frame.entries) {
            withCopies.push_back(entry);
            if (entry.channel->owner != *context.player) {
                continue;
            }
            // 6 of 24 directions is a quarter turn, so the copies stand to the left and right of
            // the player: direction 0 gives 18 and 6. Their distance follows the triple-fire
            // level. Extras placed above are copied too, because the list already contains them.
            for (const int32_t side : {-6, 6}) {
                const Vec2 step = isoDirectionStep(mod24(context.playerDirection + side), glow);
                withCopies.push_back({entry.channel, entry.kind, step.x, step.y, true});
            }
        }
        frame.entries = std::move(withCopies);
    }

    for (const DrawEntry& entry : frame.entries) {
        emitEntry(context, entry);
    }
    if (anyExtraPlaced) {
        for (const DrawEntry& entry : frame.entries) {
            Channel& channel = *entry.channel;
            if (channel.secondary != 0 && channel.detached == 0 && entry.kind == kEntryBody && !entry.ghost) {
                if (const ActorState* actor = context.actor(channel.owner)) {
                    // Marks the shot as shown, so the extra disappears in the next frame. Side
                    // copies are skipped, as they refer to the same channel as their original.
                    channel.actorWord = actor->gunFireCount;
                }
            }
        }
    }

    emitSurpriseOrbits(context);
    emitAttachedEffects(context);

    // Must follow the last append, since the order refers to sprites by index.
    frame.order = buildDrawOrder(*args.level, frame.sprites, args.cameraX, args.cameraY, args.cameraX + args.viewWidth,
                                 args.cameraY + args.viewHeight);
}

// Builds a frame and plays it in order, mixing sprites with foreground tiles handed back to the
// caller. Without a callback the tiles are passed over.
void SceneRenderer::draw(Gfx& gfx, const SceneContent& content, const Level& level, float cameraX, float cameraY,
                         float playerX, float playerY, int32_t playerDirection, int32_t forcedImage,
                         const std::function<void(const ForegroundTile&)>& drawForeground,
                         const std::vector<ActorState>* actors, const std::vector<ContentPosition>* previousPositions,
                         float alpha, const SurpriseState* surprise, bool playerOnly,
                         std::optional<uint64_t> revision) {
    SceneDrawArgs args;
    args.content = &content;
    args.level = &level;
    args.cameraX = cameraX;
    args.cameraY = cameraY;
    args.playerX = playerX;
    args.playerY = playerY;
    args.playerDirection = playerDirection;
    args.forcedImage = forcedImage;
    args.actors = actors;
    args.previousPositions = previousPositions;
    args.alpha = alpha;
    args.surprise = surprise;
    args.playerOnly = playerOnly;
    args.revision = revision;
    std::tie(args.viewWidth, args.viewHeight) = gfx.logicalViewSize();
    SceneFrame frame;
    buildFrame(args, frame);
    for (const DrawOrderEntry& item : frame.order) {
        if (item.isSprite) {
            drawSprite(gfx, textureCache, frame.commands[item.sprite], frame.sprites[item.sprite], cameraX, cameraY);
        } else if (drawForeground) {
            drawForeground(item.tile);
        }
    }
    // Trimmed after the last sprite, so that no texture this frame still needs is released before
    // it is drawn.
    trimTextureCache(textureCache, kTextureCacheMaxBytes, kTextureCacheMaxCount, gfx);
}

} // namespace kavel
