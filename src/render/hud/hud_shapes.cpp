// Flat shapes of the port's own screens.

#include "render/hud/hud_shapes.h"

#include <GL/gl.h>

#include <initializer_list>

namespace kavel {

// The corners go round the box in order, (x0, y0), (x1, y0), (x1, y1), (x0, y1); swapping two
// neighbours would make the sides cross.
void drawPlainQuad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

void fillRect(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    drawPlainQuad(x0, y0, x1, y1);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void drawDoubleFrame(float x0, float y0, float x1, float y1) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.48f, 0.42f, 0.2f, 1.0f);
    // The second pass pulls each side in by 3, so a box from (10, 10) to (110, 60) gets its inner
    // loop from (13, 13) to (107, 57).
    for (const float d : {0.0f, 3.0f}) {
        glBegin(GL_LINE_LOOP);
        glVertex2f(x0 + d, y0 + d);
        glVertex2f(x1 - d, y0 + d);
        glVertex2f(x1 - d, y1 - d);
        glVertex2f(x0 + d, y1 - d);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace kavel
