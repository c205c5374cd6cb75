#pragma once

// Flat shapes of the port's own screens (menus, results): each leaves texturing on and the colour
// white, whatever it changed.

namespace kavel {

// One flat-coloured quad between the corners.
void fillRect(float x0, float y0, float x1, float y1, float r, float g, float b);
// Two outlines in the frame colour: on the box and 3 units inside it.
void drawDoubleFrame(float x0, float y0, float x1, float y1);

} // namespace kavel
