/*
 * Tests the ray-file writer without an OpenGL context. openRayFile prints a warning to standard
 * error, writes a fixed header and stores the stream in drawState().rayFile. writeRayCamera and
 * writePolymesh then append text records, and closeRayFile flushes the file, reports any write
 * error and clears the pointer. Because the open file lives in the shared draw state, each test
 * saves that state first, and TearDown closes the file before restoring it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "DrawState.h"
#include "RayFile.h"
#include "TempFolder.h"

namespace {

// Printed on every open, whether the file opens or not, as the success and failure tests both
// expect.
const char kWarning[] = "Warning: Ray file may render differently.\n";
// The whole content of a file that is closed right after opening: the title line and one blank
// line.
const char kHeader[] = "QVT-raytracer 1.0\n\n";

class RayFileTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = drawState(); }
  // Closing comes first, so a test that stops midway with a file open leaves nothing open for the
  // next test; the restore then puts back the pointer saved in SetUp.
  void TearDown() override {
    closeRayFile();
    drawState() = saved;
  }

  DrawState saved;
  TempFolder folder;
};

// Lowers this process's file size limit for the lifetime of the object.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered and the hard limit is left as found, so the destructor can
  // raise the soft limit back again.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
    // The default action of SIGXFSZ ends the process; with it ignored, a write past the limit
    // returns an error instead.
    savedHandler = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
  }

 private:
  // Both the soft and the hard limit as they were before construction.
  rlimit saved;
  void (*savedHandler)(int);
};

// Opens `path` and reports what went to standard error.
std::string openCapturingStderr(const char* path, bool& opened) {
  // Each capture has to be paired with the GetCapturedStderr below it, which ends the capture and
  // returns the text.
  testing::internal::CaptureStderr();
  opened = openRayFile(path);
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST_F(RayFileTest, OpenWritesTheHeaderAndCloseLeavesNoFileOpen) {
  std::string path = folder.file("scene.ray");
  bool opened = false;
  // The warning appears even though this open succeeds.
  EXPECT_EQ(openCapturingStderr(path.c_str(), opened), kWarning);
  ASSERT_TRUE(opened);
  ASSERT_NE(drawState().rayFile, nullptr);
  float eye[3] = {0, 10, 17.3205080757f}, target[3] = {0, 0, 0};
  // With a distance of 20 from the origin (sqrt(100 + 300)), the eye prints as 17.320509, and
  // 550/600 prints as 0.916667.
  writeRayCamera(drawState().rayFile, eye, target, 550.0 / 600.0, 40);
  EXPECT_TRUE(closeRayFile());
  EXPECT_EQ(drawState().rayFile, nullptr);
  EXPECT_EQ(folder.read("scene.ray"),
            "QVT-raytracer 1.0\n"
            "\n"
            "camera {\n"
            "\tposition = (0.000000, 10.000000, 17.320509);\n"
            "\tlook_at = (0.000000, 0.000000, 0.000000);\n"
            "\taspectratio = 0.916667\n"
            "\tfov = 40.000000; }\n"
            "\n");
  EXPECT_TRUE(closeRayFile()) << "closing with nothing open is not a failure";
}

TEST_F(RayFileTest, ASecondExportTruncatesTheFirst) {
  std::string path = folder.file("scene.ray");
  bool opened = false;
  openCapturingStderr(path.c_str(), opened);
  // A body much longer than the header, so a reopen that only overwrote the start would leave x's
  // behind.
  fputs(std::string(5000, 'x').c_str(), drawState().rayFile);
  ASSERT_TRUE(closeRayFile());
  openCapturingStderr(path.c_str(), opened);
  ASSERT_TRUE(closeRayFile());
  EXPECT_EQ(folder.read("scene.ray"), kHeader);
}

// The second open closes the first file, so that file keeps its header and "first", and the second
// file holds only its own header.
TEST_F(RayFileTest, OpeningWhileOpenFinishesTheEarlierFile) {
  bool opened = false;
  openCapturingStderr(folder.file("first.ray").c_str(), opened);
  fputs("first", drawState().rayFile);
  openCapturingStderr(folder.file("second.ray").c_str(), opened);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(closeRayFile());
  EXPECT_EQ(folder.read("first.ray"), std::string(kHeader) + "first");
  EXPECT_EQ(folder.read("second.ray"), kHeader);
}

TEST_F(RayFileTest, NoPathOrAnUnwritablePathFailsWithTheWarningAndWritesNothing) {
  std::string inMissingFolder = folder.file("missing/scene.ray");
  for (const char* path : {static_cast<const char*>(nullptr), inMissingFolder.c_str()}) {
    // Starts as true, so the check below shows that the failed open set it to false.
    bool opened = true;
    EXPECT_EQ(openCapturingStderr(path, opened), kWarning);
    EXPECT_FALSE(opened);
    EXPECT_EQ(drawState().rayFile, nullptr);
  }
  // Opening does not create missing folders.
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

TEST_F(RayFileTest, AWriteThatFailsIsReportedByClose) {
  // The disk fills up after 100 bytes: a file size limit makes every write
  // beyond it fail with EFBIG (once SIGXFSZ no longer ends the process).
  FileSizeLimit full(100);
  // The header is 19 bytes (17 characters and two newlines), so it fits under the limit; the 500
  // x's do not.
  bool opened = false;
  openCapturingStderr(folder.file("full.ray").c_str(), opened);
  ASSERT_TRUE(opened);
  fputs(std::string(500, 'x').c_str(), drawState().rayFile);  // still in the buffer
  EXPECT_FALSE(closeRayFile());
  EXPECT_EQ(drawState().rayFile, nullptr);

  // A failure already flagged on the stream before the close counts too.
  openCapturingStderr(folder.file("full.ray").c_str(), opened);
  // Unbuffered, so fputs writes at once and the error flag is set before the close. The second
  // open truncated the file back to its header, so the limit is hit again.
  setvbuf(drawState().rayFile, nullptr, _IONBF, 0);
  fputs(std::string(500, 'x').c_str(), drawState().rayFile);
  EXPECT_TRUE(ferror(drawState().rayFile));
  EXPECT_FALSE(closeRayFile());
}

TEST_F(RayFileTest, PolymeshListsCloseWithoutTheirLastCommaAndTexturesWithoutABlank) {
  drawState().rayFile = nullptr;  // the record carries its material into its own stream
  setDrawMode(Wireframe);         // no OpenGL call from the setters
  setDiffuseColor(0.25f, 0.5f, 0.75f);
  setAmbientColor(0.125f, 0, 1);
  setSpecularColor(1, 1, 0.5f);
  setShininess(32);
  // 1e-7 prints with six decimals as 0.000000, which the expected points line shows.
  const float positions[] = {1, 2, 3, -0.5f, 0, 1e-7f};
  const float normals[] = {0, 1, 0, 0.6f, 0, -0.8f};
  // Two index triples, (0, 1, 0) and (1, 0, 1); with a count of 2 each array is read for two
  // elements.
  const unsigned int faces[] = {0, 1, 0, 1, 0, 1};
  const float uv[] = {0, 1, 0.5f, 0.25f};
  FILE* stream = fopen(folder.file("mesh.ray").c_str(), "w");
  // 0 means success. Point and normal items end with " )", but uv items end with ")" and no blank;
  // each list drops the comma after its last item.
  ASSERT_EQ(writePolymesh(stream, 2, 2, positions, normals, faces, uv), 0);
  fclose(stream);
  EXPECT_EQ(folder.read("mesh.ray"),
            "polymesh {\n"
            "name=\"revolution\";\n"
            "material={\n"
            "\tdiffuse = (0.250000, 0.500000, 0.750000);\n"
            "\tambient = (0.125000, 0.000000, 1.000000);\n"
            "\tspecular = (1.000000, 1.000000, 0.500000);\n"
            "\tshininess = 32.000000; }\n"
            "points=( ( 1.000000,2.000000,3.000000 ),( -0.500000,0.000000,0.000000 ));\n"
            "faces=( ( 0,1,0 ),( 1,0,1 ));\n"
            "normals=( ( 0.000000,1.000000,0.000000 ),( 0.600000,0.000000,-0.800000 ));\n"
            "texture_uv=( ( 0.000000,1.000000),( 0.500000,0.250000));\n"
            "}\n"
            "\n");

  // One item per list still loses its comma.
  stream = fopen(folder.file("one.ray").c_str(), "w");
  // With counts of 1, only the first triple or pair of each array is read.
  ASSERT_EQ(writePolymesh(stream, 1, 1, positions, normals, faces, uv), 0);
  fclose(stream);
  std::string one = folder.read("one.ray");
  EXPECT_NE(one.find("\npoints=( ( 1.000000,2.000000,3.000000 ));\nfaces=( ( 0,1,0 ));\n"),
            std::string::npos)
      << one;
  EXPECT_NE(one.find("\ntexture_uv=( ( 0.000000,1.000000));\n}\n\n"), std::string::npos) << one;
}

// Each case has exactly one bad argument: -1 for a null stream, -2 for a count of zero or below in
// either count, and -3 for any null array. No case writes to the stream.
TEST_F(RayFileTest, PolymeshRejectsBadArgumentsWithoutWritingAnything) {
  const float v[] = {0, 0, 0};
  const unsigned int f[] = {0, 0, 0};
  const float uv[] = {0, 0};
  FILE* stream = fopen(folder.file("mesh.ray").c_str(), "w");
  struct Case {
    FILE* stream;
    int vertices, faces;
    const float *positions, *normals;
    const unsigned int* indices;
    const float* texCoords;
    int result;
  } cases[] = {
      {nullptr, 1, 1, v, v, f, uv, -1},      {stream, 0, 1, v, v, f, uv, -2},
      {stream, 1, 0, v, v, f, uv, -2},       {stream, -3, 1, v, v, f, uv, -2},
      {stream, 1, 1, nullptr, v, f, uv, -3}, {stream, 1, 1, v, nullptr, f, uv, -3},
      {stream, 1, 1, v, v, nullptr, uv, -3}, {stream, 1, 1, v, v, f, nullptr, -3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(writePolymesh(c.stream, c.vertices, c.faces, c.positions, c.normals, c.indices,
                            c.texCoords),
              c.result);
  fclose(stream);
  // All eight rejections left the file empty.
  EXPECT_EQ(folder.read("mesh.ray"), "");
}

TEST_F(RayFileTest, ABlockWithNoFileOpenEndsTheProgram) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary rather
  // than in a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  drawState().rayFile = nullptr;
  // Writing a material block with no file open ends the process with exit code 255, and the
  // message is matched against what it wrote to standard error.
  EXPECT_EXIT(writeRayMaterial(), testing::ExitedWithCode(255),
              "No .ray file opened for writing, bailing out.");
}
