#include "RayFile.h"

#include <GL/gl.h>

#include <cstdlib>

#include "DrawState.h"

namespace {

// Every caller in the program tests the drawing state's file before it
// writes a block, so reaching this without one is a programming error.
FILE* openFileOrBail() {
  FILE* file = drawState().rayFile;
  if (!file) {
    fprintf(stderr, "No .ray file opened for writing, bailing out.\n");
    exit(-1);
  }
  return file;
}

void writeMaterial(FILE* file) {
  const DrawState& s = drawState();
  fprintf(file,
          "material={\n\tdiffuse = (%f, %f, %f);\n\tambient = (%f, %f, %f);\n\tspecular = (%f, "
          "%f, %f);\n\tshininess = %f; }\n",
          s.diffuse[0], s.diffuse[1], s.diffuse[2], s.ambient[0], s.ambient[1], s.ambient[2],
          s.specular[0], s.specular[1], s.specular[2], s.shininess);
}

// The lists of a polymesh separate their elements with commas and close with
// ");\n" right after the last one. The comma goes before every element but
// the first, rather than after each and then stepping back over the last:
// the bytes are the same, and the stream never has to seek.
void writeVec3List(FILE* file, const char* opening, const float* v, int count) {
  fputs(opening, file);
  for (int i = 0; i < count; ++i, v += 3)
    fprintf(file, i ? ",( %f,%f,%f )" : "( %f,%f,%f )", v[0], v[1], v[2]);
  fputs(");\n", file);
}

void writeFaceList(FILE* file, const unsigned int* f, int count) {
  fputs("faces=( ", file);
  for (int i = 0; i < count; ++i, f += 3)
    fprintf(file, i ? ",( %d,%d,%d )" : "( %d,%d,%d )", static_cast<int>(f[0]),
            static_cast<int>(f[1]), static_cast<int>(f[2]));
  fputs(");\n", file);
}

// The ray tracer reads texture coordinates without the blank before ")".
void writeTexCoordList(FILE* file, const float* t, int count) {
  fputs("texture_uv=( ", file);
  for (int i = 0; i < count; ++i, t += 2) fprintf(file, i ? ",( %f,%f)" : "( %f,%f)", t[0], t[1]);
  fputs(");\n", file);
}

}  // namespace

bool openRayFile(const char* path) {
  fprintf(stderr, "Warning: Ray file may render differently.\n");
  if (!path) return false;
  if (drawState().rayFile) closeRayFile();
  FILE* file = fopen(path, "w");
  if (!file) return false;
  drawState().rayFile = file;
  fprintf(file, "QVT-raytracer 1.0\n\n");
  return true;
}

bool closeRayFile() {
  FILE* file = drawState().rayFile;
  if (!file) return true;
  drawState().rayFile = nullptr;
  // A full disk usually shows only when the buffer is flushed, that is in
  // fclose; an earlier failed write leaves the error flag on the stream.
  bool written = !ferror(file);
  bool closed = fclose(file) == 0;
  return written && closed;
}

void writeRayCamera(FILE* file, const float eye[3], const float target[3], double aspect,
                    float fov) {
  fprintf(file,
          "camera {\n\tposition = (%f, %f, %f);\n\tlook_at = (%f, %f, %f);\n\taspectratio = "
          "%f\n\tfov = %f; }\n\n",
          eye[0], eye[1], eye[2], target[0], target[1], target[2], aspect, fov);
}

void writeRayTransform() {
  FILE* file = openFileOrBail();
  double m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  // OpenGL keeps the matrix column by column; the file wants rows, so the
  // translation ends the first three lines.
  fprintf(file,
          "transform(\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n\t(%f, %f, %f, %f),\n\t(%f, %f, "
          "%f, %f),\n",
          m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7],
          m[11], m[15]);
}

void writeRayMaterial() { writeMaterial(openFileOrBail()); }

int writePolymesh(FILE* stream, int vertexCount, int faceCount, const float* positions,
                  const float* normals, const unsigned int* indices, const float* texCoords) {
  if (!stream) return -1;
  if (vertexCount <= 0 || faceCount <= 0) return -2;
  if (!positions || !normals || !indices || !texCoords) return -3;
  fputs("polymesh {\nname=\"revolution\";\n", stream);
  // The material goes into the record's own stream, so the record stays
  // whole whichever stream it is written to.
  writeMaterial(stream);
  writeVec3List(stream, "points=( ", positions, vertexCount);
  writeFaceList(stream, indices, faceCount);
  writeVec3List(stream, "normals=( ", normals, vertexCount);
  writeTexCoordList(stream, texCoords, vertexCount);
  fputs("}\n\n", stream);
  return 0;
}
