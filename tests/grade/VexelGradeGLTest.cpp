// The grader as a teacher runs it: the real program in its own process,
// with real submission folders, headless contexts in its workers, and the
// pictures and result files it leaves behind read back from disk.
#include <GL/glew.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../draw/TempFolder.h"
#include "Camera.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "Scene.h"
#include "ScriptedDialogs.h"
#include "vault.h"

#define cimg_display 0
#define cimg_use_png
#include <CImg.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of a shader the program carries, exactly as the grader's
// reference gets it.
std::string vaultText(const char* name) {
  int entry = findEntry(name);
  EXPECT_GE(entry, 0) << name;
  if (entry < 0) return "";
  char* text = decryptEntry(SHADER_DATA[entry], SHADER_KEY);
  std::string copy = text;
  delete[] text;
  return copy;
}

void makeSubmission(const fs::path& folder, const std::string& vert, const std::string& frag) {
  fs::create_directories(folder);
  if (!vert.empty()) std::ofstream(folder / "shader.vert", std::ios::binary) << vert;
  if (!frag.empty()) std::ofstream(folder / "shader.frag", std::ios::binary) << frag;
}

void solutionSubmission(const fs::path& folder, const char* program = "sample_shader") {
  std::string stem = program;
  makeSubmission(folder, vaultText((stem + ".vert").c_str()), vaultText((stem + ".frag").c_str()));
}

// A fragment shader far too slow to finish: 60,000 rounds of forty nested
// sines per pixel. llvmpipe cuts long loops at about 65,000 rounds, so the
// work has to be in the loop's body.
std::string slowFragment() {
  std::string body = "x + 1.0";
  for (int k = 0; k < 40; ++k) body = "sin(" + body + ")";
  return "void main() {\n"
         "  float x = gl_FragCoord.x;\n"
         "  for (int i = 0; i < 60000; ++i) x = " +
         body +
         ";\n"
         "  gl_FragColor = vec4(x, 0.0, 0.0, 1.0);\n"
         "}\n";
}

const char* const kStartCases = VEXEL_RUN_DIR "/cases/start.toml";

pid_t startGrade(const std::vector<std::string>& args, const std::string& output) {
  // Working folders go beside the output, so a run killed on purpose
  // leaves nothing behind in /tmp.
  std::string temp = fs::path(output).parent_path().string();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", temp.c_str(), 1);
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    std::vector<char*> argv = {const_cast<char*>(VEXEL_GRADE_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VEXEL_GRADE_PROGRAM, argv.data());
    _exit(127);
  }
  return pid;
}

int waitGrade(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct GradeRun {
  int status;
  std::string table;
  double seconds;
};

GradeRun grade(const TempFolder& temp, std::vector<std::string> args) {
  auto begin = std::chrono::steady_clock::now();
  std::string output = temp.file("table.txt");
  args.insert(args.begin(), {"--run", VEXEL_RUN_DIR});
  // A sanitized build on a loaded machine can take longer than the default
  // deadline over a good submission; only the deadline test sets its own.
  if (std::find(args.begin(), args.end(), "--timeout") == args.end())
    args.insert(args.begin(), {"--timeout", "300"});
  // The window's start scene, unless a test brings cases of its own.
  if (std::find(args.begin(), args.end(), "--cases") == args.end())
    args.insert(args.begin(), {"--cases", kStartCases});
  int status = waitGrade(startGrade(args, output));
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  return {status, readFile(output), took.count()};
}

// A top-level field of a result.json as text (a string without its
// quotes, anything else as JSON writes it).
std::string field(const std::string& json, const std::string& key) {
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object() || !j.contains(key)) return "<no " + key + ">";
  return j[key].is_string() ? j[key].get<std::string>() : j[key].dump();
}

std::vector<double> caseShares(const std::string& json) {
  std::vector<double> shares;
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_object() && j["cases"].is_array())
    for (const nlohmann::json& c : j["cases"]) shares.push_back(c.value("share_case", -1.0));
  return shares;
}

long long modified(const std::string& file) {
  struct stat s;
  if (stat(file.c_str(), &s) != 0) return -1;
  return s.st_mtim.tv_sec * 1000000000LL + s.st_mtim.tv_nsec;
}

