#pragma once

#include "Light.h"

// A light infinitely far away: (x, y, z) is the direction from the scene
// towards it. It keeps OpenGL's default attenuation and spot parameters.
class DirectionalLight : public Light {
 public:
  using Light::Light;
  void draw() override;
};
