#pragma once

#include <GL/glew.h>

// One source file of a shader program and the shader object compiled from it.
struct ShaderStage {
  GLuint shader;         // 0 while no shader object exists
  const char* fileName;  // not owned; the caller's text outlives the stage
  GLenum stageType;      // GL_VERTEX_SHADER, GL_FRAGMENT_SHADER or GL_GEOMETRY_SHADER
  // Why the last compileAndAttach failed ("did not compile"), null when it
  // did not; for the views that tell which file stops a comparison.
  const char* failure;

  ShaderStage(const char* fileName, GLenum stageType);

  // Creates the shader object, gives it the source (the file in the working
  // directory, else the vault's copy), attaches it to `program` and compiles
  // it. On failure shows an alert, releases what it made and throws.
  void compileAndAttach(GLuint program);
  // Detaches and deletes the shader object, if there is one.
  void release(GLuint program);
};
