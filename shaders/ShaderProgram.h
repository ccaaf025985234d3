#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "ShaderStage.h"

// A linked GLSL program built from up to three source files. Loading shows
// every failure to the user and then throws; a program that failed stays
// unloaded (name 0), so using it falls back to the fixed-function pipeline.
class ShaderProgram {
 public:
  // Each file name may be null; the texts must outlive the program. No
  // OpenGL call here: programs are built before any context exists.
  ShaderProgram(const char* vertexFile, const char* fragmentFile,
                const char* geometryFile = nullptr);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Compiles every stage and links, after deleting what an earlier load
  // made. Shows an alert and throws on failure, leaving the program at 0.
  void load();
  void use();
  GLuint programName() const { return program; }
  void unload();
  // Why the last load failed, naming the files ("shader.frag did not
  // compile", "shader.vert and shader.frag did not link"); empty when it
  // went through or never ran.
  const std::string& failure() const { return failureText; }

 private:
  std::vector<ShaderStage> stages;
  GLuint program;
  std::string failureText;
};
