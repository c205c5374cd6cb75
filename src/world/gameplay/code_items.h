#pragma once

// Which statements of a class hold a weapon firing a given ammunition.

#include "content/content_model.h"
#include "content/text_format.h"

namespace kavel {

// A "type" "weapon" statement whose "Ammo" names the ammunition class, ignoring case.
bool weaponFiresAmmo(const ContentClass& ammunition, const TextNode& statement);

} // namespace kavel
