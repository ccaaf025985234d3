#pragma once

#include "Model.h"

// A model that drives one fixed-function OpenGL light. Its colours, position
// and on/off switch are properties, so the panel edits them when the light is
// selected in the tree. Lights make no OpenGL call until they draw.
class Light : public Model {
 public:
  // Colours are red, green, blue in 0..1; lightEnum is GL_LIGHT0 + n.
  Light(const char* name, unsigned lightEnum, float x, float y, float z, float diffuseR,
        float diffuseG, float diffuseB, float specularR, float specularG, float specularB,
        float ambientR, float ambientG, float ambientB);

 protected:
  // What every light does each frame: send colours and position, enable
  // lighting and the light, and draw the position marker when markers are
  // shown. For a directional light (x, y, z) points from the scene towards
  // the light.
  void drawLight(bool directional);
  // Sends the three attenuation coefficients, each the fifth power of its
  // control value so that the control's steps are fine near zero.
  void sendAttenuation(float quadratic, float linear, float constant);

  unsigned lightEnum;
  RGBProperty diffuse;
  RGBProperty specular;
  RGBProperty ambient;
  BooleanProperty on;
  RangeProperty lightX;
  RangeProperty lightY;
  RangeProperty lightZ;
};
