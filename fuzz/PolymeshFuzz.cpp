// The polymesh writer on random meshes: positions, normals and texture
// coordinates of any float value (infinities and NaNs too), faces of valid
// vertex indices, and a random material. The record goes to a stream in
// memory and is read back: the opening, the material, and every list with
// exactly its number of elements, each value as written, the last one
// without a trailing comma.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DrawState.h"
#include "RayFile.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& record) {
  fprintf(stderr, "polymesh: %s\n%.2000s\n", what, record.c_str());
  abort();
}

// Hands out the input's bytes as the values of a mesh; zeros once used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}
  uint32_t next32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | (at < size ? data[at++] : 0);
    return value;
  }
  float nextFloat() {
    uint32_t bits = next32();
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// Reads the record back, failing on the first text that is not as written.
class Reader {
 public:
  explicit Reader(const std::string& text) : text(text) {}

  void expect(const std::string& literal) {
    if (text.compare(at, literal.size(), literal) != 0)
      fail(("expected \"" + literal + "\" at " + std::to_string(at)).c_str(), text);
    at += literal.size();
  }

  // A number written with "%f" comes back as the float's value rounded to
  // six decimals (any NaN as a NaN).
  void expectFloat(float value) {
    const char* start = text.c_str() + at;
    char* end = nullptr;
    double read = strtod(start, &end);
    if (end == start) fail("no number", text);
    at += end - start;
    bool same = std::isnan(value)
                    ? std::isnan(read)
                    : read == value || std::fabs(read - value) <= 5e-7 + std::fabs(value) * 1e-15;
    if (!same) fail("a number was written wrongly", text);
  }

  void expectInt(unsigned int value) {
    const char* start = text.c_str() + at;
    char* end = nullptr;
    long read = strtol(start, &end, 10);
    if (end == start || read != static_cast<int>(value)) fail("an index was written wrongly", text);
    at += end - start;
  }

  void expectEnd() {
    if (at != text.size()) fail("more text after the record", text);
  }

 private:
  const std::string& text;
  size_t at = 0;
};

void readVec3List(Reader& reader, const char* opening, const std::vector<float>& v) {
  reader.expect(opening);
  for (size_t i = 0; i < v.size(); i += 3) {
    reader.expect(i ? ",( " : "( ");
    reader.expectFloat(v[i]);
    reader.expect(",");
    reader.expectFloat(v[i + 1]);
    reader.expect(",");
    reader.expectFloat(v[i + 2]);
    reader.expect(" )");
  }
  reader.expect(");\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  const int vertexCount = 1 + bytes.next32() % 64;
  const int faceCount = 1 + bytes.next32() % 64;
  DrawState& state = drawState();
  for (int i = 0; i < 3; ++i) {
    state.diffuse[i] = bytes.nextFloat();
    state.ambient[i] = bytes.nextFloat();
    state.specular[i] = bytes.nextFloat();
  }
  state.shininess = bytes.nextFloat();
  std::vector<float> positions(vertexCount * 3), normals(vertexCount * 3), uv(vertexCount * 2);
  std::vector<unsigned int> faces(faceCount * 3);
  for (float& v : positions) v = bytes.nextFloat();
  for (float& v : normals) v = bytes.nextFloat();
  for (float& v : uv) v = bytes.nextFloat();
  for (unsigned int& f : faces) f = bytes.next32() % vertexCount;

  char* buffer = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&buffer, &length);
  if (!stream) abort();
  int result = writePolymesh(stream, vertexCount, faceCount, positions.data(), normals.data(),
                             faces.data(), uv.data());
  fclose(stream);
  const std::string record(buffer, length);
  free(buffer);
  if (result != 0) fail("a whole mesh was refused", record);

  Reader reader(record);
  reader.expect("polymesh {\nname=\"revolution\";\nmaterial={\n\tdiffuse = (");
  const char* const colourEnds[] = {");\n\tambient = (", ");\n\tspecular = (",
                                    ");\n\tshininess = "};
  const float* colours[] = {state.diffuse, state.ambient, state.specular};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 3; ++i) {
      reader.expectFloat(colours[c][i]);
      reader.expect(i < 2 ? ", " : colourEnds[c]);
    }
  }
  reader.expectFloat(state.shininess);
  reader.expect("; }\n");
  readVec3List(reader, "points=( ", positions);
  reader.expect("faces=( ");
  for (int i = 0; i < faceCount; ++i) {
    reader.expect(i ? ",( " : "( ");
    for (int k = 0; k < 3; ++k) {
      reader.expectInt(faces[i * 3 + k]);
      reader.expect(k < 2 ? "," : " )");
    }
  }
  reader.expect(");\n");
  readVec3List(reader, "normals=( ", normals);
  reader.expect("texture_uv=( ");
  for (int i = 0; i < vertexCount; ++i) {
    reader.expect(i ? ",( " : "( ");
    reader.expectFloat(uv[i * 2]);
    reader.expect(",");
    reader.expectFloat(uv[i * 2 + 1]);
    reader.expect(")");
  }
  reader.expect(");\n}\n\n");
  reader.expectEnd();
  return 0;
}
