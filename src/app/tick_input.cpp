#include "app/tick_input.h"

#include "app/app.h"

namespace kavel {

} // namespace kavel
