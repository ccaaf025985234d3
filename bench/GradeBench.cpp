// The grader's cost. One submission (the shipped student pair, the 21
// cases of the window's start scene) graded in this process as a worker
// grades it, against a bare loop in the same process that makes the same
// kind of headless context and framebuffer, compiles the same two programs
// and draws and reads back the same 42 frames: once as that (shown), and
// once with the bare loop also writing the three pictures of each case with
// the same writer, beside the next case as the grader does (the target:
// what the grader adds to drawing and to the pictures it must write). The
// same with the reference frames drawn beforehand, as a run shares them:
// the worker draws only the student's frames, and so does the bare loop,
// which writes the same pictures. Then a batch of 40 submissions through
// the real program: --jobs 1 against --jobs 2 on the two cores (shown), and
// --jobs 1 held to one core against --jobs 2 on two (the target: how much
// of a second core a batch turns into speed), and --jobs 2 with the
// reference frames drawn once for the run against --redraw-reference,
// every worker drawing them again (the target: how much of a batch that
// sharing saves).
// Before those, the built-in cases (shapes × views × setups, with the
// close-up and the floor's depth pass) against the window's start scene
// alone, the 21 cases the grader drew before setups existed: what grading
// every term costs per submission, the target at most 2.5 times.
// Then what the diagnosis costs: a failing submission (the shipped pair)
// graded with the built-in cases as a worker of a run grades it (the
// reference frames drawn once beforehand) with the diagnosis against
// without (the target at most 1.8: the catalog of known mistakes is
// compiled and drawn on its worst case, then the probes, since the shipped
// pair matches no known mistake), and a passing one (the reference's own
// sources), which compiles no variant and draws no probe (at most 1.02).
// All but the diagnosis' own figures grade without it, as they were set
// to: the shipped pair fails, and its probes are frames no bare loop draws.
// Sides alternate in blocks and each ratio is the median over the blocks.
// A second argument "cases" stops after the built-in cases' figure;
// "diagnosis" gives the diagnosis' figures alone; "batch" the batch's
// figures against in-process grading and the bare student frames alone
// (batchFigures()), which the full run gives last; "once" one grade for a
// profiler (gradeOnceForProfile()).
// Run from the run folder (scripts/bench.sh does).
#include <GL/glew.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "CaseRenderer.h"
#include "CurveFile.h"
#include "Dialogs.h"
#include "DrawState.h"
#include "GradeOptions.h"
#include "GradePlan.h"
#include "HeadlessContext.h"
#include "PixelDifference.h"
#include "PngWriter.h"
#include "Primitives.h"
#include "ReferenceCheck.h"
#include "Revolution.h"
#include "Scene.h"
#include "ShaderProgram.h"
#include "SubmissionFinder.h"
#include "Worker.h"
#include "vault.h"
// The toolkit's solid shapes, after GLEW.
#include <FL/glut.H>

namespace fs = std::filesystem;

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void result(const char* name, const std::vector<double>& ratios, const char* target) {
  if (ratios.empty()) return;
  printf("RESULT %s %.3f %s %.3f %.3f\n", name, median(ratios), target,
         *std::min_element(ratios.begin(), ratios.end()),
         *std::max_element(ratios.begin(), ratios.end()));
  fflush(stdout);
}

GradeSettings defaultSettings() {
  GradeOptions options;
  GradeSettings s;
  s.reference = "Solution Shader (textureless)";
  s.program = "sample_shader";
  s.referenceChoice = 2;
  s.shapes = options.shapes;
  s.version = "bench";
  // The shipped pair fails: its probes are the diagnosis' own figure, and
  // the bare loops draw no probe.
  s.diagnose = false;
  return s;
}

// The scene's setting and nothing else of it: its ambient light, its three
// lights, its material and the student's brightness. The programs branch on
// the kind of each light and the pictures compress as fast as their
// content allows, so the bare loop costs what the grader does only when it
// draws the very same frames (main() checks that it does).
class SceneSetting : public Scene {
 public:
  void place() { placeLightsAndMaterial(); }
  float studentBrightness() { return brightness.getValue(); }
};

