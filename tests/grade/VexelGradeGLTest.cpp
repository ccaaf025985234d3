// The grader as a teacher runs it: the real program in its own process,
// with real submission folders, headless contexts in its workers, and the
// pictures and result files it leaves behind read back from disk.
#include <GL/glew.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../draw/TempFolder.h"
#include "Camera.h"
#include "DrawState.h"
#include "GlTestWindow.h"
#include "ResultJson.h"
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
    fd = open((output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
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
  std::string errors;  // what it said on standard error
};

// Starts a grade as grade() runs it, its table going into `temp`.
pid_t launchGrade(const TempFolder& temp, std::vector<std::string> args) {
  args.insert(args.begin(), {"--run", VEXEL_RUN_DIR});
  // A sanitized build on a loaded machine can take longer than the default
  // deadline over a good submission; only the deadline test sets its own.
  if (std::find(args.begin(), args.end(), "--timeout") == args.end())
    args.insert(args.begin(), {"--timeout", "300"});
  // The window's start scene, unless a test brings cases of its own.
  if (std::find(args.begin(), args.end(), "--cases") == args.end())
    args.insert(args.begin(), {"--cases", kStartCases});
  return startGrade(args, temp.file("table.txt"));
}

GradeRun grade(const TempFolder& temp, std::vector<std::string> args) {
  auto begin = std::chrono::steady_clock::now();
  int status = waitGrade(launchGrade(temp, args));
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  const std::string output = temp.file("table.txt");
  return {status, readFile(output), took.count(), readFile(output + ".err")};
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
  EXPECT_EQ(left, (std::vector<std::string>{"class.json", "feedback", "grades.csv", "index.html",
                                            "shipped", "solution"}));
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
      // A failing submission's probe pictures are compared too, not
      // counted among its cases'.
      pictures += entry.path().filename().string().find(".probe-") == std::string::npos;
      EXPECT_EQ(readFile(entry.path()),
                readFile(shared + "/" + name + "/" + entry.path().filename().string()))
          << entry.path();
    }
    // Each case's student, reference, difference and signed difference.
    EXPECT_EQ(pictures, 7 * 2 * 4) << name;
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

// Every solution program handed in as a student's work, graded against
// itself: passing with nothing different shows that the student's program
// received what the reference receives (unset, the Ward and Cook-Torrance
// uniforms are 0 and the highlight changes; without the cube map the
// reflection is black), and that both frames of a case see one clock (the
// Perlin programs animate from it).
TEST(VexelGradeGLTest, EverySolutionGradedAgainstItselfPassesWithShareZero) {
  Scene scene;
  std::vector<std::string> labels = scene.choiceLabels();
  struct Grade {
    int choice;
    std::string typed;
    std::unique_ptr<TempFolder> temp;
    pid_t pid;
  };
  // All at once: each is mostly a process starting and compiling.
  std::vector<Grade> grades;
  for (int choice = 0; choice < int(labels.size()); ++choice) {
    const char* program = Scene::programOfChoice(choice);
    if (!program || choice == Scene::studentChoice()) continue;
    // As a teacher might type it: the label in any case, or the program.
    std::string typed = labels[size_t(choice)];
    if (choice % 3 == 1) typed = program;
    if (choice % 3 == 2)
      for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto temp = std::make_unique<TempFolder>();
    solutionSubmission(fs::path(temp->path) / "homework", program);
    pid_t pid = launchGrade(
        *temp, {"--reference", typed, "--shapes", "sphere,teapot", "--views", "2", "--size",
                "160x120", "--jobs", "1", "--out", temp->file("report"), temp->file("homework")});
    grades.push_back({choice, typed, std::move(temp), pid});
  }
  EXPECT_EQ(grades.size(), 15u);
  for (Grade& g : grades) {
    int status = waitGrade(g.pid);
    EXPECT_EQ(status, 0) << g.typed << "\n" << g.temp->read("table.txt");
    std::string json = g.temp->read("report/homework/result.json");
    EXPECT_EQ(field(json, "status"), "passed") << g.typed;
    EXPECT_EQ(caseShares(json), std::vector<double>(4, 0.0)) << g.typed;
    nlohmann::json settings = nlohmann::json::parse(json, nullptr, false)["settings"];
    EXPECT_EQ(settings.value("reference", ""), labels[size_t(g.choice)]) << json;
    EXPECT_EQ(settings.value("program", ""), Scene::programOfChoice(g.choice)) << json;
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

// The folders of the runs going on in `folder` (the report folder or the
// one for temporary files).
std::vector<std::string> runFolders(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find("vexel-grade-run-") != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A preprocessor macro that doubles 33 times (eight billion tokens), and a
// local array of four million floats: each would take gigabytes.
std::string macroBomb() {
  std::string text = "#define A0 x\n";
  for (int i = 1; i <= 33; ++i)
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" +
            std::to_string(i - 1) + "\n";
  return text + "void main() { gl_FragColor = vec4(1.0); }\nfloat f() { return A33; }\n";
}

std::string hugeArray() {
  return "void main() {\n"
         "  float a[4000000];\n"
         "  for (int i = 0; i < 4000000; ++i) a[i] = float(i);\n"
         "  gl_FragColor = vec4(a[int(gl_FragCoord.x)], 0.0, 0.0, 1.0);\n"
         "}\n";
}

// The limit is small, yet a good submission fits with room (a sanitized
// build needs about 350 MB for one; a plain one much less).
TEST(VexelGradeGLTest, SubmissionsThatEatMemoryRunOutOfIt) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  std::string vert = vaultText("sample_shader.vert");
  solutionSubmission(batch / "good");
  makeSubmission(batch / "bomb", vert, macroBomb());
  makeSubmission(batch / "array", vert, hugeArray());
  std::string out = temp.file("report");
  GradeRun run =
      grade(temp, {"--shapes", "Sphere", "--views", "1", "--size", "128x128", "--memory", "600",
                   "--timeout", "240", "--jobs", "2", "--out", out, batch.string()});
  EXPECT_EQ(run.status, 2) << run.table << run.errors;
  EXPECT_EQ(field(readFile(out + "/good/result.json"), "status"), "passed");
  for (const char* name : {"bomb", "array"}) {
    std::string json = readFile(out + "/" + name + "/result.json");
    EXPECT_EQ(field(json, "status"), "out-of-memory") << name;
    EXPECT_NE(field(json, "message").find("600 MB of memory"), std::string::npos) << json;
    EXPECT_LT(std::stod(field(json, "seconds")), 240) << name;
    EXPECT_NE(run.table.find(std::string(name) + " "), std::string::npos) << run.table;
  }
}

// At a large size the reference frames a worker maps make its resident
// memory large, yet they are not the worker's own: a student whose picture
// differs fails, with the default allowance, and is never called out of
// memory. Measured here over three views: its resident memory grew by
// about 700 MB, more than half the allowance, its data memory by 450 MB.
TEST(VexelGradeGLTest, FailingStudentAtALargeSizeStaysFailed) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "large";
  makeSubmission(folder, readFile(VEXEL_RUN_DIR "/shader.vert"),
                 readFile(VEXEL_RUN_DIR "/shader.frag"));
  GradeRun run = grade(temp, {"--shapes", "Sphere", "--views", "3", "--size", "3300x3300",
                              "--timeout", "600", "--out", temp.file("report"), folder.string()});
  std::string json = readFile(temp.file("report/large/result.json"));
  EXPECT_EQ(field(json, "status"), "failed") << run.table << run.errors;
  EXPECT_EQ(run.status, 0) << run.table << run.errors;
}

// Mesa takes lower-case driver settings from the environment and from
// ~/.drirc; this one lets an #extension line follow code, which is
// otherwise a compile error. Neither reaches a worker, and the driver's
// version is recorded with the grade.
TEST(VexelGradeGLTest, DriverSettingsOfTheShellNeverReachAWorker) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "midshader";
  makeSubmission(folder, vaultText("sample_shader.vert"),
                 vaultText("sample_shader.frag") +
                     "\nfloat unused;\n#extension GL_ARB_texture_query_lod : enable\n");
  const std::string home = temp.file("home");
  fs::create_directories(home);
  std::ofstream(home + "/.drirc") << "<driconf><device><application name=\"Default\">"
                                     "<option name=\"allow_glsl_extension_directive_midshader\" "
                                     "value=\"true\"/></application></device></driconf>\n";
  const std::string previousHome = getenv("HOME") ? getenv("HOME") : "";
  struct Way {
    const char* name;
    const char* variable;
    const char* value;
  };
  for (const Way& way : {Way{"environment", "allow_glsl_extension_directive_midshader", "true"},
                         Way{"~/.drirc", "HOME", home.c_str()}}) {
    setenv(way.variable, way.value, 1);
    const std::string out = temp.file(std::string("report-") + way.variable);
    GradeRun run = grade(temp, {"--shapes", "Sphere", "--views", "1", "--size", "64x64", "--out",
                                out, folder.string()});
    unsetenv("allow_glsl_extension_directive_midshader");
    setenv("HOME", previousHome.c_str(), 1);
    std::string json = readFile(out + "/midshader/result.json");
    EXPECT_EQ(field(json, "status"), "compile-error") << way.name << "\n" << run.table;
    nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    EXPECT_NE(j["settings"].value("gl_version", "").find("Mesa"), std::string::npos) << json;
    EXPECT_NE(j.value("grade_key", "").find(j["settings"].value("gl_version", "?")),
              std::string::npos);
  }
}

// As root: a small file system mounted for the test, then full, then
// read-only. Not root: skipped, saying so.
TEST(VexelGradeGLTest, ReportFolderThatCannotBeWrittenStopsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempFolder temp;
  const std::string disk = temp.file("disk");
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};

  fs::path batch = fs::path(temp.path) / "batch";
  for (const char* name : {"a", "b"}) solutionSubmission(batch / name);
  const std::string out = disk + "/report";
  std::vector<std::string> args = {"--shapes", "Sphere", "--views", "1",           "--jobs",
                                   "1",        "--out",  out,       batch.string()};
  GradeRun first = grade(temp, args);
  ASSERT_EQ(first.status, 0) << first.table << first.errors;
  const std::string aResult = readFile(out + "/a/result.json");
  const std::vector<std::string> aFiles = filesIn(out + "/a"), reportFiles = filesIn(out);

  // Full: room for the run's folders, not for a submission's pictures.
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  std::error_code ec;
  fs::resize_file(disk + "/filler", fs::file_size(disk + "/filler") - 2 * 4096, ec);
  args.insert(args.begin(), "--force");
  GradeRun full = grade(temp, args);
  EXPECT_EQ(full.status, 3) << full.table << full.errors;
  EXPECT_NE(full.errors.find("No space left on device"), std::string::npos) << full.errors;
  EXPECT_NE(full.errors.find(out), std::string::npos) << full.errors;
  // No submission marked, nothing half-written left.
  EXPECT_EQ(full.table.find("crashed"), std::string::npos) << full.table;
  EXPECT_EQ(readFile(out + "/a/result.json"), aResult);
  EXPECT_EQ(filesIn(out + "/a"), aFiles);
  EXPECT_EQ(filesIn(out), reportFiles);

  fs::remove(disk + "/filler");
  ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  GradeRun readOnly = grade(temp, args);
  EXPECT_EQ(readOnly.status, 3) << readOnly.table << readOnly.errors;
  EXPECT_NE(readOnly.errors.find("Read-only file system"), std::string::npos) << readOnly.errors;
  EXPECT_EQ(readFile(out + "/a/result.json"), aResult);
}

