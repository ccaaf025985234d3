/*
 * Builds an OpenGL program from up to three shader files: load() creates the program, compiles and
 * attaches each stage in order, links, and on any failure unloads and rethrows. failureText names
 * what stopped the build; it is set before each phase and cleared only on success, so a throw
 * always leaves the text for the step that failed.
 */
#include "ShaderProgram.h"

#include <string>

#include "Dialogs.h"

ShaderProgram::ShaderProgram(const char* vertexFile, const char* fragmentFile,
                             const char* geometryFile)
    : program(0) {
  // Stages are kept in vertex, fragment, geometry order, and a null file name skips its stage.
  if (vertexFile) stages.emplace_back(vertexFile, GL_VERTEX_SHADER);
  if (fragmentFile) stages.emplace_back(fragmentFile, GL_FRAGMENT_SHADER);
  if (geometryFile) stages.emplace_back(geometryFile, GL_GEOMETRY_SHADER);
}

ShaderProgram::~ShaderProgram() { unload(); }

void ShaderProgram::load() {
  // A reload starts from nothing, so a failed reload leaves no stale program
  // behind that could still be drawn with.
  if (program != 0) unload();
  std::string files;
  for (const ShaderStage& stage : stages)
    files += (files.empty() ? "" : " and ") + std::string(stage.fileName);
  failureText = files + " could not be built";
  try {
    program = glCreateProgram();
    // A thrown bool is only a signal; the catch below unloads and rethrows whatever was thrown.
    if (program == 0) throw false;
    // The first failing stage ends the load; later stages are not tried.
    for (ShaderStage& stage : stages) {
      try {
        stage.compileAndAttach(program);
      } catch (...) {
        // The stage's own failure text replaces the general one before the exception moves on.
        failureText = std::string(stage.fileName) + " " + stage.failure;
        throw;
      }
    }
    failureText = files + " did not link";
    glLinkProgram(program);

    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      GLsizei written = 0;
      // The reported length includes the terminator; a log with no characters written falls back
      // to the alert with no explanation.
      std::string log(length > 0 ? length : 0, '\0');
      if (length > 0) glGetProgramInfoLog(program, length, &written, &log[0]);
      if (written > 0)
        showAlert("Failed to link the shader:\n%s", log.c_str());
      else
        showAlert("Failed to link the shader - no explanation.");
      throw false;
    }
  } catch (...) {
    // Every failure path deletes the partly built program, so program is 0 after any throw.
    unload();
    throw;
  }
  failureText.clear();
}

void ShaderProgram::use() { glUseProgram(program); }

void ShaderProgram::unload() {
  // With no program, unloading does nothing, so the destructor after a failed load and repeated
  // unloads are harmless.
  if (program == 0) return;
  for (ShaderStage& stage : stages) stage.release(program);
  glDeleteProgram(program);
  program = 0;
}
