#pragma once

// The two fixed sets of ammunition classes that the firing treats apart.

#include "content/content_model.h"

namespace kavel {

bool isPulsarAmmoClass(const ContentClass& cls);
bool isCloseRangeAmmoClass(const ContentClass& cls);

} // namespace kavel
