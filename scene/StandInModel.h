#pragma once

#include "DirectionalLight.h"
#include "Model.h"
#include "PointLight.h"
#include "SpotLight.h"

// A small model the program shows until the full scene takes its place: the
// scene's three lights (nested in the tree, with their starting values) over
// a frustum and a sphere drawn with the toolkit's primitives, turning while
// animation is enabled.
class StandInModel : public Model {
 public:
  StandInModel();
  void draw() override;
  void tick() override;

  float getAngle() const { return angle; }

 private:
  PointLight pointLight;
  DirectionalLight directionalLight;
  SpotLight spotLight;
  RGBProperty color;
  RangeProperty size;
  BooleanProperty showFloor;
  ChoiceProperty shape;
  float angle = 0;
};
