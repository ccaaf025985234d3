#include "Primitives.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "DrawState.h"
#include "RasterFont.h"
#include "RayFile.h"

namespace {

int cylinderDivisions(int quality) {
  switch (quality) {
    case High:
      return 32;
    case Low:
      return 12;
    case Poor:
      return 8;
    default:
      return 20;
  }
}

int sphereDivisions(int quality) {
  switch (quality) {
    case High:
      return 128;
    case Low:
      return 16;
    case Poor:
      return 8;
    default:
      return 32;
  }
}

// Every quadric is filled and textured; each call makes its own and deletes
// it, so no GLU state outlives a primitive.
GLUquadric* newQuadric() {
  GLUquadric* quadric = gluNewQuadric();
  gluQuadricDrawStyle(quadric, GLU_FILL);
  gluQuadricTexture(quadric, GL_TRUE);
  return quadric;
}

// Sines and cosines in double precision, stored as float; the normal is the
// product of the stored values.
void quadStripVertex(double lon, double lat, float s, float t, double radius) {
  float sinLon = static_cast<float>(std::sin(lon)), cosLon = static_cast<float>(std::cos(lon));
  float sinLat = static_cast<float>(std::sin(lat)), cosLat = static_cast<float>(std::cos(lat));
  float nx = sinLon * cosLat;
  float ny = cosLon * cosLat;
  float nz = sinLat;
  glNormal3f(nx, ny, nz);
  glTexCoord2f(s, t);
  glVertex3f(static_cast<float>(nx * radius), static_cast<float>(ny * radius),
             static_cast<float>(nz * radius));
}

// Bands from the south pole up, texture s running 1 to 0 around z and t 0 to
// 1 from pole to pole.
void drawQuadStripSphere(double radius, int n) {
  const float twoPi = 6.2831855f;
  const float halfPi = 1.5707964f;
  for (int i = 0; i < n / 2; ++i) {
    float lat1 = (i + 1) * twoPi / n - halfPi;
    float lat0 = i * twoPi / n - halfPi;
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j <= n; ++j) {
      float lon = j * twoPi / n;
      float s = 1.0f - static_cast<float>(j) / n;
      quadStripVertex(lon, lat1, s, static_cast<float>(2 * i + 2) / n, radius);
      quadStripVertex(lon, lat0, s, static_cast<float>(2 * i) / n, radius);
    }
    glEnd();
  }
}

}  // namespace

void drawCylinder(double height, double bottomRadius, double topRadius) {
  applyDrawMode();
  int n = cylinderDivisions(drawState().quality);
  if (FILE* file = drawState().rayFile) {
    // The ray tracer's cone has both caps; it sits in the current modelview.
    writeRayTransform();
    fprintf(file, "cone { height=%f; bottom_radius=%f; top_radius=%f; capped = true; \n", height,
            bottomRadius, topRadius);
    writeRayMaterial();
    fprintf(file, "})\n\n");
    return;
  }

  GLUquadric* side = newQuadric();
  gluCylinder(side, bottomRadius, topRadius, height, n, n);
  gluDeleteQuadric(side);

  if (bottomRadius > 0) {
    GLUquadric* bottom = newQuadric();
    gluQuadricOrientation(bottom, GLU_INSIDE);  // faces -z, out of the cylinder
    gluDisk(bottom, 0, bottomRadius, n, n);
    gluDeleteQuadric(bottom);
  }

  if (topRadius > 0) {
    // The cap is lifted in the modelview matrix whatever mode the caller
    // left current, and the caller gets its mode back.
    GLint callerMode;
    glGetIntegerv(GL_MATRIX_MODE, &callerMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(0, 0, height);
    GLUquadric* top = newQuadric();
    gluQuadricOrientation(top, GLU_OUTSIDE);
    gluDisk(top, 0, topRadius, n, n);
    gluDeleteQuadric(top);
    glPopMatrix();
    glMatrixMode(callerMode);
  }
}

void drawSphere(double radius) {
  applyDrawMode();
  if (FILE* file = drawState().rayFile) {
    // The ray tracer's sphere has unit radius; the scale gives it ours.
    writeRayTransform();
    fprintf(file, "scale(%f,%f,%f,sphere {\n", radius, radius, radius);
    writeRayMaterial();
    fprintf(file, "}))\n\n");
    return;
  }
  int n = sphereDivisions(drawState().quality);

  drawQuadStripSphere(radius, n);

  // GLU's sphere over the same surface, with its own texture coordinates.
  GLUquadric* quadric = newQuadric();
  gluQuadricNormals(quadric, GLU_SMOOTH);
  glShadeModel(GL_SMOOTH);
  gluSphere(quadric, radius, n, n);
  glShadeModel(GL_SMOOTH);
  gluDeleteQuadric(quadric);
}

void drawAxesMarker() {
  // Flat, unlit lines for the marker alone: the shade model and lighting
  // switch go back to what they were, so the shapes drawn after it are
  // shaded as the View menu says.
  glPushAttrib(GL_LIGHTING_BIT);
  glPushMatrix();
  glScalef(5, 5, 5);
  glShadeModel(GL_FLAT);
  glDisable(GL_LIGHTING);

  glBegin(GL_LINES);
  glColor3f(1, 0, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(1, 0, 0);
  glColor3f(0, 1, 0);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 1, 0);
  glColor3f(0, 0, 1);
  glVertex3d(0, 0, 0);
  glVertex3d(0, 0, 1);
  glEnd();

  glColor3f(1, 0, 0);
  glRasterPos3d(1.2, 0, 0);
  drawLabel("X");
  glColor3f(0, 1, 0);
  glRasterPos3d(0, 1.2, 0);
  drawLabel("Y");
  glColor3f(0, 0, 1);
  glRasterPos3d(0, 0, 1.2);
  drawLabel("Z");

  glPopMatrix();
  glPopAttrib();
}
