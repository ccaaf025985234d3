#pragma once

#include "Model.h"

// A small model the program shows until the full scene takes its place: a
// lit teapot over a floor, turning while animation is enabled.
class StandInModel : public Model {
 public:
  StandInModel();
  void draw() override;
  void tick() override;

  float getAngle() const { return angle; }

 private:
  RGBProperty color;
  RangeProperty size;
  BooleanProperty showFloor;
  ChoiceProperty shape;
  float angle = 0;
};
