#include "app/screen_helpers.h"

#include "app/app.h"

namespace kavel {

} // namespace kavel
