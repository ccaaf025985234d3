/*
 * Keeps a colour as three 0-to-1 channel properties, each stepping by 0.1, and sets all three
 * before announcing the colour once.
 */
#include "Property.h"

RGBProperty::RGBProperty(const char* name, float r, float g, float b)
    : Property(name),
      channels(name),
      red("Red", 0, 1, r, 0.1f),
      green("Green", 0, 1, g, 0.1f),
      blue("Blue", 0, 1, b, 0.1f) {
  channels.add(&red).add(&green).add(&blue);
}

void RGBProperty::setColor(float r, float g, float b) {
  red.setValue(r);
  green.setValue(g);
  blue.setValue(b);
  dispatch();
}