cimg_library::CImg<unsigned char> picture(const std::string& file) {
  cimg_library::CImg<unsigned char> image;
  image.load_png(file.c_str());
  return image;
}

TEST(VexelGradeGLTest, ShippedPairFailsAndSolutionSourcesPassWithShareZero) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  makeSubmission(batch / "shipped", readFile(VEXEL_RUN_DIR "/shader.vert"),
                 readFile(VEXEL_RUN_DIR "/shader.frag"));
  solutionSubmission(batch / "solution");
  std::string out = temp.file("report");
  GradeRun run = grade(
      temp, {"--views", "1", "--size", "160x120", "--jobs", "2", "--out", out, batch.string()});
  ASSERT_EQ(run.status, 0) << run.table;

  std::string shipped = readFile(out + "/shipped/result.json");
  EXPECT_EQ(field(shipped, "status"), "failed");
  EXPECT_EQ(field(shipped, "cases_total"), "7");
  EXPECT_GT(std::stod(field(shipped, "worst_share")), 0.005);

  std::string solution = readFile(out + "/solution/result.json");
  EXPECT_EQ(field(solution, "status"), "passed");
  EXPECT_EQ(field(solution, "message"), "");
  EXPECT_EQ(field(solution, "cases_passed"), "7");
  EXPECT_EQ(std::stod(field(solution, "worst_share")), 0.0);
  EXPECT_EQ(caseShares(solution), std::vector<double>(7, 0.0));
  EXPECT_NE(run.table.find("solution    passed         7/7"), std::string::npos) << run.table;

  // The pictures decode at the asked size; identical programs give
  // identical pictures and a black difference, the shipped pair does not.
  for (const char* shape : {"sphere", "teapot", "revolution"}) {
    std::string base = out + "/solution/" + shape + "-1-";
    auto student = picture(base + "student.png"), reference = picture(base + "reference.png");
    auto difference = picture(base + "difference.png");
    EXPECT_EQ(student.width(), 160);
    EXPECT_EQ(student.height(), 120);
    EXPECT_EQ(student.spectrum(), 3);
    EXPECT_TRUE(student == reference) << shape;
    EXPECT_EQ(difference.max(), 0) << shape;
    EXPECT_GT(reference.max(), 0) << shape << " drew nothing";
  }
  EXPECT_EQ(picture(out + "/shipped/sphere-1-difference.png").max(), 255);

  // The reference pictures of a run are one picture per case: both
  // submissions show the same one, and the folder the workers shared is
  // gone, leaving the report as the run found it plus the results.
  for (const char* shape : {"sphere", "cube", "teapot"}) {
    const std::string name = std::string(shape) + "-1-reference.png";
    EXPECT_TRUE(picture(out + "/shipped/" + name) == picture(out + "/solution/" + name)) << shape;
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"grades.csv", "index.html", "shipped", "solution"}));
}

// The reference frames drawn once per run give every submission the very
// grade and pictures it gets when its worker draws them itself; a run with
// other settings into the same report folder draws its own.
TEST(VexelGradeGLTest, SharedReferenceFramesGradeAsFramesDrawnPerSubmission) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  makeSubmission(batch / "shipped", readFile(VEXEL_RUN_DIR "/shader.vert"),
                 readFile(VEXEL_RUN_DIR "/shader.frag"));
  solutionSubmission(batch / "solution");
  solutionSubmission(batch / "ward", "sample_ward");
  const std::vector<std::string> cases = {"--views", "2", "--size", "96x80", "--jobs", "2"};
  auto run = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = cases;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--out", out, batch.string()});
    GradeRun graded = grade(temp, args);
    EXPECT_EQ(graded.status, 0) << graded.table;
  };
  const std::string shared = temp.file("shared"), own = temp.file("own");
  run(shared, {});
  run(own, {"--redraw-reference"});

  // Everything but when and how long.
  auto figures = [](const std::string& json) {
    return std::regex_replace(json, std::regex("\"(date|seconds)\": [^,\n]*"), "");
  };
  for (const char* name : {"shipped", "solution", "ward"}) {
    EXPECT_EQ(figures(readFile(shared + "/" + name + "/result.json")),
              figures(readFile(own + "/" + name + "/result.json")))
        << name;
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(own + "/" + name)) {
      if (entry.path().extension() != ".png") continue;
      ++pictures;
      EXPECT_EQ(readFile(entry.path()),
                readFile(shared + "/" + name + "/" + entry.path().filename().string()))
          << entry.path();
    }
    EXPECT_EQ(pictures, 7 * 2 * 3) << name;
  }
  EXPECT_EQ(field(readFile(shared + "/ward/result.json"), "status"), "failed");

  // Other settings, same report folder: the frames of this run, at its size.
  run(shared, {"--force", "--size", "80x96"});
  std::string solution = readFile(shared + "/solution/result.json");
  EXPECT_EQ(field(solution, "status"), "passed");
  EXPECT_EQ(caseShares(solution), std::vector<double>(14, 0.0));
  auto reference = picture(shared + "/shipped/teapot-2-reference.png");
  EXPECT_EQ(reference.width(), 80);
  EXPECT_EQ(reference.height(), 96);
}

