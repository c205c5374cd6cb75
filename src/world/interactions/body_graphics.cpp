// Body graphics of ammunition and things: the world, not the renderer, plays their animations, so
// that frame sounds come from the simulation and checkpoints can store each cursor.

#include "world/interactions/body_graphics.h"

#include "content/level.h"
#include "world/game_world.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kavel {
namespace {

// These two values must equal the enumerators of NativeBodyGraphicsKind, because
// bindActorBodyGraphics casts an actor's kind straight to that enum and validateBodyGraphics casts
// it back and compares it with them.
constexpr int32_t kKindAmmo = 16;
constexpr int32_t kKindThing = 21;

bool isBodyGraphicsKind(int32_t kind) {
    return kind == kKindAmmo || kind == kKindThing;
}

// A direction keeps its sound alive only while all three hold: a step has started a sound, the
// cursor is not finished, and time remains on the current frame. The sounding flag outlives the
// animation, so it is not enough by itself.
bool sustains(const BodyGraphicsDirection& direction) {
    return direction.sounding && (direction.cursor.flags & kCursorFinished) == 0 && direction.cursor.timeLeft > 0.0;
}

// What the frame callback needs, held on the caller's stack so that the callback captures one
// pointer and std::function stores it without allocating.
struct FrameContext {
    BodyGraphicsDirection* entry;
    uint32_t direction;
    const BodyGraphicsSink* sink;
};

// Marks the direction sounding for every entered step that starts a sound, and reports it.
GafFrameCallback frameCallback(const FrameContext& context) {
    return [&context](const GafSubframe& step) {
        const uint32_t sound = gafStepSound(step);
        // A step counts only when bit 0 of its flags is set and it carries a nonzero sound.
        if ((step.flags & 1u) == 0 || sound == 0) {
            return;
        }
        BodyGraphicsDirection& entry = *context.entry;
        // Set before the sink is tested, so the state is the same whether or not anyone listens,
        // and a later stop still knows that this direction made a sound.
        entry.sounding = true;
        if (*context.sink) {
            (*context.sink)({kBodyGraphicsSoundPlay, context.direction, entry.sequence, entry.cursor.number,
                             entry.audioIdentity, step.flags, sound});
        }
    };
}

void sendSustain(const BodyGraphicsDirection& entry, uint32_t direction, const BodyGraphicsSink& sink) {
    if (sink && sustains(entry)) {
        sink({kBodyGraphicsSoundSustain, direction, entry.sequence, entry.cursor.number, entry.audioIdentity, 0, 0});
    }
}

// Only separators are unified and letter case is kept, so "a\b" and "a/b" give one cache key while
// "A/b" gives another.
std::string normalisedPath(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

} // namespace

// Starts every direction of a new state on its first frame and replaces the old state. All checks
// come before the first event, so a refused bind leaves the state untouched and emits nothing.
NativeBodyGraphicsResult nativeBodyGraphicsBind(NativeBodyGraphicsState& state, NativeBodyGraphicsKind kind,
                                                const GafAnimation& bank, uint32_t baseSequence,
                                                const BodyGraphicsIdentities& identities,
                                                const BodyGraphicsSink& sink) {
    if (kind != NativeBodyGraphicsKind::Ammo && kind != NativeBodyGraphicsKind::Thing) {
        return NativeBodyGraphicsResult::UnsupportedKind;
    }
    // Identities must be nonzero and pairwise distinct: zero marks a direction without audio in
    // emitBodyGraphicsStops, and a shared value would make the events of two directions
    // indistinguishable.
    for (size_t d = 0; d < identities.size(); ++d) {
        if (identities[d] == 0) {
            return NativeBodyGraphicsResult::InvalidAudioIdentities;
        }
        for (size_t e = 0; e < d; ++e) {
            if (identities[e] == identities[d]) {
                return NativeBodyGraphicsResult::InvalidAudioIdentities;
            }
        }
    }
    const bool ammo = kind == NativeBodyGraphicsKind::Ammo;
    if (baseSequence != 0) {
        // Sequence numbers count from 1, with 0 meaning none. Ammunition uses one sequence per
        // direction, so base 5 needs 5 + 23 = 28 sequences in the bank, while a thing with base 5
        // needs only 5. The sum is 64 bits wide so that a base near the 32-bit limit cannot wrap
        // and pass the test.
        const uint64_t needed = uint64_t{baseSequence} + (ammo ? 23u : 0u);
        if (bank.sequences.size() < needed) {
            return NativeBodyGraphicsResult::SequenceOutOfRange;
        }
    }
    NativeBodyGraphicsState fresh;
    fresh.binding = NativeBodyGraphicsBinding::Bound;
    fresh.kind = kind;
    fresh.baseSequence = baseSequence;
    // Stops for the old state go out before any start of the new one, while the old identities are
    // still there to be named.
    emitBodyGraphicsStops(state, sink);
    for (uint32_t d = 0; d < kBodyGraphicsDirections; ++d) {
        BodyGraphicsDirection& entry = fresh.directions[d];
        entry.audioIdentity = identities[d];
        // With base 5, direction 3 of ammunition plays sequence 8, and every direction of a thing
        // plays sequence 5, each with its own cursor.
        entry.sequence = baseSequence == 0 ? 0 : (ammo ? baseSequence + d : baseSequence);
        if (entry.sequence != 0) {
            const FrameContext context{&entry, d, &sink};
            startAnimationCursor(entry.cursor, bank.sequences[entry.sequence - 1], frameCallback(context));
            // Sent after the cursor has started, because the test depends on the sounding flag and
            // the time left that the start has just set.
            sendSustain(entry, d, sink);
        }
    }
    state = fresh;
    return NativeBodyGraphicsResult::Ok;
}

// Moves the cursor of one direction only; the other directions keep their frame and time until
// they are asked for. Each refusal has its own result and returns before the entry is changed or
// an event is sent. Zero milliseconds is accepted.
NativeBodyGraphicsResult nativeBodyGraphicsAdvance(NativeBodyGraphicsState& state, const GafAnimation& bank,
                                                   uint32_t direction, int32_t milliseconds,
                                                   const BodyGraphicsSink& sink) {
    if (milliseconds < 0) {
        return NativeBodyGraphicsResult::NegativeSteps;
    }
    if (state.binding == NativeBodyGraphicsBinding::None) {
        return NativeBodyGraphicsResult::NoBinding;
    }
    if (state.binding == NativeBodyGraphicsBinding::Unbound) {
        return NativeBodyGraphicsResult::NotBound;
    }
    if (direction >= kBodyGraphicsDirections) {
        return NativeBodyGraphicsResult::DirectionOutOfRange;
    }
    BodyGraphicsDirection& entry = state.directions[direction];
    if (entry.sequence == 0) {
        return NativeBodyGraphicsResult::NoSequence;
    }
    if ((entry.cursor.flags & kCursorFinished) != 0) {
        return NativeBodyGraphicsResult::Finished;
    }
    // The bank is passed in anew on each call, so the stored sequence is checked against it again
    // before it is used as an index.
    if (bank.sequences.size() < entry.sequence) {
        return NativeBodyGraphicsResult::SequenceOutOfRange;
    }
    const GafSequence& sequence = bank.sequences[entry.sequence - 1];
    // The stored cursor is first restored against the sequence into a local copy, so a rejected
    // cursor leaves the entry as it was.
    AnimationCursorState cursor;
    if (!restoreAnimationCursor(cursor, sequence, entry.cursor)) {
        return NativeBodyGraphicsResult::CursorRejected;
    }
    entry.cursor = cursor;
    const FrameContext context{&entry, direction, &sink};
    advanceAnimationCursor(entry.cursor, sequence, static_cast<double>(milliseconds), false, frameCallback(context));
    // An animation that finished during this advance gets no sustain, but its sounding flag stays
    // set, so a later stop is still sent for it.
    sendSustain(entry, direction, sink);
    return NativeBodyGraphicsResult::Ok;
}

// The state is const and the sounding flags stay set, so a second call on the same state sends the
// same stops again. The callers in bind and reset overwrite the state straight afterwards.
void emitBodyGraphicsStops(const NativeBodyGraphicsState& state, const BodyGraphicsSink& sink) {
    if (!sink) {
        return;
    }
    for (uint32_t d = 0; d < kBodyGraphicsDirections; ++d) {
        const BodyGraphicsDirection& entry = state.directions[d];
        if (entry.audioIdentity != 0 && entry.sounding) {
            sink({kBodyGraphicsSoundStop, d, entry.sequence, entry.cursor.number, entry.audioIdentity, 0, 0});
        }
    }
}

// The stops must precede the assignment, which wipes the identities and sounding flags they are
// built from.
void resetBodyGraphicsState(NativeBodyGraphicsState& state, NativeBodyGraphicsBinding binding,
                            NativeBodyGraphicsKind kind, const BodyGraphicsSink& sink) {
    emitBodyGraphicsStops(state, sink);
    state = NativeBodyGraphicsState{};
    state.binding = binding;
    state.kind = kind;
}

// The sink holds the world's address and the actor index, so it must not outlive the world. An
// actor without a content object gets an empty path in its events.
BodyGraphicsSink GameWorld::bodyGraphicsSink(uint64_t actor) {
    // The path is copied when an event is emitted, so that building a sink allocates nothing.
    return [this, actor](const NativeBodyGraphicsAudioEvent& event) {
        std::string path;
        if (content != nullptr && actor < content->objects.size()) {
            path = content->objects[actor].body.path;
        }
        bodyGraphicsEvents.push_back({actor, std::move(path), event});
    };
}

// Returns the decoded bank, or null when it cannot be had. A missing resource gives a diagnostic
// and null, an undecodable one gives a diagnostic and throws; later calls for the same key find
// the stored empty entry and return null without reading again.
const GafAnimation* GameWorld::bodyGraphicsBank(const std::string& path) {
    const std::string key = normalisedPath(path);
    auto found = bodyGraphicsBanks.find(key);
    if (found == bodyGraphicsBanks.end()) {
        std::optional<GafAnimation> bank;
        std::vector<uint8_t> bytes;
        bool undecodable = false;
        // The reader receives the path as written; only the cache key is normalised.
        if (resourceReader && resourceReader(path, bytes)) {
            GafAnimation decoded;
            if (decodeGaf(bytes, decoded, kGafModeHeadersOnly)) {
                bank = std::move(decoded);
            } else {
                undecodable = true;
            }
        }
        // The failure is remembered, so only the first bind of a bad bank throws.
        found = bodyGraphicsBanks.emplace(key, std::move(bank)).first;
        if (!found->second) {
            addDiagnostic("Body graphics unavailable: " + path);
        }
        if (undecodable) {
            throw std::runtime_error("Invalid body graphics bank: " + path);
        }
    }
    return found->second ? &*found->second : nullptr;
}

// Builds the graphics state of an ammunition or thing actor from its content object. It may throw
// on an undecodable bank, a refused bind or exhausted identities, and by then the new state has
// already been emplaced.
void GameWorld::bindActorBodyGraphics(uint64_t a) {
    if (a >= actors.size() || content == nullptr || a >= content->objects.size()) {
        return;
    }
    ActorState& actor = actors[a];
    if (!isBodyGraphicsKind(actor.kind)) {
        return;
    }
    const ContentObject& object = content->objects[a];
    if (actor.bodyGraphicsDisabled) {
        return;
    }
    actor.bodyHidden = object.flags.invisible.value_or(false);
    const auto kind = static_cast<NativeBodyGraphicsKind>(actor.kind);
    NativeBodyGraphicsState& state = actor.bodyGraphics.emplace();
    state.kind = kind;
    if (!resourceReader) {
        return;
    }
    const BodyGraphicsSink sink = bodyGraphicsSink(a);
    const bool named = !object.body.path.empty() || !object.shadow.path.empty();
    const bool sequenced = object.body.sequence != 0 || object.shadow.sequence != 0;
    // The path and the sequence may come from different references: a body with a path and a
    // shadow with a sequence pass this test. Such an actor ends as bound with base sequence 0.
    if (!named || !sequenced) {
        resetBodyGraphicsState(*actors[a].bodyGraphics, NativeBodyGraphicsBinding::Unbound, kind, sink);
        return;
    }
    // Copies: resolving a bank may append diagnostics but never touches the objects.
    const GafSequenceRef body = object.body;
    const GafSequenceRef upper = object.shadow;
    const GafAnimation* bodyBank = nullptr;
    if (!body.path.empty()) {
        bodyBank = bodyGraphicsBank(body.path);
        if (bodyBank == nullptr) {
            return;
        }
    }
    // The shadow bank is only tested for availability here; its frames are not played by this
    // state.
    if (!upper.path.empty() && bodyGraphicsBank(upper.path) == nullptr) {
        return;
    }
    NativeBodyGraphicsState& bound = *actors[a].bodyGraphics;
    if (bodyBank != nullptr && body.sequence != 0) {
        // Zero is refused because it is not a valid identity, and the upper limit keeps the block
        // of identities from wrapping round to it.
        if (nextAudioIdentity == 0 || nextAudioIdentity > std::numeric_limits<uint64_t>::max() - 24) {
            throw std::runtime_error("Body graphics audio identity exhausted");
        }
        BodyGraphicsIdentities identities{};
        for (uint32_t d = 0; d < kBodyGraphicsDirections; ++d) {
            identities[d] = nextAudioIdentity + d;
        }
        // With the counter at 100, the actor takes 100 to 123 and the counter moves to 124. It
        // moves before the bind, so identities are not handed out again even if the bind fails.
        nextAudioIdentity += kBodyGraphicsDirections;
        if (nativeBodyGraphicsBind(bound, kind, *bodyBank, static_cast<uint32_t>(body.sequence), identities, sink) !=
            NativeBodyGraphicsResult::Ok) {
            throw std::runtime_error("Invalid body graphics binding: " + body.path);
        }
        return;
    }
    // Reached when the body lacks a path or a sequence. The state is bound with base sequence 0,
    // which advanceActorBodyGraphics treats as nothing to play.
    resetBodyGraphicsState(bound, NativeBodyGraphicsBinding::Bound, kind, sink);
}

// Returns true only if a cursor was really advanced. An actor without a state is bound on its
// first advance; an existing state, even an unbound one, is not bound again here.
bool GameWorld::advanceActorBodyGraphics(uint64_t a, int32_t milliseconds) {
    if (a >= actors.size() || content == nullptr || a >= content->objects.size()) {
        return false;
    }
    if (!actors[a].alive || actors[a].bodyGraphicsDisabled) {
        return false;
    }
    if (!actors[a].bodyGraphics) {
        bindActorBodyGraphics(a);
    }
    const NativeBodyGraphicsState* state = actors[a].bodyGraphics.get();
    if (state == nullptr || state->binding != NativeBodyGraphicsBinding::Bound || state->baseSequence == 0) {
        return false;
    }
    const GafAnimation* bank = bodyGraphicsBank(content->objects[a].body.path);
    if (bank == nullptr) {
        return false;
    }
    // Only the cursor of the direction the actor now faces moves, so after a turn the animation
    // continues from whatever that other cursor last held.
    const auto direction = static_cast<uint32_t>(actors[a].direction);
    return nativeBodyGraphicsAdvance(*actors[a].bodyGraphics, *bank, direction, milliseconds, bodyGraphicsSink(a)) ==
           NativeBodyGraphicsResult::Ok;
}

void GameWorld::advanceSimulatedBodyGraphics(uint64_t a, int32_t milliseconds) {
    // Handles exactly the actors that advanceVisibleBodyGraphics skips, so that no actor is
    // stepped by both.
    if (a < actors.size() && actors[a].alwaysAnimate) {
        advanceActorBodyGraphics(a, milliseconds);
    }
}

void GameWorld::advanceVisibleBodyGraphics(const BodyGraphicsView& shown, bool all) {
    if (content == nullptr || level == nullptr || shown.skip) {
        return;
    }
    // Cells are 64 wide and 32 high here, and the range starts a little before the edge of the
    // view. An origin of -640 gives first column 640 / 64 - 1 = 9, and an origin of -320 gives
    // first row 320 / 32 - 2 = 8. Origins of 1 or more start at 0.
    const int32_t firstColumn = shown.originX < 1 ? std::max(0, -shown.originX / 64 - 1) : 0;
    const int32_t firstRow = shown.originY < 1 ? std::max(0, -shown.originY / 32 - 2) : 0;
    // A view 640 wide starting at column 9 ends before column 640 / 64 + 3 + 9 = 22, or at the map
    // edge if that comes first.
    const int32_t endColumn = std::min(cells.width, shown.width / 64 + 3 + firstColumn);
    const int32_t endRow = std::min(cells.height, shown.height / 32 + 5 + firstRow);
    // Layer 1 is walked completely before layer 0, which fixes the order in which sound events are
    // queued. Actors on any other layer are not advanced here.
    for (int32_t layer = 1; layer >= 0; --layer) {
        for (int32_t row = firstRow; row < endRow; ++row) {
            for (int32_t column = firstColumn; column < endColumn; ++column) {
                // Cells are stored column by column: with a height of 100, column 2 and row 5 give
                // index 205.
                const size_t cell =
                    static_cast<size_t>(cells.height) * static_cast<size_t>(column) + static_cast<size_t>(row);
                if (cell >= cells.cellHeads.size()) {
                    continue;
                }
                for (uint64_t a = cells.cellHeads[cell]; a != kNoIndex && a < cells.nextInCell.size();
                     a = cells.nextInCell[a]) {
                    // An index outside either table ends this cell's chain, since actors and
                    // content objects are addressed by the same number.
                    if (a >= actors.size() || a >= content->objects.size()) {
                        break;
                    }
                    const ActorState& actor = actors[a];
                    if (!actor.alive || !isBodyGraphicsKind(actor.kind) || actor.alwaysAnimate) {
                        continue;
                    }
                    if (actor.settings.drawLayer != layer) {
                        continue;
                    }
                    // A restricted view advances only the player's own actor, unless the caller
                    // asks for all.
                    if (!all && shown.restricted && a != player) {
                        continue;
                    }
                    advanceActorBodyGraphics(a, stepMs);
                }
            }
        }
    }
}

void GameWorld::stopBodyGraphicsAudio(uint64_t a) {
    if (a < actors.size() && actors[a].bodyGraphics) {
        emitBodyGraphicsStops(*actors[a].bodyGraphics, bodyGraphicsSink(a));
    }
}

bool GameWorld::validateBodyGraphics(uint64_t a, const ContentObject& object, std::string& error) {
    if (a >= actors.size()) {
        error = "Invalid body graphics owner";
        return false;
    }
    return validateBodyGraphics(actors[a], object, error);
}

// Checks a state against its actor and content object in order: shape, owner, base sequence, then
// cursors. The error text is written only on failure. Looking up the bank can load it and add a
// diagnostic.
bool GameWorld::validateBodyGraphics(const ActorState& actor, const ContentObject& object, std::string& error) {
    const NativeBodyGraphicsState* state = actor.bodyGraphics.get();
    if (state == nullptr) {
        // Having no state is right only for actors that never get one: those disabled or of
        // another kind.
        if (actor.bodyGraphicsDisabled || !isBodyGraphicsKind(actor.kind)) {
            return true;
        }
        error = "Missing body graphics history";
        return false;
    }
    const auto stateKind = static_cast<int32_t>(state->kind);
    const auto binding = static_cast<uint8_t>(state->binding);
    // The enums are compared as raw numbers because a stored state may hold values that match no
    // enumerator.
    bool shape = isBodyGraphicsKind(stateKind) && binding <= 2;
    const bool bound = state->binding == NativeBodyGraphicsBinding::Bound;
    if (!bound && state->baseSequence != 0) {
        shape = false;
    }
    for (uint32_t d = 0; shape && d < kBodyGraphicsDirections; ++d) {
        const BodyGraphicsDirection& entry = state->directions[d];
        uint64_t expected = 0;
        if (bound && state->baseSequence != 0) {
            // Mirrors the assignment in nativeBodyGraphicsBind: base 5 expects sequence 8 in
            // direction 3 for ammunition and 5 for a thing. It is computed in 64 bits so that an
            // overflowing base fails the next test instead of wrapping.
            expected = uint64_t{state->baseSequence} + (stateKind == kKindAmmo ? d : 0u);
        }
        if (expected > std::numeric_limits<uint32_t>::max() || entry.sequence != expected ||
            !std::isfinite(entry.cursor.timeLeft)) {
            shape = false;
        } else if (entry.sequence == 0) {
            // A direction without a sequence must hold exactly the resting cursor: frame 0,
            // finished, no time left.
            shape = entry.cursor.number == 0 && entry.cursor.flags == kCursorFinished && entry.cursor.timeLeft == 0.0;
        } else {
            // A running cursor needs a nonzero frame number and time left; a finished one may hold
            // any finite time.
            shape = (entry.cursor.flags & kCursorFinished) != 0 ||
                    (entry.cursor.number != 0 && entry.cursor.timeLeft > 0.0);
        }
    }
    if (!shape) {
        error = "Invalid body graphics state shape";
        return false;
    }
    if (actor.bodyGraphicsDisabled || !isBodyGraphicsKind(actor.kind) || actor.kind != stateKind) {
        error = "Invalid body graphics owner";
        return false;
    }
    if (bound) {
        // A body sequence without a path counts as 0, just as binding leaves it.
        const uint32_t expectedBase = object.body.path.empty() ? 0u : static_cast<uint32_t>(object.body.sequence);
        if (state->baseSequence != expectedBase) {
            error = "Body graphic resource revision mismatch";
            return false;
        }
        for (const BodyGraphicsDirection& entry : state->directions) {
            if (entry.sequence == 0) {
                continue;
            }
            const GafAnimation* bank = nullptr;
            try {
                // A bank that throws on its first load is treated like a missing one, so the
                // caller gets an error text rather than an exception.
                bank = bodyGraphicsBank(object.body.path);
            } catch (const std::runtime_error&) {
                bank = nullptr;
            }
            // A scratch cursor: the restore serves only as a test, the same one
            // nativeBodyGraphicsAdvance makes before it moves a cursor.
            AnimationCursorState restored;
            if (bank == nullptr || bank->sequences.size() < entry.sequence ||
                !restoreAnimationCursor(restored, bank->sequences[entry.sequence - 1], entry.cursor)) {
                error = "Invalid body graphics clock";
                return false;
            }
        }
    }
    return true;
}

} // namespace kavel
