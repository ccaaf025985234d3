#pragma once

#include <cstdio>

enum DrawMode { Normal = 1, Wireframe = 2, FlatShaded = 3 };
enum Quality { High = 0, Medium = 1, Low = 2, Poor = 3 };

// The settings every drawing routine consults. One record per process; the
// material fields are what OpenGL was last given (in Normal mode) and what a
// ray file's material block prints.
struct DrawState {
  FILE* rayFile = nullptr;  // set only while a ".ray" export frame is drawn
  int drawMode = Normal;
  int quality = Medium;
  float ambient[4] = {0, 0, 0, 1};
  float diffuse[4] = {0.5f, 0.5f, 0.5f, 1};
  float specular[4] = {1, 1, 1, 1};
  float emissive[4] = {0, 0, 0, 1};
  float shininess = 5.5f;
  bool showLightCameraMarkers = false;
  bool showNormalMarkers = false;
};

// The process-wide record, created on first use and never destroyed.
DrawState& drawState();

void setDrawMode(int mode);
void setQuality(int level);

// Material setters: store the value, and send it to OpenGL only in Normal
// mode. Outside Normal mode the diffuse colour becomes the current vertex
// colour instead, since lighting-free modes colour by glColor.
void setAmbientColor(float r, float g, float b);
void setDiffuseColor(float r, float g, float b);
void setSpecularColor(float r, float g, float b);
void setEmissiveColor(float r, float g, float b);
void setShininess(float s);

// Polygon mode and shade model for the current draw mode; an unknown mode
// leaves both alone.
void applyDrawMode();
