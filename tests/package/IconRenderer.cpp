// Renders the program's icon: the teapot as the workbench draws it with
// "Solution Shader (textureless)", the scene's three default lights and its
// default material, on a transparent background. Each size is drawn at a
// multiple of its size into an offscreen buffer and averaged down, which
// smooths the silhouette. scripts/make-icons.sh runs it under Xvfb.
//
//   make_icons OUTPUT_FOLDER   writes OUTPUT_FOLDER/{48x48,256x256}/vexel.png
#include <GL/glew.h>
// glew.h must come before the other GL headers.
#include <FL/Fl.H>
#include <FL/glut.H>
#include <GL/glu.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DirectionalLight.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "PointLight.h"
#include "ShaderProgram.h"
#include "SpotLight.h"
#define cimg_display 0
#define cimg_use_png
#include <CImg.h>

namespace {

// The frame at `size` × `size` pixels, RGBA, bottom row first. The clear
// colour is transparent black and the program writes alpha 1, so the
// colours read back are already weighted by coverage.
std::vector<unsigned char> renderTeapot(ShaderProgram& program, int size) {
  GLuint framebuffer, colour, depth;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colour);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);

  glViewport(0, 0, size, size);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(30, 1, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 2.7, 6.3, 0, 0.05, 0, 0, 1, 0);

  // The scene's defaults (its constructor), lights under the view transform.
  const float ambient[4] = {0.01f, 0.01f, 0.01f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  PointLight point("Point Light", GL_LIGHT1, -5, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f,
                   0.1f, 0.4f, 0.7f, 0);
  DirectionalLight directional("Directional Light", GL_LIGHT0, 5, 5, 5, 0, 0.5f, 0.5f, 0, 0.5f,
                               0.5f, 0.1f, 0.1f, 0.1f);
  SpotLight spot("Spot Light", GL_LIGHT2, 0, 5, 5, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 0.2f, 0.1f, 0.1f,
                 0.4f, 0.7f, 0);
  point.draw();
  directional.draw();
  spot.draw();
  setDiffuseColor(1, 0.7f, 0.4f);
  setAmbientColor(1, 0.7f, 0.4f);
  setSpecularColor(1, 1, 1);
  setEmissiveColor(0.01f, 0.01f, 0.01f);
  setShininess(static_cast<float>(std::exp(3.5)));

  program.use();
  glPushMatrix();
  glRotatef(-25, 0, 1, 0);
  // The teapot's patches are wound clockwise; without this the programs,
  // which turn the normal of a back face round, would light it from inside.
  glFrontFace(GL_CW);
  glutSolidTeapot(1.0);
  glFrontFace(GL_CCW);
  glPopMatrix();
  glUseProgram(0);

  std::vector<unsigned char> rgba(size_t(size) * size * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &depth);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &framebuffer);
  return rgba;
}

// Averages `factor` × `factor` blocks of the premultiplied frame and writes
// straight (not premultiplied) RGBA, top row first, as PNG.
bool writeIcon(const std::vector<unsigned char>& rgba, int size, int factor,
               const std::string& path) {
  const int big = size * factor;
  cimg_library::CImg<unsigned char> icon(size, size, 1, 4, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i)
          for (int c = 0; c < 4; ++c)
            sum[c] += rgba[(size_t(y * factor + j) * big + x * factor + i) * 4 + c];
      const double alpha = sum[3] / (factor * factor);
      for (int c = 0; c < 3; ++c) {
        double straight = alpha > 0 ? sum[c] / (factor * factor) * 255 / alpha : 0;
        icon(x, size - 1 - y, 0, c) =
            static_cast<unsigned char>(std::lround(std::fmin(straight, 255.0)));
      }
      icon(x, size - 1 - y, 0, 3) = static_cast<unsigned char>(std::lround(alpha));
    }
  try {
    icon.save_png(path.c_str());
  } catch (const cimg_library::CImgException& e) {
    fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), e.what());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
    return 1;
  }
  Fl::gl_visual(FL_RGB);
  GlTestWindow window;
  if (glewInit() != GLEW_OK || !GLEW_VERSION_2_0) {
    fprintf(stderr, "make_icons: no OpenGL 2.0 context\n");
    return 1;
  }
  ShaderProgram program("sample_shader.vert", "sample_shader.frag");
  program.load();
  const std::string out = argv[1];
  const struct { int size, factor; } sizes[] = {{256, 4}, {48, 16}};
  for (const auto& s : sizes) {
    const std::string folder = out + "/" + std::to_string(s.size) + "x" + std::to_string(s.size);
    mkdir(folder.c_str(), 0755);
    std::vector<unsigned char> rgba = renderTeapot(program, s.size * s.factor);
    if (!writeIcon(rgba, s.size, s.factor, folder + "/vexel.png")) return 1;
    printf("%s/vexel.png\n", folder.c_str());
  }
  return 0;
}