// The frames of one grade, drawn with nothing but the scene's setting, the
// two programs, the same primitives at the same tessellation, the floor,
// and the camera. With `pictures`, a folder, each case's three pictures go
// there too, under the grader's names: written with the grader's writer on
// a thread beside the next case, as the grader writes them. The time
// includes taking the context down, as the grader's does.
// What a bare loop draws: both frames of each case; only the student's,
// the reference's being the ones drawn beforehand (as a run shares them);
// or only the reference's, kept for such a loop.
enum class Sides { Both, StudentOnly, ReferenceOnly };

// The reference frames of every case, in case order, and the folder where
// their pictures were written once.
struct BareReferences {
  std::vector<std::vector<unsigned char>> frames;
  std::string pictures;
};

double bareLoop(const GradeSettings& s, const std::string& pictures = "", Sides sides = Sides::Both,
                BareReferences* references = nullptr) {
  double begin = now();
  {
    HeadlessContext context;
    std::string error;
    if (!context.create(s.width, s.height, error)) {
      fprintf(stderr, "%s\n", error.c_str());
      exit(1);
    }
    ShaderProgram student("shader.vert", "shader.frag");
    ShaderProgram reference("sample_shader.vert", "sample_shader.frag");
    if (sides != Sides::ReferenceOnly) student.load();
    if (sides != Sides::StudentOnly) reference.load();
    std::vector<ShaderProgram*> drawn;
    if (sides != Sides::ReferenceOnly) drawn.push_back(&student);
    if (sides != Sides::StudentOnly) drawn.push_back(&reference);
    size_t caseIndex = 0;
    SceneSetting setting;
    student.use();
    glUniform1f(glGetUniformLocation(student.programName(), "brightness"),
                setting.studentBrightness());
    const size_t bytes = size_t(s.width) * s.height * 4;
    std::vector<unsigned char> sets[2][3];
    for (auto& set : sets)
      for (auto& frame : set) frame.resize(bytes);
    int current = 0;
    std::future<void> written;
    Camera camera(s.width, s.height);
    const int n = 20;  // Medium
    for (size_t shape = 0; shape < s.shapes.size(); ++shape) {
      for (int view = 1; view <= int(s.views.size()); ++view) {
        auto& set = sets[current];
        int side = sides == Sides::ReferenceOnly ? 1 : 0;
        for (ShaderProgram* program : drawn) {
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          camera.applyProjection();
          camera.applyView();
          glRotatef(-float(s.views[size_t(view - 1)].turn), 0, 1, 0);
          setting.place();
          program->use();
          // Each shape turned as the scene turns it, so that it covers the
          // same pixels.
          switch (shape) {
            case 0:
              glRotatef(-90, 1, 0, 0);
              glutSolidSphere(1.0, n, n);
              break;
            case 1:
              glRotatef(-45, 0, 1, 0);
              glutSolidCube(2.0);
              break;
            case 2:
              glRotatef(90, 1, 0, 0);
              drawCylinder(1.8, 1.0, 1.8);
              break;
            case 3:
              glutSolidTorus(0.5, 1.0, n, n);
              break;
            case 4:
              glutSolidIcosahedron();
              break;
            case 5:
              glutSolidTeapot(1.0);
              break;
            default:
              drawRevolution(1.0);
          }
          // The floor as the scene draws it: in the view's frame, not the shape's.
          camera.applyView();
          glRotatef(-float(s.views[size_t(view - 1)].turn), 0, 1, 0);
          glBegin(GL_QUADS);
          glNormal3f(0, 1, 0);
          glVertex3f(-10, -2, -10);
          glVertex3f(10, -2, -10);
          glVertex3f(10, -2, 10);
          glVertex3f(-10, -2, 10);
          glEnd();
          glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, set[side++].data());
        }
        const size_t k = caseIndex++;
        if (pictures.empty()) continue;
        std::string name;
        for (const char* c = GradeOptions::kShapeNames[shape]; *c; ++c)
          name += char(std::tolower(static_cast<unsigned char>(*c)));
        name += "-" + std::to_string(view);
        if (sides == Sides::ReferenceOnly) {
          references->frames.push_back(set[1]);
          std::string error;
          PngWriter::writeRGB(pictures + "/" + name + "-reference.png", s.width, s.height,
                              set[1].data(), error);
          continue;
        }
        const unsigned char* referenceFrame =
            sides == Sides::StudentOnly ? references->frames[k].data() : set[1].data();
        differencePixels(set[0].data(), referenceFrame, set[2].data(), bytes / 4);
        if (written.valid()) written.get();
        const std::string base = pictures + "/" + name;
        // The reference's picture written once, and linked, as a run does.
        const std::string linked =
            sides == Sides::StudentOnly ? references->pictures + "/" + name + "-reference.png" : "";
        written = std::async(std::launch::async, [&set, &s, base, linked]() {
          std::string error;
          PngWriter::writeRGB(base + "-student.png", s.width, s.height, set[0].data(), error);
          if (linked.empty()) {
            PngWriter::writeRGB(base + "-reference.png", s.width, s.height, set[1].data(), error);
          } else {
            std::error_code ec;
            fs::remove(base + "-reference.png", ec);
            fs::create_hard_link(linked, base + "-reference.png", ec);
          }
          PngWriter::writeDifference(base + "-difference.png", s.width, s.height, set[2].data(),
                                     error);
        });
        current = 1 - current;
      }
    }
    if (written.valid()) written.get();
    glUseProgram(0);
  }
  return now() - begin;
}

