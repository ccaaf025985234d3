#include "Scene.h"

#include <FL/glut.H>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "DrawState.h"
#include "Primitives.h"
#include "RasterFont.h"
#include "Revolution.h"

namespace {
const double kTwoPi = 6.283185307179586;
// e rounded to single precision: the shininess is this to the power of the
// control's value, so the panel's 0..5 spans 1 to about 148.
const double kE = 2.7182817459106445;

enum ShaderChoice {
  None,
  StudentShader,
  SolutionTextureless,
  ShaderDifference,
  SolutionWithTexture,
  Spotlight,
  Cartoon,
  Ashikhmin,
  Ward,
  Schlick,
  Diffraction,
  CookTorrance,
  CookTorranceSchlick,
  EnvironmentMapped,
  MipMappedTexture,
  Stencil,
  PerlinCloud,
  PerlinAnimated,
};

// Indices into `programs`.
enum Program { Student = 0, Solution = 1 };

const char* const kTextureFile = "checkers.png";

// Real time, not processor time: the Perlin programs animate from it while
// the program sits idle waiting for the next frame.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

float secondsSinceStart() {
  std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - programStart;
  return elapsed.count();
}

// Tessellation of the toolkit's solid sphere and torus for the quality level.
int tessellation(int quality) {
  switch (quality) {
    case High:
      return 64;
    case Medium:
      return 20;
    case Low:
      return 12;
    case Poor:
      return 8;
    default:
      return 16;
  }
}
}  // namespace

Scene::Scene()
    : Model("Scene"),
      texture(kTextureFile, GL_REPLACE),
      programs{{"shader.vert", "shader.frag"},
               {"sample_shader.vert", "sample_shader.frag"},
               {"sample_texture.vert", "sample_texture.frag"},
               {"sample_spotlight.vert", "sample_spotlight.frag"},
               {"sample_cartoon.vert", "sample_cartoon.frag"},
               {"sample_ashikhmin.vert", "sample_ashikhmin.frag"},
               {"sample_ward.vert", "sample_ward.frag"},
               {"sample_schlick.vert", "sample_schlick.frag"},
               {"sample_diffraction.vert", "sample_diffraction.frag"},
               {"sample_cook_torrance.vert", "sample_cook_torrance.frag"},
               {"sample_environment_mapping.vert", "sample_environment_mapping.frag"},
               {"sample_texture_mipmap.vert", "sample_texture_mipmap.frag"},
               {"sample_stencil.vert", "sample_stencil.frag"},
               {"sample_perlin.vert", "sample_perlin.frag"}},
      useTexture("Use Checkered Texture", true),
      showReferenceSphere("Show Reference Unit Sphere", false),
      modelShape("Model Shape:", "Sphere|Cube|Cylinder|Torus|Icosahedron|Teapot|Revolution", 0),
      shaderChoice("Shader To Use:",
                   "None|Student Shader|Solution Shader (textureless)|Shader Difference|"
                   "Solution Shader with texture|Spotlight Shader|Cartoon Shader|"
                   "Ashikhmin Anisotropic Shader|Ward Anisotropic Shader|Schlick Shader|"
                   "Diffraction Shader|Cook-Torrance Shader|Cook-Torrance Shader w/ Schlick|"
                   "Environment Mapped Shader|MipMapped Texture Shader|Stencil Shader|"
                   "Perlin Cloud Shader|Perlin Animated Effect Shader",
                   0),
      time(0),
      anisotropicX("Anisotropic X", 0.1f, 2, 2, 0.1f),
      anisotropicY("Anisotropic Y", 0.1f, 2, 0.1f, 0.1f),
      ashikhminLightScale("Ashikhmin Light Scale", 1, 3, 1, 0.1f),
      schlickN1("Schlick N1", 1, 10, 10, 0.01f),
      schlickN2("Schlick N2", 1, 10, 10, 0.01f),
      cartoonBorderThickness("Cartoon Border Thickness", 0.05f, 0.6f, 0.3f, 0.05f),
      cookTorranceGlossiness("Cook-Torrance Glossiness", 0.01f, 2, 0.3f, 0.01f),
      environmentInterpolation("Environment Mapped Interpolation", 0, 1, 0.5f, 0.1f),
      rotateX("Rotate Basic Shape X", -180, 180, 0, 1),
      rotateY("Rotate Basic Shape Y", -180, 180, 0, 1),
      brightness("Brightness", 0, 1, 1, 0.1f),
      diffuseColor("Diffuse Color", 1, 0.7f, 0.4f),
      lnSpecularExponent("ln(Specular Exponent)", 0, 5, 3.5f, 0.1f),
      specularColor("Specular Color", 1, 1, 1),
      ambientColor("Ambient Color", 1, 0.7f, 0.4f),
      emissiveColor("Emissive Color", 0.01f, 0.01f, 0.01f),
      sceneAmbient("Scene Ambient Light", 0.01f, 0.01f, 0.01f),
      diffractionColor("Diffraction Color", 1, 1, 1),
      pointLight("Point Light", GL_LIGHT1, -5, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                 0.4f, 0.7f, 0),
      directionalLight("Directional Light", GL_LIGHT0, 5, 5, 5, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.1f,
                       0.1f, 0.1f),
      spotLight("Spot Light", GL_LIGHT2, 0, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                0.4f, 0.7f, 0),
      cubeMapTexture(0),
      studentReference(-1),
      fixedClock(-1) {
  // Panel order, which is not the declaration order: the lights first (they
  // become the tree's child nodes), then the controls most often used.
  properties.add(pointLight.getProperties())
      .add(directionalLight.getProperties())
      .add(spotLight.getProperties());
  properties.add(&useTexture).add(&showReferenceSphere).add(&modelShape).add(&shaderChoice);
  properties.add(&rotateX).add(&rotateY).add(&brightness);
  properties.add(&diffuseColor).add(&specularColor).add(&ambientColor).add(&emissiveColor);
  properties.add(&lnSpecularExponent).add(&sceneAmbient);
  properties.add(&anisotropicX).add(&anisotropicY).add(&ashikhminLightScale);
  properties.add(&schlickN1).add(&schlickN2).add(&cartoonBorderThickness);
  properties.add(&cookTorranceGlossiness).add(&environmentInterpolation).add(&diffractionColor);
}

