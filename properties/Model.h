#pragma once

#include "Property.h"

// Something the view can draw. Its name lives only as the name of its
// property group, which subclasses fill in panel order.
class Model {
 public:
  explicit Model(const char* name) : properties(name) {}
  virtual ~Model() = default;

  GroupProperty* getProperties() { return &properties; }

  virtual void draw() {}
  // One animation step; the timer calls it 24 times a second when enabled.
  virtual void tick() {}
  // (Re)creates OpenGL resources; runs with the context current. Throws after
  // having shown its own alert when a resource cannot be made.
  virtual void load() {}

 protected:
  GroupProperty properties;
};
