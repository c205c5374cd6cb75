#include "sample_world/media_parts.h"
#include "sample_world/sample_world.h"

namespace kavel {

void addSampleMedia(SampleWorld& world) {
    addHudMedia(world);
    addSoundMedia(world);
    addScreenMedia(world);
}

} // namespace kavel