Scene::~Scene() {
  if (cubeMapTexture != 0) glDeleteTextures(1, &cubeMapTexture);
}

void Scene::load() {
  // The first failure ends the load: everything after it keeps what an
  // earlier load made (or stays unloaded on the first load).
  loadFailure = std::string(kTextureFile) + " could not be read";
  // The texture's load deletes the old texture before it reads the file, so
  // a reload that cannot find it leaves the texture empty.
  texture.load();
  for (ShaderProgram& program : programs) {
    try {
      program.load();
    } catch (...) {
      loadFailure = program.failure();
      throw;
    }
  }
  loadFailure = std::string(kTextureFile) + " could not be read";
  buildCubeMap(cubeMapTexture);
  loadFailure.clear();
}

void Scene::tick() {
  time = time + 0.1f;
  if (static_cast<double>(time) > kTwoPi) time = static_cast<float>(time - kTwoPi);
}

void Scene::placeLightsAndMaterial() {
  const float ambient[4] = {sceneAmbient.getRed(), sceneAmbient.getGreen(), sceneAmbient.getBlue(),
                            1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

  // Lights under the camera's transform only, so they stay put in the world
  // however the shape is turned.
  pointLight.draw();
  directionalLight.draw();
  spotLight.draw();

  setDiffuseColor(diffuseColor.getRed(), diffuseColor.getGreen(), diffuseColor.getBlue());
  setAmbientColor(ambientColor.getRed(), ambientColor.getGreen(), ambientColor.getBlue());
  setSpecularColor(specularColor.getRed(), specularColor.getGreen(), specularColor.getBlue());
  setEmissiveColor(emissiveColor.getRed(), emissiveColor.getGreen(), emissiveColor.getBlue());
  // Above ln 128 the fixed-function material refuses the value and keeps
  // its previous one; the drawing state (and so a ray file) has it anyway.
  setShininess(
      static_cast<float>(std::pow(kE, static_cast<double>(lnSpecularExponent.getValue()))));
}

void Scene::draw() {
  placeLightsAndMaterial();

  if (useTexture.getValue())
    texture.use();
  else
    glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

  int choice = shaderChoice.getValue();
  if (choice == ShaderDifference) {
    drawDifferenceImage();
  } else {
    useShaderChoice(choice);
    drawShape();
  }

  if (glUseProgram) glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

namespace {
// Index into `programs` of the program a choice draws with; -1 for the
// fixed pipeline (None, and anything outside the list) and for the
// difference image, which draws with two.
int programIndex(int choice) {
  switch (choice) {
    case StudentShader:
      return Student;
    case SolutionTextureless:
      return Solution;
    case SolutionWithTexture:
      return 2;
    case Spotlight:
      return 3;
    case Cartoon:
      return 4;
    case Ashikhmin:
      return 5;
    case Ward:
      return 6;
    case Schlick:
      return 7;
    case Diffraction:
      return 8;
    case CookTorrance:
    case CookTorranceSchlick:
      return 9;
    case EnvironmentMapped:
      return 10;
    case MipMappedTexture:
      return 11;
    case Stencil:
      return 12;
    case PerlinCloud:
    case PerlinAnimated:
      return 13;
    default:
      return -1;
  }
}

const char* const kProgramNames[] = {"shader",
                                     "sample_shader",
                                     "sample_texture",
                                     "sample_spotlight",
                                     "sample_cartoon",
                                     "sample_ashikhmin",
                                     "sample_ward",
                                     "sample_schlick",
                                     "sample_diffraction",
                                     "sample_cook_torrance",
                                     "sample_environment_mapping",
                                     "sample_texture_mipmap",
                                     "sample_stencil",
                                     "sample_perlin"};
}  // namespace

std::vector<std::string> Scene::choiceLabels() const {
  std::vector<std::string> labels;
  std::string all = shaderChoice.getChoices();
  size_t from = 0;
  for (size_t bar; (bar = all.find('|', from)) != std::string::npos; from = bar + 1)
    labels.push_back(all.substr(from, bar - from));
  labels.push_back(all.substr(from));
  return labels;
}

const char* Scene::programOfChoice(int choice) {
  int p = programIndex(choice);
  return p < 0 ? nullptr : kProgramNames[p];
}

int Scene::studentChoice() { return StudentShader; }

void Scene::loadForChoice(int choice, bool withProgram) {
  texture.load();
  if (withProgram) loadProgramOfChoice(choice);
  // Only the environment-mapped choice samples the cube map.
  if (choice == EnvironmentMapped) buildCubeMap(cubeMapTexture);
}

void Scene::loadProgramOfChoice(int choice) {
  int p = programIndex(choice);
  if (p >= 0) programs[p].load();
}

void Scene::loadStudentProgram() { programs[Student].load(); }

void Scene::setUniform(int program, const char* name, float value) {
  GLuint id = programs[program].programName();
  // A program that failed to load has no uniforms; asking program 0 for
  // one would only leave an error behind.
  if (id != 0) glUniform1f(glGetUniformLocation(id, name), value);
}

void Scene::setUniform(int program, const char* name, int value) {
  GLuint id = programs[program].programName();
  if (id != 0) glUniform1i(glGetUniformLocation(id, name), value);
}

void Scene::setChoiceUniforms(int choice, GLuint program) {
  // A program that failed to load has no uniforms; asking program 0 for
  // one would only leave an error behind.
  if (program == 0) return;
  auto setUniform = [program](const char* name, auto value) {
    GLint location = glGetUniformLocation(program, name);
    if constexpr (std::is_same_v<decltype(value), int>)
      glUniform1i(location, value);
    else
      glUniform1f(location, value);
  };
  switch (choice) {
    case StudentShader:
      setUniform("brightness", brightness.getValue());
      break;
    case Cartoon:
      setUniform("border_thickness", cartoonBorderThickness.getValue());
      break;
    case Ashikhmin:
      setUniform("anisoX", anisotropicX.getValue());
      setUniform("anisoY", anisotropicY.getValue());
      setUniform("lightScaleFactor", ashikhminLightScale.getValue());
      break;
    case Ward:
      setUniform("anisoX", anisotropicX.getValue());
      setUniform("anisoY", anisotropicY.getValue());
      break;
    case Schlick:
      setUniform("indexOfRefraction1", schlickN1.getValue());
      setUniform("indexOfRefraction2", schlickN2.getValue());
      break;
    case Diffraction:
      setUniform("anisoX", anisotropicX.getValue());
      setUniform("diffRed", diffractionColor.getRed());
      setUniform("diffGreen", diffractionColor.getGreen());
      setUniform("diffBlue", diffractionColor.getBlue());
      break;
    case CookTorrance:
    case CookTorranceSchlick: {
      bool schlick = choice == CookTorranceSchlick;
      setUniform("beckmann_m", cookTorranceGlossiness.getValue());
      setUniform("useSchlick", schlick ? 1 : 0);
      if (schlick) {
        setUniform("indexOfRefraction1", schlickN1.getValue());
        setUniform("indexOfRefraction2", schlickN2.getValue());
      }
      break;
    }
    case EnvironmentMapped:
      setUniform("cubeTex", 0);  // texture unit 0
      setUniform("interpolation", environmentInterpolation.getValue());
      break;
    case PerlinCloud:
    case PerlinAnimated:
      setUniform("programTime", fixedClock >= 0 ? fixedClock : secondsSinceStart());
      setUniform("mode", choice == PerlinCloud ? 0 : 1);
      break;
    default:
      break;
  }
}

// Binds the program of the choice and sets its uniforms, looked up by name
// every frame. Anything outside the list draws with the fixed pipeline.
void Scene::useShaderChoice(int choice) {
  int p = programIndex(choice);
  if (p < 0) {
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    return;
  }
  bool graded = choice == StudentShader && studentReference >= 0;
  if (choice == EnvironmentMapped || (graded && studentReference == EnvironmentMapped))
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeMapTexture);
  if (substituteProgram != 0 && choice != StudentShader) {
    glUseProgram(substituteProgram);
    setChoiceUniforms(choice, substituteProgram);
    return;
  }
  programs[p].use();
  if (graded) setChoiceUniforms(studentReference, programs[p].programName());
  setChoiceUniforms(choice, programs[p].programName());
}

// Draws the frame with the student's program and with the solution, reads
// both back and shows, per colour channel, 255 where they differ and 0
// where they agree. Both passes share the lights, material and texture set
// by draw(). The pack and unpack state describe the view's rows afterwards.
void Scene::drawDifferenceImage() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  // A minimised or not yet laid out view, or one too large for memory:
  // nothing to compare or show.
  if (w <= 0 || h <= 0 || !differenceImage.resize(w, h)) return;

  // The student's pass over what the view has drawn (the markers among
  // it), read back; then the solution's on the cleared back buffer.
  glReadBuffer(GL_BACK);
  programs[Student].use();
  setUniform(Student, "brightness", brightness.getValue());
  drawShape();
  differenceImage.beginSecondPass();
  programs[Solution].use();
  drawShape();
  differenceImage.endSecondPass();

  if (glUseProgram) glUseProgram(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The picture replaces every pixel of the view, whatever lies at its
  // depth, and the clear colour every pixel around it.
  glDrawBuffer(GL_BACK);
  differenceImage.draw();
  if (programs[Student].programName() == 0 || programs[Solution].programName() == 0)
    drawDifferenceNotice(w, h);
}

void Scene::drawDifferenceNotice(int w, int h) {
  std::string reason = loadFailure.empty() ? "the shaders are not loaded" : loadFailure;
  const std::string lines[] = {"nothing compared:", reason,
                               "fix it, then file > reload textures and shaders"};
  const int lineHeight = 18, band = 3 * lineHeight + 10;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_CURRENT_BIT);
  // The font sets the unpack state for its first use; the frame leaves the
  // picture's.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  // Dark red behind white letters reads over any picture, and no difference
  // is ever that colour, so the band cannot pass for a result.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, h - band, w, band);
  glClearColor(0.5f, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    std::string text = lines[i];
    // The font has capitals only.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    glWindowPos2i(8, h - (i + 1) * lineHeight);
    drawLabel(text.c_str());
  }
  glPopClientAttrib();
  glPopAttrib();
}

