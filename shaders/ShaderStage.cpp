#include "ShaderStage.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "Dialogs.h"
#include "vault.h"

namespace {
// The source text of `fileName`, or null when there is none. A file in the
// working directory always wins; only a file that does not exist at all
// sends us to the vault. A file that exists but cannot be read is the
// reader's failure (it alerts and throws), never a reason to use the vault.
std::unique_ptr<char[]> obtainSource(const char* fileName) {
  struct stat status;
  if (stat(fileName, &status) == 0) return std::unique_ptr<char[]>(readSourceFile(fileName));
  int entry = findEntry(fileName);
  if (entry < 0) return nullptr;
  return std::unique_ptr<char[]>(decryptEntry(SHADER_DATA[entry], SHADER_KEY));
}
}  // namespace

ShaderStage::ShaderStage(const char* fileName, GLenum stageType)
    : shader(0), fileName(fileName), stageType(stageType), failure(nullptr) {}

void ShaderStage::compileAndAttach(GLuint program) {
  failure = "could not be built";
  shader = glCreateShader(stageType);
  if (shader == 0) {
    showAlert("Failed to create a shader for %s", fileName);
    throw false;
  }
  try {
    failure = "could not be read";
    std::unique_ptr<char[]> source = obtainSource(fileName);
    if (!source) {
      showAlert("Could not read source code for shader %s", fileName);
      throw false;
    }
    recordSource(fileName, source.get());
    const char* text = source.get();
    glShaderSource(shader, 1, &text, nullptr);
    source.reset();
    failure = "did not compile";

    // Attached before compiling: a stage that fails is detached again by the
    // clean-up below, so the program never holds a broken shader.
    glAttachShader(program, shader);
    glCompileShader(shader);

    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
      GLint length = 0;
      glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
      GLsizei written = 0;
      std::string log(length > 0 ? length : 0, '\0');
      if (length > 0) glGetShaderInfoLog(shader, length, &written, &log[0]);
      if (written > 0)
        showAlert("Failed to compile shader %s:\n%s", fileName, log.c_str());
      else
        showAlert("Failed to compile shader %s.", fileName);
      throw false;
    }
  } catch (...) {
    release(program);
    throw;
  }
  failure = nullptr;
}

void ShaderStage::release(GLuint program) {
  if (shader == 0) return;
  glDetachShader(program, shader);
  glDeleteShader(shader);
  shader = 0;
}
