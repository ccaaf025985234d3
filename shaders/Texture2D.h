#pragma once

#include <GL/glew.h>

#include <vector>

// A mipmapped 2D texture read from a PNG or JPEG file, with the texture
// environment mode it installs when loaded.
class Texture2D {
 public:
  // `fileName` must outlive the texture; `envMode` is GL_BLEND, GL_MODULATE,
  // GL_REPLACE or GL_DECAL. No OpenGL call here.
  Texture2D(const char* fileName, GLenum envMode);
  ~Texture2D();
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  // (Re)creates the texture from the file. Shows an alert and throws when
  // the image cannot be read; the texture is then empty.
  void load();
  // Enables 2D texturing and binds this texture (texture 0 when empty).
  void use();
  void unload();
  GLuint getTextureName() const { return textureName; }

  // Decodes a PNG or JPEG file into tightly packed RGB bytes, bottom row
  // first, as glTexImage2D takes them. Grey images repeat the grey value
  // into red, green and blue; alpha is dropped. Empty when the file cannot
  // be read or is neither a PNG nor a JPEG.
  static std::vector<unsigned char> loadImageRGB(const char* fileName, int& width, int& height);

 private:
  GLuint textureName;
  GLenum envMode;
  const char* fileName;
};

// Builds a cube map with the image `fileName` on all six faces into
// `cubeMapTexture`, deleting the texture an earlier build left there. Leaves
// GL_TEXTURE_CUBE_MAP enabled and the 2D and cube-map bindings at 0. Shows
// an alert and throws when the image cannot be read.
void buildCubeMap(GLuint& cubeMapTexture, const char* fileName = "checkers.png");
