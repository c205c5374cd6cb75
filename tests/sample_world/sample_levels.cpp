#include "sample_world/sample_world.h"

namespace kavel {

void addSampleLevels(SampleWorld&) {}

} // namespace kavel
