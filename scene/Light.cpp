#include "Light.h"

#include <GL/gl.h>

#include "DrawState.h"

namespace {
float fifthPower(float v) {
  float square = v * v;
  return v * (square * square);
}
}  // namespace

Light::Light(const char* name, unsigned lightEnum, float x, float y, float z, float diffuseR,
             float diffuseG, float diffuseB, float specularR, float specularG, float specularB,
             float ambientR, float ambientG, float ambientB)
    : Model(name),
      lightEnum(0),
      diffuse("Diffuse", diffuseR, diffuseG, diffuseB),
      specular("Specular", specularR, specularG, specularB),
      ambient("Ambient", ambientR, ambientG, ambientB),
      on("This light is on", true),
      lightX("Light X", -10, 10, x, 0.1f),
      lightY("Light Y", -10, 10, y, 0.1f),
      lightZ("Light Z", -10, 10, z, 0.1f) {
  properties.add(&on).add(&diffuse).add(&specular).add(&ambient);
  properties.add(&lightX).add(&lightY).add(&lightZ);
  this->lightEnum = lightEnum;
}

void Light::sendAttenuation(float quadratic, float linear, float constant) {
  glLightf(lightEnum, GL_CONSTANT_ATTENUATION, fifthPower(constant));
  glLightf(lightEnum, GL_LINEAR_ATTENUATION, fifthPower(linear));
  glLightf(lightEnum, GL_QUADRATIC_ATTENUATION, fifthPower(quadratic));
}

void Light::drawLight(bool directional) {
  if (!on.getValue()) {
    // Black colours light nothing; the light stays enabled so that switching
    // it back on needs nothing but its colours.
    const float black[4] = {0, 0, 0, 0};
    glLightfv(lightEnum, GL_DIFFUSE, black);
    glLightfv(lightEnum, GL_SPECULAR, black);
    glLightfv(lightEnum, GL_AMBIENT, black);
    return;
  }
  glEnable(GL_LIGHTING);
  glEnable(lightEnum);

  float x = lightX.getValue(), y = lightY.getValue(), z = lightZ.getValue();
  float w = 1;
  if (directional) {
    // A zero vector is no direction: keep what the last usable one set.
    if (x == 0 && y == 0 && z == 0) return;
    w = 0;
  }
  const float position[4] = {x, y, z, w};
  const float diffuseColor[4] = {diffuse.getRed(), diffuse.getGreen(), diffuse.getBlue(), 1};
  const float specularColor[4] = {specular.getRed(), specular.getGreen(), specular.getBlue(), 1};
  const float ambientColor[4] = {ambient.getRed(), ambient.getGreen(), ambient.getBlue(), 1};
  glLightfv(lightEnum, GL_POSITION, position);
  glLightfv(lightEnum, GL_DIFFUSE, diffuseColor);
  glLightfv(lightEnum, GL_SPECULAR, specularColor);
  glLightfv(lightEnum, GL_AMBIENT, ambientColor);

  if (!drawState().showLightCameraMarkers) return;
  // A white unit cross, unlit and untextured. Texturing stays off: the scene
  // turns it back on when it binds its texture.
  glPushMatrix();
  glTranslatef(x, y, z);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  glBegin(GL_LINES);
  glVertex3f(-0.5f, 0, 0);
  glVertex3f(0.5f, 0, 0);
  glVertex3f(0, -0.5f, 0);
  glVertex3f(0, 0.5f, 0);
  glVertex3f(0, 0, -0.5f);
  glVertex3f(0, 0, 0.5f);
  glEnd();
  glEnable(GL_LIGHTING);
  glPopMatrix();
}