// Where to look, and what to do, when the command line cannot work.
TEST(VexelGradeGLTest, MessagesSayWhereToLook) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "homework";
  solutionSubmission(folder);
  std::ofstream(temp.file("a-file")) << "not a folder";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;  // in the table or on standard error
  };
  const std::string out = temp.file("report");
  const Case cases[] = {
      {{"--shapes", "Sphere", "--views", "1", "--size", "64x64", "--out", out, folder.string()},
       0,
       {"Report folder: " + out + "\n", "Class page: " + out + "/index.html\n"}},
      {{"--out", temp.file("a-file/report"), folder.string()},
       1,
       {"cannot make the report folder", "Not a directory", "--out"}},
      {{"--reference", "Phong", "--out", out, folder.string()},
       1,
       {"\"Phong\" is not a solution", "Solution Shader (textureless) (sample_shader)",
        "Ward Anisotropic Shader (sample_ward)"}},
  };
  for (const Case& c : cases) {
    GradeRun run = grade(temp, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1] << "\n" << run.table << run.errors;
    for (const std::string& text : c.said)
      EXPECT_NE((run.table + run.errors).find(text), std::string::npos) << text << "\n"
                                                                        << run.table << run.errors;
  }
}

TEST(VexelGradeGLTest, RerunAfterAKilledBatchGradesOnlyWhatIsMissing) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  for (const char* name : {"a", "b", "c"}) solutionSubmission(batch / name);
  std::string out = temp.file("report");
  std::vector<std::string> args = {"--cases",     kStartCases,   "--timeout", "300",     "--run",
                                   VEXEL_RUN_DIR, "--shapes",    "Sphere",    "--views", "1",
                                   "--size",      "128x128",     "--jobs",    "1",       "--out",
                                   out,           batch.string()};
  ASSERT_EQ(waitGrade(startGrade(args, temp.file("first.txt"))), 0);
  const std::string bResult = readFile(out + "/b/result.json");
  const std::vector<std::string> bFiles = filesIn(out + "/b");
  long long aTime = modified(out + "/a/result.json");

  // Graded again with --force, and killed outright between two results:
  // "a" has its new one, while "b" is midway.
  makeSubmission(batch / "b", vaultText("sample_shader.vert"), slowFragment());
  args.insert(args.begin(), "--force");
  pid_t pid = startGrade(args, temp.file("second.txt"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto bStarted = [&] {
    for (const std::string& run : runFolders(out))
      for (const auto& entry : fs::directory_iterator(run))
        if (fs::exists(entry.path() / "b")) return true;
    return false;
  };
  while (!bStarted() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(bStarted());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGKILL);
  waitGrade(pid);
  // Its worker goes with it: nothing more is written.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_NE(modified(out + "/a/result.json"), aTime);
  aTime = modified(out + "/a/result.json");
  // "b" and "c" keep their earlier results and pictures, whole.
  EXPECT_EQ(readFile(out + "/b/result.json"), bResult);
  EXPECT_EQ(filesIn(out + "/b"), bFiles);
  EXPECT_EQ(field(readFile(out + "/c/result.json"), "status"), "passed");
  // What the dead run left: its folder in the report folder and the
  // workers' folders (beside the output here).
  EXPECT_EQ(runFolders(out).size(), 1u);
  EXPECT_EQ(runFolders(temp.path).size(), 1u);

  // "b" fixed (with a comment of its own, so its files are not those of its
  // earlier result): the re-run keeps "a" and "c", grades "b" and removes
  // what the dead run left.
  makeSubmission(batch / "b", vaultText("sample_shader.vert"),
                 vaultText("sample_shader.frag") + "\n// fixed\n");
  GradeRun rerun = grade(temp, {"--shapes", "Sphere", "--views", "1", "--size", "128x128", "--jobs",
                                "1", "--out", out, batch.string()});
  ASSERT_EQ(rerun.status, 0) << rerun.table;
  EXPECT_NE(rerun.table.find("[up to date]"), std::string::npos) << rerun.table;
  EXPECT_EQ(modified(out + "/a/result.json"), aTime);
  EXPECT_EQ(field(readFile(out + "/b/result.json"), "status"), "passed");
  EXPECT_NE(readFile(out + "/b/result.json"), bResult);
  EXPECT_TRUE(runFolders(out).empty());
  EXPECT_TRUE(runFolders(temp.path).empty());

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

// A copy of the shipped run folder that a test may change.
std::string copyRunFolder(const TempFolder& temp) {
  std::string run = temp.file("run");
  fs::create_directories(run);
  fs::copy_file(VEXEL_RUN_DIR "/checkers.png", run + "/checkers.png");
  fs::copy(VEXEL_RUN_DIR "/curves", run + "/curves", fs::copy_options::recursive);
  return run;
}

// Sets the modification time of `file` back to `nanoseconds`.
void restoreTime(const std::string& file, long long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = nanoseconds / 1000000000LL;
  times[0].tv_nsec = times[1].tv_nsec = nanoseconds % 1000000000LL;
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A result stands only for what it was graded from: each change below,
// made as tar, unzip, rsync -a or cp -p make it (old times kept), grades
// again exactly the results it touches.
TEST(VexelGradeGLTest, ResultsStandUntilWhatTheyWereGradedFromChanges) {
  TempFolder temp;
  std::string run = copyRunFolder(temp);
  // The reference from the run folder, as a teacher's own solution.
  std::ofstream(run + "/sample_shader.vert") << vaultText("sample_shader.vert");
  std::ofstream(run + "/sample_shader.frag") << vaultText("sample_shader.frag");
  // Two students' folders of one name, handed in alike.
  fs::path a = fs::path(temp.path) / "A" / "x", b = fs::path(temp.path) / "B" / "x";
  solutionSubmission(a);
  solutionSubmission(b);
  std::string out = temp.file("report");
  auto gradeAll = [&](const std::vector<std::string>& folders) {
    std::vector<std::string> args = {"--run",  run,     "--shapes", "Sphere", "--views", "1",
                                     "--size", "64x64", "--jobs",   "1",      "--out",   out};
    args.insert(args.end(), folders.begin(), folders.end());
    return grade(temp, args);
  };
  auto times = [&]() {
    return std::vector<long long>{modified(out + "/x/result.json"),
                                  modified(out + "/x-2/result.json")};
  };
  GradeRun first = gradeAll({a.string(), b.string()});
  ASSERT_EQ(first.status, 0) << first.table;

  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> folders;
    bool xRegraded, x2Regraded;
  };
  auto editKeepingTime = [&](const std::string& file, const std::string& added) {
    long long before = modified(file);
    std::ofstream(file, std::ios::app) << added;
    restoreTime(file, before);
  };
  const std::vector<Change> changes = {
      // The same files, each folder now in the other's result folder.
      {"folders swapped", [] {}, {b.string(), a.string()}, true, true},
      {"run-folder solution edited",
       [&] { editKeepingTime(run + "/sample_shader.frag", "// edited\n"); },
       {b.string(), a.string()},
       true,
       true},
      {"checkers.png replaced",
       [&] {
         long long before = modified(run + "/checkers.png");
         auto image = picture(run + "/checkers.png");
         image.mirror('x').save_png((run + "/checkers.png").c_str());
         restoreTime(run + "/checkers.png", before);
       },
       {b.string(), a.string()},
       true,
       true},
      {"a shader changed, its time restored",
       [&] { editKeepingTime((a / "shader.frag").string(), "\n"); },
       {b.string(), a.string()},
       false,
       true},
  };
  for (const Change& c : changes) {
    std::vector<long long> before = times();
    c.make();
    GradeRun again = gradeAll(c.folders);
    ASSERT_EQ(again.status, 0) << c.what << "\n" << again.table;
    std::vector<long long> after = times();
    EXPECT_EQ(after[0] != before[0], c.xRegraded) << c.what << "\n" << again.table;
    EXPECT_EQ(after[1] != before[1], c.x2Regraded) << c.what << "\n" << again.table;
  }
  // Each result names the folder it was graded from.
  EXPECT_EQ(field(readFile(out + "/x/result.json"), "path"), b.string());
  EXPECT_EQ(field(readFile(out + "/x-2/result.json"), "path"), a.string());
}

// A folder whose name is not UTF-8 (a Latin-1 archive unpacked on Linux)
// is up to date on the next run like any other, not graded again each time.
TEST(VexelGradeGLTest, FolderNamedInLatin1IsUpToDateOnTheNextRun) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "class" / "caf\xe9";
  solutionSubmission(folder);
  std::string out = temp.file("report");
  std::vector<std::string> args = {"--shapes", "Sphere", "--views",
                                   "1",        "--size", "64x64",
                                   "--out",    out,      (fs::path(temp.path) / "class").string()};
  GradeRun first = grade(temp, args);
  ASSERT_EQ(first.status, 0) << first.table << first.errors;
  GradeRun second = grade(temp, args);
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.table.find("[up to date]"), std::string::npos) << second.table;
}

