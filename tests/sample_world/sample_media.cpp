#include "sample_world/media_parts.h"
#include "sample_world/sample_world.h"
#include "writers/avi_writer.h"
#include "writers/intro_movie.h"

namespace kavel {

void addSampleMedia(SampleWorld& world) {
    addHudMedia(world);
    addSoundMedia(world);
    addScreenMedia(world);
    // The intro movie stays loose beside the archives, as on the disc.
    world.add("Intro.avi", writeAvi(sampleIntroMovie()));
}

} // namespace kavel
