#pragma once

#include "Light.h"

// A point light limited to a cone about its direction, fading towards the
// cone's edge.
class SpotLight : public Light {
 public:
  // The same arguments as PointLight; the direction (0, 1, 0.5), the cutoff
  // of 30 degrees and the falloff of 1 are the class's own.
  SpotLight(const char* name, unsigned lightEnum, float x, float y, float z, float diffuseR,
            float diffuseG, float diffuseB, float specularR, float specularG, float specularB,
            float ambientR, float ambientG, float ambientB, float quadratic, float linear,
            float constant);
  void draw() override;

 private:
  RangeProperty quadraticAttenuation;
  RangeProperty linearAttenuation;
  RangeProperty constantAttenuation;
  RangeProperty spotX;
  RangeProperty spotY;
  RangeProperty spotZ;
  // 0..90 degrees: the control cannot leave the range OpenGL accepts.
  RangeProperty cutoff;
  RangeProperty angularFalloff;
};