// A submission that timed out keeps that grade while nothing changed;
// --retry grades it again.
TEST(VexelGradeGLTest, TimedOutResultStandsUntilRetry) {
  TempFolder temp;
  fs::path slow = fs::path(temp.path) / "slow";
  makeSubmission(slow, vaultText("sample_shader.vert"), slowFragment());
  std::string out = temp.file("report");
  std::vector<std::string> args = {"--timeout", "2",     "--shapes", "Sphere", "--views",    "1",
                                   "--size",    "64x64", "--out",    out,      slow.string()};
  EXPECT_EQ(grade(temp, args).status, 2);
  ASSERT_EQ(field(readFile(out + "/slow/result.json"), "status"), "timed-out");
  long long graded = modified(out + "/slow/result.json");

  GradeRun again = grade(temp, args);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.table.find("timed-out"), std::string::npos) << again.table;
  EXPECT_NE(again.table.find("[up to date]"), std::string::npos) << again.table;
  EXPECT_EQ(modified(out + "/slow/result.json"), graded);

  args.insert(args.begin(), "--retry");
  GradeRun retried = grade(temp, args);
  EXPECT_EQ(retried.table.find("[up to date]"), std::string::npos) << retried.table;
  EXPECT_NE(modified(out + "/slow/result.json"), graded);
}

