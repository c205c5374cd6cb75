#pragma once

// Flat shapes of the port's own screens (menus, results) and of the HUD's plain quads. Each shape
// that sets a colour leaves texturing on and the colour white, whatever it changed.

namespace kavel {

// One quad between its own begin and end; colour, texturing and blending stay as they are.
void drawPlainQuad(float x0, float y0, float x1, float y1);
// One flat-coloured quad between the corners, blended as blending stands.
void fillRect(float x0, float y0, float x1, float y1, float r, float g, float b, float a = 1.0f);
// Two outlines in the frame colour: on the box and 3 units inside it.
void drawDoubleFrame(float x0, float y0, float x1, float y1);

} // namespace kavel
