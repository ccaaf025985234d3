#pragma once

#include <FL/Fl_Gl_Window.H>

class Camera;
class Model;

// The OpenGL view: runs the frame (first-time GL setup and shader-support
// checks, deferred resource loading, camera, axes marker, the model) and
// turns mouse drags into camera actions.
class VexelView : public Fl_Gl_Window {
 public:
  VexelView(int x, int y, int w, int h, const char* label);
  ~VexelView() override;

  void draw() override;
  int handle(int event) override;

  // The next frame reloads the model's textures and shader programs.
  void reloadResources();
  // The view draws this model but does not own it.
  void setModel(Model* model);

  Camera* getCamera() { return camera; }
  Model* getModel() { return model; }
  bool isInert() const { return initFailed; }
  bool isLoadPending() const { return loadPending; }

 private:
  bool initialize();

  bool initFailed;
  bool loadPending;
  Camera* camera;
  Model* model;
};