// A case where nothing was compared passes nobody: a reference that draws
// nothing stops the run before any student is graded against it, and a
// student's program that draws nothing fails even where the reference
// draws only the background's colour.
TEST(VexelGradeGLTest, NothingDrawnIsNeverAPass) {
  TempFolder temp;
  std::string run = copyRunFolder(temp);
  std::ofstream(run + "/sample_shader.vert") << vaultText("sample_shader.vert");
  fs::path student = fs::path(temp.path) / "student";
  makeSubmission(student, vaultText("sample_shader.vert"), "void main() { discard; }\n");
  std::vector<std::string> args = {"--run", run,     "--shapes",          "Sphere,Cube",   "--size",
                                   "64x64", "--out", temp.file("report"), student.string()};

  std::ofstream(run + "/sample_shader.frag") << "void main() { discard; }\n";
  GradeRun empty = grade(temp, args);
  EXPECT_EQ(empty.status, 3) << empty.table;
  EXPECT_NE(empty.errors.find("the reference \"Solution Shader (textureless)\" draws nothing "
                              "on Sphere, view 1"),
            std::string::npos)
      << empty.errors;
  EXPECT_FALSE(fs::exists(temp.file("report/student")));

  std::ofstream(run + "/sample_shader.frag") << "void main() { gl_FragColor = vec4(0.0); }\n";
  GradeRun black = grade(temp, args);
  EXPECT_EQ(black.status, 0) << black.table;
  std::string json = readFile(temp.file("report/student/result.json"));
  EXPECT_EQ(field(json, "status"), "failed");
  EXPECT_EQ(field(json, "cases_passed"), "0");
  EXPECT_EQ(field(json, "message"),
            "6 of 6 cases fail; the program draws nothing on Sphere, view 1");
}

// Workers draw with the software renderer and no shader cache, whatever
// the shell says, and the result records the renderer.
TEST(VexelGradeGLTest, WorkersGetThePinnedSoftwareRenderer) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "homework";
  solutionSubmission(folder);
  std::string cache = temp.file("cache");
  setenv("GALLIUM_DRIVER", "softpipe", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  GradeRun run = grade(temp, {"--shapes", "Sphere", "--views", "1", "--size", "64x64", "--out",
                              temp.file("report"), folder.string()});
  unsetenv("GALLIUM_DRIVER");
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  unsetenv("XDG_CACHE_HOME");
  ASSERT_EQ(run.status, 0) << run.table;
  std::string json = readFile(temp.file("report/homework/result.json"));
  EXPECT_NE(json.find("\"renderer\": \"llvmpipe"), std::string::npos) << json;
  EXPECT_FALSE(fs::exists(cache)) << "a shader cache was written";
  EXPECT_NE(readFile(temp.file("report/index.html")).find("llvmpipe"), std::string::npos);
}

