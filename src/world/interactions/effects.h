#pragma once

// Free helpers of the effect rules; the rules themselves are GameWorld members (effects.cpp).

namespace kavel {

// 0 for NaN or a negative value, extent - 1 from the extent on, else the value.
float clampToExtent(float value, float extent);

} // namespace kavel