// Assignments to write one of the solution programs, graded against it:
// passing with nothing different shows that the student's program received
// what the reference receives (unset, the Ward and Cook-Torrance uniforms
// are 0 and the highlight changes; without the cube map the reflection is
// black).
TEST(VexelGradeGLTest, AssignmentsGradedAgainstTheirSolution) {
  struct Assignment {
    const char* program;
    const char* reference;  // as a teacher might type it
    const char* label;
  };
  for (const Assignment& a : {Assignment{"sample_ward", "sample_ward", "Ward Anisotropic Shader"},
                              Assignment{"sample_environment_mapping", "environment mapped shader",
                                         "Environment Mapped Shader"},
                              Assignment{"sample_cook_torrance", "Cook-Torrance Shader w/ Schlick",
                                         "Cook-Torrance Shader w/ Schlick"}}) {
    TempFolder temp;
    fs::path folder = fs::path(temp.path) / "homework";
    solutionSubmission(folder, a.program);
    std::string out = temp.file("report");
    GradeRun run = grade(temp, {"--reference", a.reference, "--shapes", "sphere,teapot", "--views",
                                "2", "--size", "160x120", "--out", out, folder.string()});
    ASSERT_EQ(run.status, 0) << a.program << "\n" << run.table;
    std::string json = readFile(out + "/homework/result.json");
    EXPECT_EQ(field(json, "status"), "passed") << a.program;
    EXPECT_EQ(caseShares(json), std::vector<double>(4, 0.0)) << a.program;
    nlohmann::json settings = nlohmann::json::parse(json, nullptr, false)["settings"];
    EXPECT_EQ(settings.value("reference", ""), a.label) << json;
    EXPECT_EQ(settings.value("program", ""), a.program) << json;
  }
}