// A class as it comes from a course site: shaders one folder down, sources
// saved with a byte-order mark (a compile error, as in the window), an archive, a link to another student and a
// note, with the report folder inside the class folder.
TEST(VexelGradeGLTest, ClassWithArchivesLinksAndItsOwnReportFolder) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "class";
  const std::string vert = vaultText("sample_shader.vert"), frag = vaultText("sample_shader.frag");
  makeSubmission(batch / "nested" / "hw3", vert, frag);
  makeSubmission(batch / "bom", "\xEF\xBB\xBF" + vert, "\xEF\xBB\xBF" + frag);
  makeSubmission(fs::path(temp.path) / "zipped", vert, frag);
  // With a screenshot whose name no volume here takes: left out and named
  // with the class, though the archive is unpacked only when graded.
  const std::string screenshot = std::string(300, 's') + ".png";
  std::string zip = "cd '" + temp.path +
                    "' && python3 -c 'import sys, zipfile\n"
                    "with zipfile.ZipFile(\"class/zipped.zip\", \"w\") as z:\n"
                    "  [z.write(\"zipped/\" + n) for n in (\"shader.vert\", \"shader.frag\")]\n"
                    "  z.writestr(\"zipped/" +
                    screenshot + "\", \"x\")'";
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
      EXPECT_NE(graded.table.find(std::string(name) + " "), std::string::npos) << graded.table;
    }
    for (const char* name : {"nested", "zipped"})
      EXPECT_EQ(field(readFile(out + "/" + name + "/result.json"), "status"), "passed") << name;
    // Sources are compiled byte for byte, as the window reads them: the mark
    // fails the compile there too, and the message says what to change.
    const std::string bom = readFile(out + "/bom/result.json");
    EXPECT_EQ(field(bom, "status"), "compile-error");
    const std::string message = field(bom, "message");
    EXPECT_EQ(message.rfind("shader.vert does not compile", 0), 0u) << message;
    const std::string added =
        "\nshader.vert and shader.frag start with a byte-order mark, which the compiler rejects: "
        "save them without one";
    ASSERT_GE(message.size(), added.size()) << message;
    EXPECT_EQ(message.substr(message.size() - added.size()), added) << message;
    std::string page = readFile(out + "/index.html");
    EXPECT_NE(page.find("/mallory: a symbolic link, not followed"), std::string::npos);
    EXPECT_NE(page.find("/notes.txt: neither a folder nor an archive"), std::string::npos);
    const std::string leftOut =
        "zipped.zip/zipped/" + screenshot + ": a name that cannot be placed on disk";
    EXPECT_NE(page.find(leftOut), std::string::npos) << page;
    EXPECT_NE(graded.errors.find("zipped.zip/zipped/" + screenshot +
                                 " (a name that cannot be placed on disk"),
              std::string::npos)
        << graded.errors;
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

// A class graded as a teacher grades an assignment with its own cases
// file: points add up on every page, the figures named are one case's by
// region, a part says how to merge, and the merge's mistakes are named.
TEST(VexelGradeGLTest, AssignmentShowsPointsScoresAndOneCasesFigures) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  makeSubmission(batch / "shipped", readFile(VEXEL_RUN_DIR "/shader.vert"),
                 readFile(VEXEL_RUN_DIR "/shader.frag"));
  solutionSubmission(batch / "solution");
  const std::string cases = temp.file("assignment.toml");
  std::ofstream(cases) << "shapes = [\"Sphere\"]\nsize = [110, 120]\nmax_share = \"0.5%\"\n"
                          "[[views]]\nname = \"view 1\"\n"
                          "[[setups]]\nname = \"start\"\npoints = 10\n"
                          "[[setups]]\nname = \"back light\"\npoints = 30\n"
                          "[setups.\"Point Light\"]\n\"Light Z\" = -6\n";
  std::string out = temp.file("report");
  GradeRun run = grade(temp, {"--cases", cases, "--jobs", "2", "--out", out, batch.string()});
  ASSERT_EQ(run.status, 0) << run.table << run.errors;
  // The terminal names the worst case and its two regions.
  EXPECT_NE(run.table.find("shipped     failed         "), std::string::npos) << run.table;
  EXPECT_NE(run.table.find("(shape "), std::string::npos) << run.table;
  EXPECT_NE(run.table.find(" %, floor "), std::string::npos) << run.table;
  EXPECT_EQ(run.table.find("%%"), std::string::npos) << run.table;

  std::string csv = readFile(out + "/grades.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\r')),
            "name,status,cases_passed,cases_total,worst_share,mean_share,worst_share_shape,"
            "worst_share_floor,seconds,points,score,message,finding,late,source");
  EXPECT_NE(csv.find(",40,40,,,no,"), std::string::npos) << csv;  // the solution: every point
  std::string shipped = csv.substr(csv.find("shipped,failed"));
  EXPECT_NE(shipped.find(",40,"), std::string::npos) << shipped;
  EXPECT_NE(shipped.find("(worst: Sphere, view 1, "), std::string::npos) << shipped;
  std::string page = readFile(out + "/index.html");
  EXPECT_NE(page.find("40 of 40"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"number\">shape "), std::string::npos);
  // Beside the difference picture, how much and which way each pixel differs.
  EXPECT_TRUE(fs::exists(out + "/shipped/sphere-1-back-light-signed.png"));
  EXPECT_NE(readFile(out + "/shipped/index.html").find("How much, which way"), std::string::npos);

  // --points scales the file's 10 and 30 to 25 and 75: the results are
  // graded again, never left with their old points.
  GradeRun scaled = grade(
      temp, {"--cases", cases, "--points", "100", "--jobs", "2", "--out", out, batch.string()});
  ASSERT_EQ(scaled.status, 0) << scaled.table << scaled.errors;
  EXPECT_EQ(scaled.table.find("[up to date]"), std::string::npos) << scaled.table;
  EXPECT_NE(readFile(out + "/grades.csv").find(",100,100,,,no,"), std::string::npos);

  // A part says where the class page will be and how to make it.
  std::string parts = temp.file("parts");
  GradeRun part = grade(temp, {"--cases", cases, "--part", "1/2", "--out", parts, batch.string()});
  ASSERT_EQ(part.status, 0) << part.errors;
  EXPECT_NE(part.errors.find("vexel-grade --report-only --out " + parts), std::string::npos)
      << part.errors;
  EXPECT_EQ(part.errors.find("Class page: "), std::string::npos) << part.errors;

  GradeRun missing = grade(temp, {"--report-only", "--out", temp.file("nowhere")});
  EXPECT_EQ(missing.status, 3) << missing.errors;
  GradeRun withFolder = grade(temp, {"--report-only", "--out", out, batch.string()});
  EXPECT_EQ(withFolder.status, 1) << withFolder.errors;
  EXPECT_NE(withFolder.errors.find("takes no submission folder"), std::string::npos);
}

