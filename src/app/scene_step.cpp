#include "app/scene_step.h"

#include "app/app.h"

namespace kavel {

} // namespace kavel
