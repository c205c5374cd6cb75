#pragma once

// CPU side of filtered sprite copies: colour bleeding into transparent texels and the
// alpha-weighted halving filter of the mip chain.

#include "content/rgba_image.h"

namespace kavel {

// Gives every transparent texel (alpha 0) the colour of a nearest opaque texel (4-connected
// distance, ties to the texel met first row by row); alpha stays. Unchanged when the picture has
// no transparent or no opaque texel.
void padTransparentTexels(RgbaImage& image);

// Half size (at least 1x1); each target texel is the alpha-weighted mean colour and the rounded
// mean alpha of its box; odd sides give their extra texel to the last box.
RgbaImage downsampleHalf(const RgbaImage& image);

} // namespace kavel
