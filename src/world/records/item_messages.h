#pragma once

// The messages of item timers and code regeneration.

#include "content/content_model.h"

#include <cstdint>
#include <string>

namespace kavel {

struct GameWorld;

inline constexpr int32_t kItemMessageKind = 4;
inline constexpr double kItemMessageMs = 2000.0;

// Copies the format with each "%d" replaced by n and each "%%" by "%"; any other "%" stays. The
// format comes from content and is never handed to printf.
std::string formatCountMessage(const std::string& format, int32_t n);

// Pushes the text at the canvas position of the object's "item" "Warn-message-position".
void pushItemMessage(GameWorld& world, const ContentObject& object, std::string text);

} // namespace kavel