TEST(VexelGradeGLTest, BatchGivesEveryStatusAndCutsTheSlowOneAtItsDeadline) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  std::string vert = vaultText("sample_shader.vert"), frag = vaultText("sample_shader.frag");
  solutionSubmission(batch / "Zoë good");
  int errorLine = 1 + int(std::count(frag.begin(), frag.end(), '\n'));
  makeSubmission(batch / "broken", vert, frag + "this is not GLSL\n");
  makeSubmission(batch / "empty", vert, "");
  std::ofstream(batch / "empty" / "shader.frag");
  makeSubmission(batch / "missing", vert, "");
  makeSubmission(batch / "slow", vert, slowFragment());
  // A name and an #error line (which the driver's log copies) that would
  // erase the row and write another over it.
  const std::string hostile = "evil\x1b[2K\rname";
  makeSubmission(batch / hostile, vert, "#error \x1b[2K\x1b[1Apassed 21/21\n");
  std::string out = temp.file("report");
  // Long enough for a good submission on a loaded machine, far too short
  // for the slow one.
  const double timeout = 30;
  GradeRun run = grade(temp, {"--shapes", "Sphere", "--views", "1", "--size", "128x128",
                              "--timeout", "30", "--jobs", "2", "--out", out, batch.string()});
  EXPECT_EQ(run.status, 2) << run.table;

  struct Expected {
    const char* folder;
    const char* status;
    const char* message;
  };
  for (const Expected& e : {Expected{"Zoë good", "passed", ""},
                            Expected{"broken", "compile-error", "shader.frag does not compile: "},
                            Expected{"empty", "missing-files", "shader.frag is empty"},
                            Expected{"missing", "missing-files", "shader.frag is missing"},
                            Expected{"slow", "timed-out", "grading took longer than 30 s"}}) {
    std::string json = readFile(out + "/" + e.folder + "/result.json");
    EXPECT_EQ(field(json, "status"), e.status) << e.folder;
    EXPECT_EQ(field(json, "message").rfind(e.message, 0), 0u) << e.folder << ": " << json;
    EXPECT_EQ(field(json, "name"), e.folder);
    EXPECT_EQ(field(json, "cases_total"), "1") << e.folder;
    EXPECT_EQ(field(json, "complete"), "true") << e.folder;
    EXPECT_NE(run.table.find(std::string(e.folder) + " "), std::string::npos) << run.table;
  }

  // Shown in the table, not obeyed by the terminal: no escape byte and no
  // carriage return reaches it.
  EXPECT_EQ(field(readFile(out + "/" + hostile + "/result.json"), "status"), "compile-error");
  EXPECT_NE(run.table.find("evil\\x1b[2K\\rname "), std::string::npos) << run.table;
  EXPECT_NE(run.table.find("#error \\x1b[2K\\x1b[1Apassed 21/21"), std::string::npos) << run.table;
  EXPECT_EQ(run.table.find_first_of("\x1b\r"), std::string::npos) << run.table;

  // The driver's log, with the file's name and the line of the error.
  std::string log = field(readFile(out + "/broken/result.json"), "compile_log");
  EXPECT_NE(log.find("shader.frag"), std::string::npos) << log;
  EXPECT_NE(log.find("0:" + std::to_string(errorLine) + "("), std::string::npos) << log;

  double slowSeconds = std::stod(field(readFile(out + "/slow/result.json"), "seconds"));
  EXPECT_GE(slowSeconds, timeout);
  EXPECT_LT(slowSeconds, timeout + 1);
}