// A spotlight assignment with no setup of its own grades the start scene,
// where the spot lights nothing: the run says so on the terminal and on
// the class page. Aimed by a setup, it reaches the shape and nothing is
// said.
TEST(VexelGradeGLTest, LightThatReachesNothingIsNamed) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "homework";
  solutionSubmission(folder, "sample_spotlight");
  const std::string warning = "the spot light reaches nothing in any case: aim it in a setup";
  const std::string plain = temp.file("plain.toml"), aimed = temp.file("aimed.toml");
  std::ofstream(plain) << "reference = \"Spotlight Shader\"\nshapes = [\"Sphere\"]\n"
                          "size = [80, 80]\n[[views]]\nname = \"view 1\"\n";
  std::ofstream(aimed) << "reference = \"Spotlight Shader\"\nshapes = [\"Sphere\"]\n"
                          "size = [80, 80]\n[[views]]\nname = \"view 1\"\n"
                          "[[setups]]\nname = \"aimed\"\n[setups.\"Spot Light\"]\n"
                          "\"Spotlight Y\" = -1\n\"Spotlight Z\" = -1\n\"Cutoff\" = 30\n";
  std::string out = temp.file("report");
  GradeRun run = grade(temp, {"--cases", plain, "--out", out, folder.string()});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("vexel-grade: warning: " + warning), std::string::npos) << run.errors;
  EXPECT_NE(readFile(out + "/index.html").find(warning), std::string::npos);
  // Only the light the reference reads is named.
  EXPECT_EQ(run.errors.find("point light"), std::string::npos) << run.errors;

  GradeRun lit = grade(temp, {"--cases", aimed, "--out", temp.file("aimed"), folder.string()});
  ASSERT_EQ(lit.status, 0) << lit.errors;
  EXPECT_EQ(lit.errors.find("warning"), std::string::npos) << lit.errors;
}

// A failing submission is told what it gets wrong; a passing one is told
// nothing, and --no-diagnosis draws no probe at all. A clear finding in the
// worst case spares the second case's probes, and a probe that clears the
// difference keeps no pictures (they would agree: a black difference shows
// nothing). A mistake no probe clears, the normal left in object space, is
// named by the catalog of known mistakes, in both cases probed.
TEST(VexelGradeGLTest, FailingSubmissionIsToldTheIngredientItGetsWrong) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  std::string frag = vaultText("sample_shader.frag");
  const std::string ambient = "vec3 colour = gl_FrontLightModelProduct.sceneColor.rgb;";
  ASSERT_NE(frag.find(ambient), std::string::npos);
  frag.replace(frag.find(ambient), ambient.size(), "vec3 colour = gl_FrontMaterial.emission.rgb;");
  makeSubmission(batch / "no-ambient", vaultText("sample_shader.vert"), frag);
  std::string vert = vaultText("sample_shader.vert");
  const std::string normal = "eyeNormal = gl_NormalMatrix * gl_Normal;";
  ASSERT_NE(vert.find(normal), std::string::npos);
  vert.replace(vert.find(normal), normal.size(), "eyeNormal = gl_Normal;");
  makeSubmission(batch / "object-normal", vert, vaultText("sample_shader.frag"));
  solutionSubmission(batch / "solution");
  for (bool diagnose : {true, false}) {
    std::string out = temp.file(diagnose ? "with" : "without");
    // The shipped setups: two cases of two setups fail.
    std::vector<std::string> args = {"--cases", VEXEL_RUN_DIR "/cases/default.toml", "--shapes",
                                     "Sphere", "--views", "1", "--size", "160x120", "--jobs", "2",
                                     "--out", out, batch.string()};
    if (!diagnose) args.insert(args.begin(), "--no-diagnosis");
    GradeRun run = grade(temp, args);
    ASSERT_EQ(run.status, 0) << run.table;

    GradeResult failed, passed;
    std::string error;
    ASSERT_TRUE(ResultJson::readFile(out + "/no-ambient/result.json", failed, error)) << error;
    ASSERT_TRUE(ResultJson::readFile(out + "/solution/result.json", passed, error)) << error;
    EXPECT_EQ(failed.status, "failed");
    EXPECT_EQ(passed.status, "passed");
    EXPECT_TRUE(passed.findings.empty());
    std::vector<std::string> probePictures;
    for (const auto& entry : fs::directory_iterator(out + "/no-ambient"))
      if (entry.path().filename().string().find(".probe-") != std::string::npos)
        probePictures.push_back(entry.path().filename());
    if (!diagnose) {
      EXPECT_TRUE(failed.findings.empty());
      EXPECT_TRUE(probePictures.empty());
      continue;
    }
    ASSERT_FALSE(failed.findings.empty());
    const Finding& first = failed.findings[0];
    EXPECT_EQ(first.ingredient, "scene ambient");
    EXPECT_NE(first.sentence.find("scene ambient light is black"), std::string::npos)
        << first.sentence;
    ASSERT_FALSE(first.evidence.empty());
    const ProbeEvidence& proof = first.evidence[0];
    EXPECT_EQ(proof.probe, "scene ambient black");
    EXPECT_GT(proof.beforeShape, 0.005);
    EXPECT_LE(proof.afterShape, 0.005);
    EXPECT_TRUE(probePictures.empty());
    EXPECT_TRUE(proof.student.empty() && proof.difference.empty());
    EXPECT_NE(readFile(out + "/grades.csv").find(",scene ambient,no,"), std::string::npos);
    std::set<std::string> probed;
    for (const Finding& f : failed.findings)
      for (const ProbeEvidence& e : f.evidence) probed.insert(e.caseName);
    EXPECT_EQ(probed, std::set<std::string>{proof.caseName});

    GradeResult geometry;
    ASSERT_TRUE(ResultJson::readFile(out + "/object-normal/result.json", geometry, error)) << error;
    ASSERT_EQ(geometry.findings.size(), 1u);
    EXPECT_EQ(geometry.findings[0].ingredient, "normals");
    EXPECT_EQ(geometry.findings[0].mistake, "the normal left in object space");
    EXPECT_EQ(geometry.findings[0].sentence,
              "Your picture matches the reference with the normal left in object space: check "
              "that the normal is turned into eye space with gl_NormalMatrix.");
    EXPECT_NE(readFile(out + "/object-normal/result.json")
                  .find("\"mistake\": \"the normal left in object space\""),
              std::string::npos);
  }
}

