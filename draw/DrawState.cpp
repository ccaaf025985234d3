/*
 * Holds one process-wide drawing record and the setters that change it. The material setters write
 * a colour into the record and pass it on to fixed-function OpenGL only in Normal mode.
 * setDrawMode only records the mode; applyDrawMode later turns it into polygon mode and shade
 * model.
 */
#include "DrawState.h"

#include <GL/gl.h>

DrawState& drawState() {
  // Leaked on purpose: primitives may run during static destruction of other
  // objects, and the record must outlive the last frame.
  static DrawState* state = new DrawState;
  return *state;
}

// The mode is only stored here, but the material setters called after this line already follow the
// new mode.
void setDrawMode(int mode) { drawState().drawMode = mode; }
void setQuality(int level) { drawState().quality = level; }

namespace {
// Alpha is always forced to 1, so `field` must hold four floats, as every colour array in
// DrawState does.
void storeColor(float* field, float r, float g, float b) {
  field[0] = r;
  field[1] = g;
  field[2] = b;
  field[3] = 1.0f;
}
bool normalMode() { return drawState().drawMode == Normal; }
}  // namespace

void setAmbientColor(float r, float g, float b) {
  DrawState& s = drawState();
  storeColor(s.ambient, r, g, b);
  if (normalMode()) glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s.ambient);
}

void setDiffuseColor(float r, float g, float b) {
  DrawState& s = drawState();
  storeColor(s.diffuse, r, g, b);
  // Outside Normal mode lighting is off, so glColor3f is what colours the vertices.
  if (normalMode())
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s.diffuse);
  else
    glColor3f(r, g, b);
}

void setSpecularColor(float r, float g, float b) {
  DrawState& s = drawState();
  storeColor(s.specular, r, g, b);
  if (normalMode()) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s.specular);
}

void setEmissiveColor(float r, float g, float b) {
  DrawState& s = drawState();
  storeColor(s.emissive, r, g, b);
  if (normalMode()) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, s.emissive);
}

void setShininess(float shininess) {
  drawState().shininess = shininess;
  if (normalMode()) glMaterialf(GL_FRONT, GL_SHININESS, shininess);
}

void applyDrawMode() {
  switch (drawState().drawMode) {
    case Normal:
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glShadeModel(GL_SMOOTH);
      break;
    case Wireframe:
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glShadeModel(GL_FLAT);
      break;
    case FlatShaded:
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glShadeModel(GL_FLAT);
      break;
    // Any value other than 1 to 3 leaves the current OpenGL state as it was.
    default:
      break;
  }
}