TEST(VexelGradeGLTest, RerunAfterAKilledBatchGradesOnlyWhatIsMissing) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  solutionSubmission(batch / "a");
  makeSubmission(batch / "b", vaultText("sample_shader.vert"), slowFragment());
  solutionSubmission(batch / "c");
  std::string out = temp.file("report");
  std::vector<std::string> args = {"--cases",     kStartCases,   "--timeout", "300",     "--run",
                                   VEXEL_RUN_DIR, "--shapes",    "Sphere",    "--views", "1",
                                   "--size",      "128x128",     "--jobs",    "1",       "--out",
                                   out,           batch.string()};

  // Killed outright while the worker of "b" is midway.
  pid_t pid = startGrade(args, temp.file("first.txt"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(out + "/b") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(out + "/b"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGKILL);
  waitGrade(pid);
  // Its worker goes with it: nothing more is written.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(fs::exists(out + "/a/result.json"));
  EXPECT_FALSE(fs::exists(out + "/b/result.json"));
  EXPECT_FALSE(fs::exists(out + "/c/result.json"));
  long long aTime = modified(out + "/a/result.json");

  // "b" fixed: the re-run keeps "a" and grades the other two.
  solutionSubmission(batch / "b");
  GradeRun rerun = grade(temp, {"--shapes", "Sphere", "--views", "1", "--size", "128x128", "--jobs",
                                "1", "--out", out, batch.string()});
  ASSERT_EQ(rerun.status, 0) << rerun.table;
  EXPECT_NE(rerun.table.find("[up to date]"), std::string::npos) << rerun.table;
  EXPECT_EQ(modified(out + "/a/result.json"), aTime);
  for (const char* name : {"b", "c"})
    EXPECT_EQ(field(readFile(out + "/" + name + "/result.json"), "status"), "passed") << name;

  // A changed shader file, or --force, grades again.
  long long cTime = modified(out + "/c/result.json");
  std::ofstream(batch / "a" / "shader.frag", std::ios::app) << "\n";
  grade(temp,
        {"--shapes", "Sphere", "--views", "1", "--size", "128x128", "--out", out, batch.string()});
  EXPECT_NE(modified(out + "/a/result.json"), aTime);
  EXPECT_EQ(modified(out + "/c/result.json"), cTime);
  grade(temp, {"--force", "--shapes", "Sphere", "--views", "1", "--size", "128x128", "--out", out,
               batch.string()});
  EXPECT_NE(modified(out + "/c/result.json"), cTime);
}

// A class as it comes from a course site: shaders one folder down, sources
// saved with a byte-order mark, an archive, a link to another student and a
// note, with the report folder inside the class folder.
TEST(VexelGradeGLTest, ClassWithArchivesLinksAndItsOwnReportFolder) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "class";
  const std::string vert = vaultText("sample_shader.vert"), frag = vaultText("sample_shader.frag");
  makeSubmission(batch / "nested" / "hw3", vert, frag);
  makeSubmission(batch / "bom", "\xEF\xBB\xBF" + vert, "\xEF\xBB\xBF" + frag);
  makeSubmission(fs::path(temp.path) / "zipped", vert, frag);
  std::string zip = "cd '" + temp.path + "' && python3 -m zipfile -c class/zipped.zip zipped";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  fs::create_directory_symlink("nested", batch / "mallory");
  std::ofstream(batch / "notes.txt") << "grades are due on Friday";
  std::string out = (batch / "results").string();
  std::vector<std::string> args = {"--shapes", "Sphere", "--views", "1",           "--size",
                                   "64x64",    "--out",  out,       batch.string()};

  for (int run = 0; run < 2; ++run) {
    GradeRun graded = grade(temp, args);
    ASSERT_EQ(graded.status, 0) << graded.table;
    // One row each, the second time too, when the report folder is there.
    EXPECT_EQ(std::count(graded.table.begin(), graded.table.end(), '\n'), 4) << graded.table;
    for (const char* name : {"nested", "bom", "zipped"}) {
      EXPECT_EQ(field(readFile(out + "/" + name + "/result.json"), "status"), "passed") << name;
      EXPECT_NE(graded.table.find(std::string(name) + " "), std::string::npos) << graded.table;
    }
    std::string page = readFile(out + "/index.html");
    EXPECT_NE(page.find("/mallory: a symbolic link, not followed"), std::string::npos);
    EXPECT_NE(page.find("/notes.txt: neither a folder nor an archive"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(out + "/mallory"));
}

TEST(VexelGradeGLTest, DifferencePictureIsWhatTheWindowShows) {
  TempFolder temp;
  std::string out = temp.file("report");
  GradeRun run = grade(temp, {"--shapes", "Sphere", "--views", "1", "--out", out, VEXEL_RUN_DIR});
  ASSERT_EQ(run.status, 0) << run.table;
  auto graded = picture(out + "/run/sphere-1-difference.png");
  ASSERT_EQ(graded.width(), 550);
  ASSERT_EQ(graded.height(), 600);

  // The window's "Shader Difference" on the same sphere, drawn in the run
  // folder as the program does.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(VEXEL_RUN_DIR), 0);
  ScriptedDialogs dialogs;
  GlTestWindow window(550, 600);
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  std::vector<unsigned char> shown(550 * 600 * 3);
  {
    Scene scene;
    scene.load();
    scene.setShaderChoice(3);  // "Shader Difference"
    Camera camera(550, 600);
    camera.setViewport(550, 600);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.applyProjection();
    camera.applyView();
    scene.draw();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, 550, 600, GL_RGB, GL_UNSIGNED_BYTE, shown.data());
  }
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(dialogs.alerts.empty());

  int differing = 0, lit = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 550; ++x)
      for (int c = 0; c < 3; ++c) {
        unsigned char w = shown[(size_t(599 - y) * 550 + x) * 3 + c];
        differing += w != graded(x, y, 0, c);
        lit += w == 255;
      }
  // The window's own framebuffer is rasterised upside down compared with
  // the grader's framebuffer object, and a few interpolated values round
  // the other way there (one step in one channel, a handful of pixels per
  // frame, on student and reference frames alike). Each picture is right
  // on its own terms: equal programs give black in both. What the test
  // holds is that the rule and the frames are the same everywhere else.
  EXPECT_LE(differing, 550 * 600 * 3 / 10000);
  EXPECT_GT(lit, 1000);
}