// The run's own folders, in the report folder and beside it (where the
// tests' runs keep their temporary files), once a run has ended.
size_t leftBehind(const TempFolder& temp, const std::string& out) {
  return (fs::exists(out) ? runFolders(out).size() : 0) + runFolders(temp.path).size();
}

// Whether process `pid` catches SIGINT yet (it is still being loaded
// before): waited for up to half a minute.
bool catchesInterrupt(pid_t pid) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0 &&
          (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1))
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Ctrl-C at any moment from the program's first instruction on: while the
// class is found and the reference drawn (the first seconds), and midway
// through the batch. The run ends with
// status 2, says how many are left, and leaves none of its folders; the
// class page, grades.csv and --report-only name those with no result.
TEST(VexelGradeGLTest, InterruptedRunSaysWhatIsLeftAndLeavesNothingBehind) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  solutionSubmission(batch / "a");
  makeSubmission(batch / "b", vaultText("sample_shader.vert"), slowFragment());
  solutionSubmission(batch / "c");
  const std::vector<std::string> options = {"--shapes", "Sphere",  "--views", "1",
                                            "--size",   "128x128", "--jobs",  "1"};
  for (int milliseconds : {0, 300, 1000, 2500}) {
    const std::string out = temp.file("early-" + std::to_string(milliseconds));
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--out", out, batch.string()});
    pid_t pid = launchGrade(temp, args);
    EXPECT_TRUE(catchesInterrupt(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    kill(pid, SIGINT);
    const int status = waitGrade(pid);
    const std::string errors = readFile(temp.file("table.txt.err"));
    EXPECT_EQ(status, 2) << milliseconds << " ms: " << errors;
    EXPECT_NE(errors.find(" of 3 not graded; run the same command again"), std::string::npos)
        << milliseconds << " ms: " << errors;
    EXPECT_NE(errors.find("vexel-grade: interrupted: "), std::string::npos) << errors;
    EXPECT_EQ(leftBehind(temp, out), 0u) << milliseconds << " ms";
  }

  // Midway: "a" graded, "b" drawing.
  const std::string out = temp.file("midway");
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--out", out, batch.string()});
  pid_t pid = launchGrade(temp, args);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto bStarted = [&] {
    if (!fs::exists(out + "/a/result.json")) return false;
    for (const std::string& run : runFolders(out))
      for (const auto& entry : fs::directory_iterator(run))
        if (fs::exists(entry.path() / "b")) return true;
    return false;
  };
  while (!bStarted() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(bStarted());
  kill(pid, SIGINT);
  EXPECT_EQ(waitGrade(pid), 2);
  const std::string errors = readFile(temp.file("table.txt.err"));
  EXPECT_NE(errors.find("vexel-grade: interrupted: 2 of 3 not graded; run the same command again"),
            std::string::npos)
      << errors;
  EXPECT_EQ(leftBehind(temp, out), 0u);
  EXPECT_EQ(field(readFile(out + "/a/result.json"), "status"), "passed");
  const std::string csv = readFile(out + "/grades.csv");
  EXPECT_NE(csv.find("\nb,not-graded,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nc,not-graded,"), std::string::npos) << csv;
  const std::string page = readFile(out + "/index.html");
  EXPECT_NE(page.find("No grade"), std::string::npos);
  EXPECT_NE(page.find("b (no result)"), std::string::npos);
  EXPECT_NE(page.find("c (no result)"), std::string::npos);

  GradeRun report = grade(temp, {"--report-only", "--out", out});
  EXPECT_EQ(report.status, 2) << report.errors;
  EXPECT_NE(report.errors.find("2 students of the class have no result: b, c"), std::string::npos)
      << report.errors;
}

// A status that is no verdict is never read as a grade: the run names the
// student on the terminal and the class page, with the next step, and
// ends with status 2, also when the reports are only rebuilt.
TEST(VexelGradeGLTest, StudentWithoutAVerdictIsNamedAndTheRunSaysSo) {
  TempFolder temp;
  fs::path batch = fs::path(temp.path) / "batch";
  makeSubmission(batch / "slow", vaultText("sample_shader.vert"), slowFragment());
  solutionSubmission(batch / "good");
  const std::string out = temp.file("report");
  GradeRun run = grade(temp, {"--timeout", "2", "--shapes", "Sphere", "--views", "1", "--size",
                              "64x64", "--out", out, batch.string()});
  EXPECT_EQ(run.status, 2);
  const std::string message = field(readFile(out + "/slow/result.json"), "message");
  EXPECT_NE(message.find("2 s of processor time"), std::string::npos) << message;
  EXPECT_NE(message.find("--retry"), std::string::npos) << message;
  EXPECT_NE(message.find("--timeout"), std::string::npos) << message;
  EXPECT_NE(run.errors.find("1 student has no grade: slow (timed-out)"), std::string::npos)
      << run.errors;
  const std::string page = readFile(out + "/index.html");
  EXPECT_NE(page.find("No grade"), std::string::npos);
  EXPECT_NE(page.find("slow (timed-out)"), std::string::npos);
  EXPECT_EQ(page.find("good (passed)"), std::string::npos);

  GradeRun report = grade(temp, {"--report-only", "--out", out});
  EXPECT_EQ(report.status, 2);
  EXPECT_NE(report.errors.find("1 student has no grade: slow (timed-out)"), std::string::npos)
      << report.errors;
}

// The diagnosis draws its probes after the status is recorded, within the
// same memory allowance: a probe that reaches the limit ends the
// diagnosis, never the status (without the diagnosis the student fails).
// And when the diagnosis runs out of its own time, the verdict stands and
// the page says the findings are partial.
TEST(VexelGradeGLTest, DiagnosisThatRunsOutLeavesTheStatusAndSaysSo) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "large";
  makeSubmission(folder, readFile(VEXEL_RUN_DIR "/shader.vert"),
                 readFile(VEXEL_RUN_DIR "/shader.frag"));
  // The diagnosis gets the budget it has with the default --timeout (the
  // grade itself keeps the test's generous one): at this size its probes
  // and known mistakes may run out of memory or of that budget, and either
  // way the status stands. Under AddressSanitizer a worker's memory is
  // mostly the checker's own (shadow and quarantine), so the grade itself
  // reaches this allowance, and the checker's report of a failed mmap can
  // hang the worker: the allowance is tried only in a plain build.
#if !defined(__SANITIZE_ADDRESS__)
  setenv("VEXEL_GRADE_DIAGNOSIS_SECONDS", "20", 1);
  GradeRun run = grade(temp, {"--cases", VEXEL_RUN_DIR "/cases/default.toml", "--shapes", "Sphere",
                              "--views", "1", "--size", "2048x2048", "--memory", "384", "--out",
                              temp.file("report"), folder.string()});
  unsetenv("VEXEL_GRADE_DIAGNOSIS_SECONDS");
  EXPECT_EQ(field(readFile(temp.file("report/large/result.json")), "status"), "failed")
      << run.table << run.errors;
  EXPECT_EQ(run.status, 0) << run.table << run.errors;
#endif

  // Its own time: a budget no diagnosis fits in.
  setenv("VEXEL_GRADE_DIAGNOSIS_SECONDS", "0.01", 1);
  GradeRun cut =
      grade(temp, {"--cases", VEXEL_RUN_DIR "/cases/default.toml", "--shapes", "Sphere", "--views",
                   "1", "--size", "160x120", "--out", temp.file("cut"), folder.string()});
  unsetenv("VEXEL_GRADE_DIAGNOSIS_SECONDS");
  EXPECT_EQ(cut.status, 0) << cut.table << cut.errors;
  const std::string json = readFile(temp.file("cut/large/result.json"));
  EXPECT_EQ(field(json, "status"), "failed");
  EXPECT_EQ(field(json, "findings_partial"), "true");
  EXPECT_NE(readFile(temp.file("cut/large/index.html")).find("The findings are partial"),
            std::string::npos);
  EXPECT_NE(readFile(temp.file("cut/index.html")).find("findings partial"), std::string::npos);
}

// A reference that reaches the memory limit, even one that drew, stops the
// run before any student is graded: each would be out of memory for the
// grader's sake. Tried at limits around where drawing the reference at
// this size begins to fit, so one of them reaches the limit and draws.
TEST(VexelGradeGLTest, ReferenceBeyondTheMemoryLimitStopsTheRun) {
  TempFolder temp;
  fs::path folder = fs::path(temp.path) / "batch";
  // Graded without drawing: only the reference costs memory.
  makeSubmission(folder / "nothing", readFile(VEXEL_RUN_DIR "/shader.vert"), "");
  for (int megabytes = 214; megabytes <= 246; megabytes += 4) {
    const std::string out = temp.file("report-" + std::to_string(megabytes));
    GradeRun run = grade(temp, {"--cases", VEXEL_RUN_DIR "/cases/default.toml", "--shapes",
                                "Sphere", "--views", "1", "--size", "2048x2048", "--memory",
                                std::to_string(megabytes), "--out", out, folder.string()});
    const bool reached = run.errors.find("--memory") != std::string::npos;
    if (!reached) continue;
    EXPECT_EQ(run.status, 3) << megabytes << " MB: " << run.errors;
    EXPECT_NE(run.errors.find("the reference cannot be drawn within --memory"), std::string::npos)
        << megabytes << " MB: " << run.errors;
    EXPECT_FALSE(fs::exists(out + "/nothing")) << megabytes << " MB";
  }
}

// A case named like a probe of another case: the probe's pictures keep
// names of their own, and never write through the case's reference
// picture, which is the run's shared one. Both setups are the same
// light, so both cases' reference pictures are the same.
TEST(VexelGradeGLTest, ProbePicturesNeverTakeACasesPicture) {
  TempFolder temp;
  std::string setup =
      "[setups.\"Point Light\"]\n\"Light X\" = 0\n\"Light Y\" = 2\n\"Light Z\" = -6\n"
      "[setups.Scene]\n\"ln(Specular Exponent)\" = 1.2\n\"Specular Color\" = [0.6, 0.9, 0.5]\n";
  const std::string cases = temp.file("cases.toml");
  std::ofstream(cases) << "shapes = [\"Sphere\"]\n[[views]]\nname = \"view 1\"\n"
                       << "[[setups]]\nname = \"back light\"\n"
                       << setup << "[[setups]]\nname = \"back light probe specular colour black\"\n"
                       << setup;
  fs::path batch = fs::path(temp.path) / "batch";
  for (const char* name : {"first", "second"})
    makeSubmission(batch / name, readFile(VEXEL_RUN_DIR "/shader.vert"),
                   readFile(VEXEL_RUN_DIR "/shader.frag"));
  const std::string out = temp.file("report");
  GradeRun run = grade(
      temp, {"--cases", cases, "--size", "96x96", "--jobs", "1", "--out", out, batch.string()});
  EXPECT_EQ(run.status, 0) << run.table << run.errors;
  for (const char* name : {"first", "second"}) {
    const std::string folder = out + "/" + name + "/";
    GradeResult result;
    std::string error;
    ASSERT_TRUE(ResultJson::readFile(folder + "result.json", result, error)) << error;
    EXPECT_EQ(result.status, "failed");
    ASSERT_FALSE(result.findings.empty()) << name;
    ASSERT_EQ(result.cases.size(), 2u);
    std::set<std::string> caseNames;
    for (const CaseResult& c : result.cases)
      caseNames.insert({c.student, c.reference, c.difference, c.signedDifference});
    for (const Finding& f : result.findings)
      for (const ProbeEvidence& e : f.evidence)
        for (const std::string& file : {e.student, e.reference, e.difference})
          EXPECT_EQ(caseNames.count(file), 0u) << file;
    EXPECT_TRUE(picture(folder + result.cases[0].reference) ==
                picture(folder + result.cases[1].reference))
        << name;
  }
}