void Scene::drawShape() {
  // The toolkit's solid shapes and the floor take the polygon mode and shade
  // model as they find them, and a marker or the reference sphere may have
  // changed those: every shape gets the View menu's draw mode set here, in
  // every frame and in both passes of the difference image.
  applyDrawMode();
  const int n = tessellation(drawState().quality);
  glPushMatrix();
  glRotatef(rotateX.getValue(), 1, 0, 0);
  glRotatef(rotateY.getValue(), 0, 1, 0);
  // The shape bobs by up to one unit as the clock runs.
  glTranslated(0, static_cast<float>(std::sin(static_cast<double>(time))), 0);

  switch (modelShape.getValue()) {
    case 0:  // Sphere, poles on y
      glRotatef(-90, 1, 0, 0);
      glutSolidSphere(1.0, n, n);
      glRotatef(90, 1, 0, 0);
      break;
    case 1:  // Cube, a corner towards the viewer
      glRotatef(-45, 0, 1, 0);
      glutSolidCube(2.0);
      glRotatef(45, 0, 1, 0);
      break;
    case 2:  // Cylinder: a frustum from radius 1 at y = 0 to 1.8 at y = -1.8
      glRotatef(90, 1, 0, 0);
      drawCylinder(1.8, 1.0, 1.8);
      glRotatef(-90, 1, 0, 0);
      break;
    case 3:
      glutSolidTorus(0.5, 1.0, n, n);
      break;
    case 4:
      glutSolidIcosahedron();
      break;
    case 5:
      glutSolidTeapot(1.0);
      break;
    case 6:  // nothing until a curve file has been read
      drawRevolution(1.0);
      break;
    default:  // outside the list: the floor alone
      break;
  }

  if (showReferenceSphere.getValue()) {
    // Inside the shape's frame: it turns and rides with the shape, and bobs
    // three times as fast about its own height.
    float bob = static_cast<float>(std::sin(static_cast<double>(3 * time)));
    glPushMatrix();
    glTranslated(-2, 0.9 - 0.1 * bob, 0);
    glRotatef(-90, 1, 0, 0);
    drawSphere(0.5);
    glRotatef(90, 1, 0, 0);
    glPopMatrix();
  }
  glPopMatrix();

  drawFloor();
}

// A 20 × 20 quad at y = -2 that the texture spans once. Its corners run
// clockwise seen from above; the programs light it with the normal as given,
// as the fixed pipeline does, so it is lit from above all the same.
void Scene::drawFloor() {
  // The reference sphere leaves the shade model smooth whatever the mode.
  applyDrawMode();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glNormal3f(0, 1, 0);
  glVertex3f(-10, -2, -10);
  glTexCoord2f(1, 1);
  glNormal3f(0, 1, 0);
  glVertex3f(10, -2, -10);
  glTexCoord2f(1, 0);
  glNormal3f(0, 1, 0);
  glVertex3f(10, -2, 10);
  glTexCoord2f(0, 0);
  glNormal3f(0, 1, 0);
  glVertex3f(-10, -2, 10);
  glEnd();
}

bool Scene::animatesFromClock() const {
  int choice = shaderChoice.getValue();
  return choice == PerlinCloud || choice == PerlinAnimated;
}
