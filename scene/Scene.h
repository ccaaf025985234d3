#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "DifferenceImage.h"
#include "DirectionalLight.h"
#include "Model.h"
#include "PointLight.h"
#include "ShaderProgram.h"
#include "SpotLight.h"
#include "Texture2D.h"

// The root model of the workbench: one of seven shapes over a floor, lit by
// a point, a directional and a spot light, drawn with the fixed-function
// pipeline, the student's shader pair, one of the solution programs, or the
// per-channel difference between the student's and the solution's frames.
// Every resource and control is a member. Constructing makes no OpenGL call:
// the scene exists before any context does, and its OpenGL objects are made
// by load().
class Scene : public Model {
 public:
  Scene();
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Lights, material, texture, the chosen program with its uniforms, then
  // the shape and the floor (or the difference image). Ends with no program
  // and no 2D texture bound.
  void draw() override;
  // Advances the clock that bobs the shape by 0.1, wrapping at 2π.
  void tick() override;
  // The checkers texture, the fourteen programs in order, then the cube
  // map; stops at the first failure (which has already alerted) by throwing.
  void load() override;
  // Whether the shown choice animates from the elapsed time (the Perlin
  // programs), so the view needs redrawing even while the animation is off.
  bool animatesFromClock() const;

  // Hooks for the headless grader, which draws one choice at a time with
  // draw() and so shows exactly what the window shows. Loading only what a
  // grade needs keeps a submission from compiling fourteen programs.

  // The entries of "Shader To Use:", in panel order.
  std::vector<std::string> choiceLabels() const;
  // The base name of the program a choice draws with ("sample_ward"); null
  // for the fixed pipeline and for the difference image.
  static const char* programOfChoice(int choice);
  static int studentChoice();
  void setShaderChoice(int choice) { shaderChoice.setValue(choice); }
  void setModelShape(int shape) { modelShape.setValue(shape); }
  // The checkers texture, the program of `choice` (unless `withProgram` is
  // false) and, when the choice uses it, the cube map; throws after the
  // alert like load().
  void loadForChoice(int choice, bool withProgram = true);
  // The program of `choice` alone; throws after the alert like load().
  void loadProgramOfChoice(int choice);
  // The student's pair alone; throws after the alert like load().
  void loadStudentProgram();
  // While grading against `choice`: the student's program also receives
  // what that choice's program receives (its uniforms by name, and the
  // cube map), so an assignment to write that program can be compared
  // with it. -1, the window's setting, gives it only its brightness.
  void setStudentReference(int choice) { studentReference = choice; }
  // Every frame gives the Perlin programs this time, in seconds, in place
  // of the running clock, so that frames drawn apart (the student's and
  // the reference's, in workers started minutes apart) show one pattern.
  // Negative, the window's setting, follows the clock.
  void setClock(float seconds) { fixedClock = seconds; }
  // While not 0, a solution's choice draws with this linked program in
  // place of its own, with the uniforms its own receives: the grader draws
  // its variants of a solution (the mistakes students make with it) so.
  // The caller owns the program.
  void setSubstituteProgram(GLuint program) { substituteProgram = program; }

 private:
  static constexpr int kProgramCount = 14;

  void useShaderChoice(int choice);
  // Gives `program`, which must be in use, the uniforms `choice`'s program
  // receives, by name; those it does not declare are skipped by OpenGL.
  void setChoiceUniforms(int choice, GLuint program);
  void setUniform(int program, const char* name, float value);
  void setUniform(int program, const char* name, int value);
  void drawDifferenceImage();
  // When the student's or the solution's program is missing, "Shader
  // Difference" would compare the fixed pipeline with itself and show a
  // black match; a band across the top of the w × h view says instead that
  // nothing was compared, and why.
  void drawDifferenceNotice(int w, int h);
  // The shape, the reference sphere and the floor with whatever program,
  // material and texture are current.
  void drawShape();
  void drawFloor();

  // The two frames of "Shader Difference", kept from frame to frame.
  DifferenceImage differenceImage;
  // What stopped the last load ("checkers.png could not be read"), empty
  // after a load that went through.
  std::string loadFailure;

 protected:
  // The scene's ambient light, its three lights under the current
  // modelview, and its material: what every frame sets before it draws.
  void placeLightsAndMaterial();

  // Members in construction order. Protected rather than private so that a
  // test or a benchmark can look inside through a subclass; the program
  // itself never derives from it.
  Texture2D texture;
  ShaderProgram programs[kProgramCount];
  BooleanProperty useTexture;
  BooleanProperty showReferenceSphere;
  ChoiceProperty modelShape;
  ChoiceProperty shaderChoice;
  float time;
  RangeProperty anisotropicX;
  RangeProperty anisotropicY;
  RangeProperty ashikhminLightScale;
  RangeProperty schlickN1;
  RangeProperty schlickN2;
  RangeProperty cartoonBorderThickness;
  RangeProperty cookTorranceGlossiness;
  RangeProperty environmentInterpolation;
  RangeProperty rotateX;
  RangeProperty rotateY;
  RangeProperty brightness;
  RGBProperty diffuseColor;
  RangeProperty lnSpecularExponent;
  RGBProperty specularColor;
  RGBProperty ambientColor;
  RGBProperty emissiveColor;
  RGBProperty sceneAmbient;
  RGBProperty diffractionColor;
  PointLight pointLight;
  DirectionalLight directionalLight;
  SpotLight spotLight;
  GLuint cubeMapTexture;
  int studentReference;
  float fixedClock;
  GLuint substituteProgram = 0;
};
