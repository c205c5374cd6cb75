#pragma once

// The pure operations on a body-graphics state: bind it to a bank, advance one direction, and stop
// its sounds. They know nothing of the world; the world's operations live in body_graphics.cpp.

#include "content/gaf.h"
#include "world/records/body_graphics_state.h"

#include <array>
#include <cstdint>

namespace kavel {

using BodyGraphicsIdentities = std::array<uint64_t, kBodyGraphicsDirections>;

// Ammunition plays base + d for direction d, a thing plays base in every direction; base 0 binds
// without sequences. The state is replaced only on Ok.
NativeBodyGraphicsResult nativeBodyGraphicsBind(NativeBodyGraphicsState& state, NativeBodyGraphicsKind kind,
                                                const GafAnimation& bank, uint32_t baseSequence,
                                                const BodyGraphicsIdentities& identities, const BodyGraphicsSink& sink);
// Advances only direction `direction`; the others keep their place until the body turns to them.
NativeBodyGraphicsResult nativeBodyGraphicsAdvance(NativeBodyGraphicsState& state, const GafAnimation& bank,
                                                   uint32_t direction, int32_t milliseconds,
                                                   const BodyGraphicsSink& sink);
// A stop event for every direction that has an identity and has started a sound.
void emitBodyGraphicsStops(const NativeBodyGraphicsState& state, const BodyGraphicsSink& sink);
// Stops the old state's sounds, then makes it fresh with the binding and kind.
void resetBodyGraphicsState(NativeBodyGraphicsState& state, NativeBodyGraphicsBinding binding,
                            NativeBodyGraphicsKind kind, const BodyGraphicsSink& sink);

} // namespace kavel
