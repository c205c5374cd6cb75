#pragma once

// The blink of ammunition that comes and goes: a start delay ("active-after"), then shown and
// hidden phases drawn from the class's "Random-on-timeout" and "Random-off-timeout".

#include "content/text_format.h"

#include <string_view>

namespace kavel {

struct ActorCarrierLook;
struct GameWorld;
struct Projectile;

// The first value of the block's last child of that name, read as a float; 0 when the block or the
// child is missing, when nothing could be read, when anything but one ";" follows the number, or
// when it is not finite.
float readTimeoutValue(const TextNode* block, std::string_view name);

// A fixed fraction (0xAFF3664C / 2^32) of the span from trunc(min) to trunc(max), both ends
// included: one bounded draw of a freshly started stream, the same on every call.
float timeoutDraw(float min, float max);

// A carrier's look as its shot gives it: hidden in the blink's hidden phase, invisible while the
// shot takes no part in contacts, and fading while hidden or in the last moments of a shown phase.
// The blink sets it at every step and the restore from the restored shot.
ActorCarrierLook carrierLookOf(const GameWorld& world, const Projectile& shot);

} // namespace kavel
