#include "sample_world/sample_world.h"

namespace kavel {

void addSampleMedia(SampleWorld&) {}

} // namespace kavel
