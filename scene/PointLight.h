#pragma once

#include "Light.h"

// A light at a position, dimming with distance.
class PointLight : public Light {
 public:
  // The Light arguments, then the attenuation control values (0..1, before
  // the fifth power).
  PointLight(const char* name, unsigned lightEnum, float x, float y, float z, float diffuseR,
             float diffuseG, float diffuseB, float specularR, float specularG, float specularB,
             float ambientR, float ambientG, float ambientB, float quadratic, float linear,
             float constant);
  void draw() override;

 private:
  RangeProperty quadraticAttenuation;
  RangeProperty linearAttenuation;
  RangeProperty constantAttenuation;
};
