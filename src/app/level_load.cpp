#include "app/level_load.h"

#include "app/app.h"

namespace kavel {

} // namespace kavel
