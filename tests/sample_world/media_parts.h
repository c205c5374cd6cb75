#pragma once

// The media half of the sample world, in three parts.

#include "content/chunk.h"
#include "content/gaf.h"
#include "content/pcm.h"
#include "content/rgba_image.h"
#include "sample_world/media_paint.h"
#include "sample_world/sample_world.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kavel {

// HUD, menu, font, cursor, icon, loading-screen and effect banks.
void addHudMedia(SampleWorld& world);
// The time-warp effect bank: 48 steps, two per heading.
ByteVector sampleTimeWarpBank();
// Sounds, voices, the sample bank of the panel and the music tracks.
void addSoundMedia(SampleWorld& world);
// Story, credits, ending and briefing texts; the screen pictures and the slides.
void addScreenMedia(SampleWorld& world);

// The sample bank that PANEL.GAF carries: the shield alarm and two panel blips.
std::vector<PcmData> panelSamples();

// Shared painting helpers.
uint32_t addImage(GafAnimation& animation, const RgbaImage& canvas, int32_t xOffset = 0, int32_t yOffset = 0);
// One sequence showing one picture.
void addStill(GafAnimation& animation, const RgbaImage& canvas, int32_t xOffset = 0, int32_t yOffset = 0);
// A 640x480 backdrop: a sky gradient over a receding floor grid, with a skyline between.
RgbaImage paintBackdrop(Rgba skyTop, Rgba skyBottom, Rgba floor, Rgba grid, uint32_t seed);

} // namespace kavel