// A control of the window found as a person finds it: the model tree's
// item, then the panel's label among that item's controls.
Property* panelControl(GroupProperty* group, const std::string& item, const std::string& label) {
  if (item == group->getName())
    for (Property* child : *group->getChildren())
      if (label == child->getName() && !dynamic_cast<GroupProperty*>(child)) return child;
  for (Property* child : *group->getChildren())
    if (auto* nested = dynamic_cast<GroupProperty*>(child))
      if (Property* found = panelControl(nested, item, label)) return found;
  return nullptr;
}

// A case's student picture is the window's: the same controls set through
// the panel's properties, as the setup in the shipped cases file names
// them, and the camera moved in for the close-up as a dolly would.
TEST(VexelGradeGLTest, SetupCaseIsWhatTheWindowShowsWithThoseControls) {
  TempFolder temp;
  std::string out = temp.file("report");
  GradeRun run = grade(temp, {"--cases", VEXEL_RUN_DIR "/cases/default.toml", "--shapes", "Torus",
                              "--out", out, VEXEL_RUN_DIR});
  ASSERT_EQ(run.status, 0) << run.table;
  toml::table cases = toml::parse_file(VEXEL_RUN_DIR "/cases/default.toml");
  for (const toml::node& view : *cases["views"].as_array())
    if (view.as_table()->get("distance"))
      EXPECT_EQ(view.as_table()->get("distance")->value<double>(), 3.5);

  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(VEXEL_RUN_DIR), 0);
  ScriptedDialogs dialogs;
  GlTestWindow window(550, 600);
  ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  struct Case {
    const char* picture;
    const char* setup;
    float distance;  // 0: the start view's
  };
  for (const Case& c : {Case{"torus-1-aimed-spot-student.png", "aimed spot", 0},
                        Case{"torus-close-up-back-light-student.png", "back light", 3.5f}}) {
    std::vector<unsigned char> shown(550 * 600 * 3);
    Scene scene;
    scene.load();
    GroupProperty* root = scene.getProperties();
    static_cast<ChoiceProperty*>(panelControl(root, "Scene", "Model Shape:"))->setValue(3);
    static_cast<ChoiceProperty*>(panelControl(root, "Scene", "Shader To Use:"))->setValue(1);
    int set = 0;
    for (const toml::node& node : *cases["setups"].as_array()) {
      const toml::table& setup = *node.as_table();
      if (setup["name"].value_or(std::string()) != c.setup) continue;
      for (auto&& [item, controls] : setup) {
        if (!controls.is_table()) continue;
        for (auto&& [label, value] : *controls.as_table()) {
          Property* p = panelControl(root, std::string(item.str()), std::string(label.str()));
          ASSERT_NE(p, nullptr) << item.str() << " " << label.str();
          if (auto* range = dynamic_cast<RangeProperty*>(p)) {
            range->setValue(float(*value.value<double>()));
          } else {
            const toml::array& rgb = *value.as_array();
            static_cast<RGBProperty*>(p)->setColor(float(*rgb[0].value<double>()),
                                                   float(*rgb[1].value<double>()),
                                                   float(*rgb[2].value<double>()));
          }
          ++set;
        }
      }
    }
    EXPECT_GE(set, 3) << c.setup;
    Camera camera(550, 600);
    if (c.distance > 0) camera.setDistance(c.distance);
    camera.setViewport(550, 600);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.applyProjection();
    camera.applyView();
    scene.draw();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, 550, 600, GL_RGB, GL_UNSIGNED_BYTE, shown.data());

    auto graded = picture(out + "/run/" + c.picture);
    ASSERT_EQ(graded.width(), 550) << c.picture;
    int differing = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 550; ++x)
        for (int k = 0; k < 3; ++k)
          differing += shown[(size_t(599 - y) * 550 + x) * 3 + k] != graded(x, y, 0, k);
    // As for the difference picture: a handful of values round the other
    // way in the window's upside-down framebuffer.
    EXPECT_LE(differing, 550 * 600 * 3 / 10000) << c.picture;
  }
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(dialogs.alerts.empty());
}

}  // namespace