// Whether every picture the bare loop wrote in `bare` is, byte for byte,
// the grader's picture of the same name in `graded`.
bool samePictures(const std::string& bare, const std::string& graded) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(bare)) {
    const std::string name = entry.path().filename().string();
    std::ifstream a(entry.path(), std::ios::binary), b(graded + "/" + name, std::ios::binary);
    std::string x((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    std::string y((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    if (!b || x != y) {
      fprintf(stderr, "the bare loop's %s is not the grader's\n", name.c_str());
      return false;
    }
    ++compared;
  }
  return compared > 0;
}

double gradeOnce(const GradeSettings& s, const Submission& submission, const std::string& runDir,
                 const std::string& out) {
  // A fresh working folder and result folder, as the parent of a run
  // makes them for each worker.
  const std::string work = out + "/work", results = out + "/result";
  fs::remove_all(work);
  fs::remove_all(results);
  fs::create_directories(work);
  fs::create_directories(results);
  char here[4096];
  if (!getcwd(here, sizeof here)) exit(1);
  double begin = now();
  int status = Worker::gradeSubmission(submission, s, runDir, results, work);
  double took = now() - begin;
  if (status != 0) fprintf(stderr, "the grade ended with %d\n", status);
  if (status != 0 || chdir(here) != 0) exit(1);
  return took;
}

// `prefix` goes before the command (a CPU affinity, say), `options` after
// the grader's name.
double batchOnce(const std::string& folder, const std::string& out, int jobs,
                 const std::string& prefix = "", const std::string& options = "") {
  // Without the diagnosis, which has a figure of its own: these measure
  // how a batch uses the cores and the shared reference frames.
  std::string command = prefix + "'" + VEXEL_GRADE_PROGRAM + "' " + options +
                        " --no-diagnosis --force --jobs " + std::to_string(jobs) + " --out '" +
                        out + "' '" + folder + "' >/dev/null";
  double begin = now();
  if (system(command.c_str()) != 0) {
    fprintf(stderr, "batch failed: %s\n", command.c_str());
    exit(1);
  }
  return now() - begin;
}

// The diagnosis' cost, with the built-in cases and the run's reference
// frames: a failing and a passing submission, each graded with the
// diagnosis against without, side by side in blocks.
int diagnosisFigures(int blocks, const std::string& runDir, const std::string& temp,
                     const Submission& failing) {
  GradeSettings with;
  std::string error;
  if (!planGrade(GradeOptions(), with, error)) {
    fprintf(stderr, "the built-in cases: %s\n", error.c_str());
    return 1;
  }
  with.version = "bench";
  const std::string frames = temp + "/diagnosis-reference", work = temp + "/diagnosis-check";
  fs::create_directories(frames);
  fs::create_directories(work);
  if (ReferenceCheck::run(with, runDir, work, false, temp + "/diagnosis-renderer", frames) != 0 ||
      chdir(runDir.c_str()) != 0)
    return 1;
  with.sharedPictures = frames;
  GradeSettings without = with;
  without.diagnose = false;

  // The reference's own pair as a student's: it passes.
  const std::string passFolder = temp + "/passing";
  fs::create_directories(passFolder);
  for (const char* kind : {"vert", "frag"}) {
    const std::string name = std::string("sample_shader.") + kind;
    char* text = decryptEntry(SHADER_DATA[findEntry(name.c_str())], SHADER_KEY);
    std::ofstream(passFolder + "/shader." + kind, std::ios::binary) << text;
    delete[] text;
  }
  SubmissionFinder finder(temp + "/diagnosis-report");
  finder.find({passFolder}, error);
  if (finder.submissions.empty()) return 1;
  const Submission passing = finder.submissions[0];

  auto grade = [&](const GradeSettings& s, const Submission& submission) {
    double took = gradeOnce(s, submission, runDir, temp + "/diagnosis");
    if (chdir(runDir.c_str()) != 0) exit(1);
    return took;
  };
  auto median3 = [](const std::function<double()>& run) { return median({run(), run(), run()}); };
  std::vector<double> failRatios, passRatios;
  for (int b = 0; b < blocks; ++b) {
    double failWith = median3([&] { return grade(with, failing); });
    double failWithout = median3([&] { return grade(without, failing); });
    // The passing pair's two sides run the same code, so what tells them
    // apart is the order they run in: pairs run in both orders, the
    // block's figure their median.
    std::vector<double> passTimes[2], pairRatios;
    for (int pair = 0; pair < 6; ++pair) {
      const bool withFirst = pair % 2 == 0;
      double first = grade(withFirst ? with : without, passing);
      double second = grade(withFirst ? without : with, passing);
      double passWith = withFirst ? first : second, passWithout = withFirst ? second : first;
      passTimes[0].push_back(passWith);
      passTimes[1].push_back(passWithout);
      pairRatios.push_back(passWith / passWithout);
    }
    printf(
        "failing submission: %.3f s with the diagnosis, %.3f s without; passing: %.3f s, "
        "%.3f s\n",
        failWith, failWithout, median(passTimes[0]), median(passTimes[1]));
    failRatios.push_back(failWith / failWithout);
    passRatios.push_back(median(pairRatios));
  }
  result("grade_failing_with_vs_without_diagnosis", failRatios, "<=1.8");
  result("grade_passing_with_vs_without_diagnosis", passRatios, "<=1.02");
  return 0;
}

// Runs `body` with this process (and every thread it starts) on one core,
// and llvmpipe drawing on the calling thread, as a worker of a batch draws.
double onOneCore(const std::function<double()>& body) {
  cpu_set_t all, one;
  sched_getaffinity(0, sizeof all, &all);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  sched_setaffinity(0, sizeof one, &one);
  double took = body();
  sched_setaffinity(0, sizeof all, &all);
  return took;
}

// A batch of `count` copies of the shipped pair with the built-in cases, as
// a teacher runs it (--jobs 2 on the two cores, the diagnosis off as in the
// other batch figures), against the same submissions graded in this
// process one after another on one core (the run's reference frames drawn
// once first, as the batch draws them), and against a bare loop on one core
// that, for each submission, makes a context, compiles the student's pair
// and draws and reads back its frames of every case, writing nothing: what
// a class costs at the least once the reference's side is shared. Per core:
// the batch's time is counted on each of the cores it has.
int batchFigures(int blocks, const std::string& runDir, const std::string& temp,
                 const Submission& student) {
  GradeSettings s;
  std::string error;
  if (!planGrade(GradeOptions(), s, error)) {
    fprintf(stderr, "the built-in cases: %s\n", error.c_str());
    return 1;
  }
  s.version = "bench";
  s.diagnose = false;
  const int count = 20;
  const std::string batch = temp + "/class";
  for (int i = 0; i < count; ++i) {
    const std::string folder = batch + "/student" + std::to_string(10 + i);
    fs::create_directories(folder);
    fs::copy_file(runDir + "/shader.vert", folder + "/shader.vert");
    fs::copy_file(runDir + "/shader.frag", folder + "/shader.frag");
  }
  setenv("LP_NUM_THREADS", "0", 1);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  auto inProcess = [&]() {
    return onOneCore([&]() {
      double begin = now();
      const std::string frames = temp + "/in-process-frames", work = temp + "/in-process-check";
      fs::remove_all(frames);
      fs::remove_all(work);
      fs::create_directories(frames);
      fs::create_directories(work);
      if (ReferenceCheck::run(s, runDir, work, false, frames + "/renderer", frames) != 0 ||
          chdir(runDir.c_str()) != 0)
        exit(1);
      GradeSettings shared = s;
      shared.sharedPictures = frames;
      for (int i = 0; i < count; ++i) {
        gradeOnce(shared, student, runDir, temp + "/in-process");
        if (chdir(runDir.c_str()) != 0) exit(1);
      }
      return now() - begin;
    });
  };
  auto bare = [&]() {
    return onOneCore([&]() {
      double begin = now();
      std::vector<std::uint8_t> pixels;
      std::vector<std::uint32_t> depth;
      for (int i = 0; i < count; ++i) {
        CaseRenderer renderer(s);
        std::string error;
        if (!renderer.setUp(error, false) || !renderer.loadStudent(error)) {
          fprintf(stderr, "the bare loop: %s\n", error.c_str());
          exit(1);
        }
        for (const GradeSettings::Case& c : s.cases()) {
          renderer.prepareCase(c);
          renderer.drawFrame(true, c);
          renderer.readFrame(pixels, depth);
        }
      }
      return now() - begin;
    });
  };
  std::vector<double> perMinute, vsBare, vsInProcess;
  for (int b = 0; b < blocks; ++b) {
    const double graded = batchOnce(batch, temp + "/out", 2);
    const double alone = inProcess();
    const double least = bare();
    printf(
        "%d submissions: batch --jobs 2 %.2f s, in this process on one core %.2f s, bare "
        "student frames on one core %.2f s\n",
        count, graded, alone, least);
    fflush(stdout);
    perMinute.push_back(count / (graded / 60.0) / cores);
    vsBare.push_back(graded * cores / least);
    vsInProcess.push_back(alone / (graded * cores));
  }
  result("grade_batch_per_minute_per_core", perMinute, ">=90");
  result("grade_batch_vs_bare_student_frames", vsBare, "<=1.15");
  result("grade_batch_vs_in_process", vsInProcess, ">=0.9");
  return 0;
}

// One grade with the built-in cases, as a worker of a run makes it (the
// run's reference frames in `frames`, the diagnosis off), for a profiler
// to count: "GradeBench 1 once FRAMES [SOURCES]". The first call draws the
// frames into the empty folder `frames` and grades nothing, so that the
// profiled call runs the worker's part alone (under callgrind,
// --toggle-collect=Worker::gradeSubmission*). SOURCES, a folder with a
// student's pair, is graded in place of the run folder's own.
int gradeOnceForProfile(const std::string& runDir, const std::string& frames,
                        const std::string& temp, const std::string& sources) {
  GradeSettings s;
  std::string error;
  if (!planGrade(GradeOptions(), s, error)) {
    fprintf(stderr, "the built-in cases: %s\n", error.c_str());
    return 1;
  }
  s.version = "bench";
  s.diagnose = false;
  if (!fs::exists(frames + "/renderer")) {
    fs::create_directories(frames);
    fs::create_directories(temp + "/check");
    return ReferenceCheck::run(s, runDir, temp + "/check", false, frames + "/renderer", frames);
  }
  s.sharedPictures = frames;
  SubmissionFinder finder(temp + "/report");
  finder.find({sources.empty() ? runDir : sources}, error);
  if (finder.submissions.empty()) return 1;
  double took = gradeOnce(s, finder.submissions[0], runDir, temp + "/once");
  printf("one grade, built-in cases, the run's reference frames: %.3f s\n", took);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::max(5, atoi(argv[1])) : 5;
  dialogHandlers().alert = [](const char* message) { fprintf(stderr, "alert: %s\n", message); };
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 1;
  const std::string runDir = cwd;
  if (!fs::exists(runDir + "/shader.vert")) {
    fprintf(stderr, "run this from the run folder\n");
    return 1;
  }
  openDefaultCurveFile();
  char pattern[] = "/tmp/vexel-grade-bench-XXXXXX";
  const std::string temp = mkdtemp(pattern);

  // One submission: the shipped pair, graded in this process.
  GradeSettings settings = defaultSettings();
  SubmissionFinder finder(temp + "/report");
  std::string error;
  finder.find({runDir}, error);
  const std::vector<Submission>& found = finder.submissions;
  if (argc > 3 && std::string(argv[2]) == "once") {
    int status = gradeOnceForProfile(runDir, argv[3], temp, argc > 4 ? argv[4] : "");
    fs::remove_all(temp);
    return status;
  }
  if (argc > 2 && std::string(argv[2]) == "batch") {
    int status = batchFigures(blocks, runDir, temp, found[0]);
    fs::remove_all(temp);
    return status;
  }
  if (argc > 2 && std::string(argv[2]) == "diagnosis") {
    int status = diagnosisFigures(blocks, runDir, temp, found[0]);
    fs::remove_all(temp);
    return status;
  }
  // The built-in cases against the start scene's 21, side by side.
  GradeSettings builtIn;
  if (!planGrade(GradeOptions(), builtIn, error)) {
    fprintf(stderr, "the built-in cases: %s\n", error.c_str());
    return 1;
  }
  builtIn.version = "bench";
  builtIn.diagnose = false;
  std::vector<double> costRatios, builtInSeconds, builtInPerMinute;
  auto median3 = [](const std::function<double()>& run) { return median({run(), run(), run()}); };
  for (int b = 0; b < blocks; ++b) {
    auto gradeWith = [&](const GradeSettings& s) {
      double took = gradeOnce(s, found[0], runDir, temp + "/cost");
      if (chdir(runDir.c_str()) != 0) exit(1);
      return took;
    };
    double start = median3([&] { return gradeWith(settings); });
    double all = median3([&] { return gradeWith(builtIn); });
    printf("one submission: %d built-in cases %.3f s, %d start-scene cases %.3f s\n",
           builtIn.caseCount(), all, settings.caseCount(), start);
    costRatios.push_back(all / start);
    builtInSeconds.push_back(all);
    builtInPerMinute.push_back(60.0 / all);
  }
  result("grade_builtin_cases_vs_start_cases", costRatios, "<=2.5");
  result("grade_builtin_cases_seconds_per_submission", builtInSeconds, "-");
  result("grade_builtin_cases_submissions_per_minute_one_core", builtInPerMinute, "-");
  if (diagnosisFigures(blocks, runDir, temp, found[0]) != 0) return 1;
  if (argc > 2 && std::string(argv[2]) == "cases") {
    fs::remove_all(temp);
    return 0;
  }

  std::vector<double> oneRatios, withPictures;
  const std::string barePictures = temp + "/bare";
  fs::create_directories(barePictures);
  // Each side of a block is the median of three runs: one run of each is
  // short enough for a passing burst of load to spoil it.
  for (int b = 0; b < blocks; ++b) {
    double graded = median3([&] {
      double took = gradeOnce(settings, found[0], runDir, temp + "/one");
      if (chdir(runDir.c_str()) != 0) exit(1);
      return took;
    });
    double bare = median3([&] { return bareLoop(settings); });
    double bareWithPictures = median3([&] { return bareLoop(settings, barePictures); });
    // The comparison only means something while both draw the same frames.
    if (b == 0 && !samePictures(barePictures, temp + "/one/result")) return 1;
    printf("one submission: grade %.3f s, bare loop %.3f s, with the pictures %.3f s\n", graded,
           bare, bareWithPictures);
    oneRatios.push_back(graded / bare);
    withPictures.push_back(graded / bareWithPictures);
  }
  result("grade_one_submission_vs_bare_loop", oneRatios, "-");
  result("grade_one_submission_vs_bare_loop_with_pictures", withPictures, "<=1.25");

  // The same submission graded as a worker of a run grades it: the
  // reference frames drawn once beforehand by the run's check, the worker
  // drawing only the student's. Against a bare loop that draws only the
  // student's frames, compares them with reference frames it drew
  // beforehand, and writes the same pictures (the reference's written once
  // and linked, as a run does). Neither side's beforehand is timed.
  const std::string sharedFrames = temp + "/reference", checkWork = temp + "/check";
  fs::create_directories(sharedFrames);
  fs::create_directories(checkWork);
  if (ReferenceCheck::run(settings, runDir, checkWork, false, temp + "/renderer", sharedFrames) !=
          0 ||
      chdir(runDir.c_str()) != 0)
    return 1;
  GradeSettings sharedSettings = settings;
  sharedSettings.sharedPictures = sharedFrames;
  BareReferences bareReferences;
  bareReferences.pictures = temp + "/bare-reference";
  fs::create_directories(bareReferences.pictures);
  bareLoop(settings, bareReferences.pictures, Sides::ReferenceOnly, &bareReferences);
  const std::string studentOnly = temp + "/bare-student";
  fs::create_directories(studentOnly);
  std::vector<double> studentOnlyRatios;
  for (int b = 0; b < blocks; ++b) {
    double graded = median3([&] {
      double took = gradeOnce(sharedSettings, found[0], runDir, temp + "/shared");
      if (chdir(runDir.c_str()) != 0) exit(1);
      return took;
    });
    double bare = median3(
        [&] { return bareLoop(settings, studentOnly, Sides::StudentOnly, &bareReferences); });
    if (b == 0 && !samePictures(studentOnly, temp + "/shared/result")) return 1;
    printf("one submission, reference frames shared: grade %.3f s, bare loop %.3f s\n", graded,
           bare);
    studentOnlyRatios.push_back(graded / bare);
  }
  result("grade_one_submission_shared_vs_student_only_bare_loop", studentOnlyRatios, "<=1.3");

  // A batch of 40 copies of the shipped pair through the program.
  const std::string batch = temp + "/batch";
  for (int i = 0; i < 40; ++i) {
    char name[32];
    snprintf(name, sizeof name, "student%02d", i);
    fs::create_directories(batch + "/" + name);
    fs::copy_file(runDir + "/shader.vert", batch + "/" + name + "/shader.vert");
    fs::copy_file(runDir + "/shader.frag", batch + "/" + name + "/shader.frag");
  }
  std::vector<double> speedups, scaling, perMinute, sharing;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (int b = 0; b < blocks; ++b) {
    double one = batchOnce(batch, temp + "/out", 1);
    double oneCore = batchOnce(batch, temp + "/out", 1, "taskset -c 0 ");
    double two = batchOnce(batch, temp + "/out", 2);
    double redrawn = batchOnce(batch, temp + "/out", 2, "", "--redraw-reference");
    printf(
        "40 submissions: --jobs 1 %.2f s, on one core %.2f s, --jobs 2 %.2f s, "
        "--jobs 2 --redraw-reference %.2f s\n",
        one, oneCore, two, redrawn);
    speedups.push_back(one / two);
    scaling.push_back(oneCore / two);
    perMinute.push_back(40.0 / (two / 60.0) / cores);
    sharing.push_back(two / redrawn);
  }
  result("grade_batch_jobs1_vs_jobs2", speedups, "-");
  result("grade_batch_one_core_vs_two", scaling, ">=1.70");
  result("grade_submissions_per_minute_per_core", perMinute, "-");
  result("grade_batch_shared_vs_redrawn_reference", sharing, "<=0.65");
  if (batchFigures(blocks, runDir, temp, found[0]) != 0) return 1;
  fs::remove_all(temp);
  return 0;
}
