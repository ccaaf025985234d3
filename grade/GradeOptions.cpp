/*
 * Turns vexel-grade's command line into GradeOptions' fields, which the constructor presets to all
 * seven shapes and one job per core. parse() walks argv once, accepting both "--opt=value" and
 * "--opt value". Each option checks its value and either stores it or returns false with a message
 * in error, and a later occurrence of an option replaces an earlier one. After the loop, parse()
 * checks how the options combine, and only then, if --run was not given, looks up the default run
 * folder. usage() is the matching help text.
 */
#include "GradeOptions.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

// This order fixes the index shapeIndex returns and the order of shapes when --shapes is not
// given. parse() matches these names case-insensitively, but shapeIndex matches them exactly.
const char* const GradeOptions::kShapeNames[7] = {"Sphere",      "Cube",   "Cylinder",  "Torus",
                                                  "Icosahedron", "Teapot", "Revolution"};

// Exact, case-sensitive match; returns -1 for an unknown name.
int GradeOptions::shapeIndex(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kShapeNames[i]) return i;
  return -1;
}

namespace {
// Accepts only text that strtod reads in full as a finite number: "", "1.5x", "inf", "nan" and
// out-of-range values such as "1e999" (errno ERANGE) all fail.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Whole numbers go through strtod, so "3.0" and "1e2" are accepted as 3 and 100, while "2.5" is
// refused. The ±1e9 bound keeps the cast within int's range.
bool parseInt(const std::string& text, int& value) {
  double d;
  if (!parseNumber(text, d) || d != std::floor(d) || d < -1e9 || d > 1e9) return false;
  value = static_cast<int>(d);
  return true;
}

// Splits at every comma and keeps empty items: "Cube,,Torus" gives "Cube", "", "Torus", and ""
// gives one empty item, which parse then refuses as an unknown shape.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t from = 0;
  while (true) {
    size_t comma = text.find(',', from);
    std::string item =
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // Spaces around the names are a typing habit, not part of a name.
    size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
    // An all-blank item becomes empty; whenever a is found, b is found too, since both look for
    // the same characters.
    items.push_back(a == std::string::npos ? std::string() : item.substr(a, b - a + 1));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return items;
}
}  // namespace

GradeOptions::GradeOptions() {
  shapes.assign(kShapeNames, kShapeNames + 7);
  // hardware_concurrency may return 0 when the count is unknown; one job is used then.
  unsigned cores = std::thread::hardware_concurrency();
  jobs = cores > 0 ? static_cast<int>(cores) : 1;
}

const char* GradeOptions::usage() {
  return "Usage: vexel-grade [options] FOLDER...\n"
         "Grades shader homework without a window: renders each submission's\n"
         "\"shader.vert\"/\"shader.frag\" and a solution shader on every case and\n"
         "compares the pictures. A FOLDER holding shader files is one submission;\n"
         "any other FOLDER's sub-folders are the submissions.\n"
         "\n"
         "Options (default in brackets):\n"
         "  --run DIR           run folder with checkers.png, curves/ and the solution\n"
         "                      sources [$VEXEL_DATA_DIR, else the installed data, else\n"
         "                      the source tree's run/]\n"
         "  --reference CHOICE  solution to compare with, by panel label or program\n"
         "                      name [\"Solution Shader (textureless)\"]\n"
         "  --shapes LIST       comma-separated shapes [Sphere,Cube,Cylinder,Torus,\n"
         "                      Icosahedron,Teapot,Revolution]\n"
         "  --quality Q         High, Medium, Low or Poor [Medium]\n"
         "  --views N           camera positions per shape [3]\n"
         "  --size WxH          picture size [550x600]\n"
         "  --tolerance T       allowed difference per channel, in 1/255 [0]\n"
         "  --max-share S       largest share of differing pixels that passes, as a\n"
         "                      fraction or a percentage [0.5%]\n"
         "  --out DIR           report folder [./grade-report]\n"
         "  --timeout S         seconds allowed per submission [20]\n"
         "  --jobs N            submissions graded at once [number of cores]\n"
         "  --force             grade again submissions that have a result\n"
         "  --results-json FILE write the course platform's results file (exactly\n"
         "                      one submission)\n"
         "  --points P          points shared between the cases in that file [100]\n"
         "  --part K/N          grade only every N-th submission from the K-th on (one\n"
         "                      of N cluster tasks); writes no class report\n"
         "  --report-only       grade nothing; rebuild the reports in --out\n"
         "  --redraw-reference  draw the reference frames again for every submission\n"
         "                      rather than once per run (slower; same results)\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "\n"
         "Exit status: 0 every submission graded, 1 usage error, 2 some submission\n"
         "could not be graded (timed out, crashed), 3 run folder or reference unusable.\n";
}

// Order of choice: a non-empty VEXEL_DATA_DIR, then ../share/vexel beside the running executable
// if that folder exists, else VEXEL_SOURCE_RUN_DIR.
std::string GradeOptions::defaultRunDir(const std::string& executable) {
  namespace fs = std::filesystem;
  if (const char* data = std::getenv("VEXEL_DATA_DIR"))
    if (*data) return data;
  std::error_code ec;
  // The running program's own file, wherever PATH found it.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Falls back to argv[0] when /proc/self/exe cannot be read. canonical resolves a relative name
  // against the current folder, so a bare name found through PATH fails unless such a file is also
  // there.
  if (ec) self = fs::canonical(executable, ec);
  if (!ec) {
    fs::path installed = self.parent_path() / ".." / "share" / "vexel";
    if (fs::is_directory(installed, ec)) return fs::weakly_canonical(installed, ec).string();
  }
  return VEXEL_SOURCE_RUN_DIR;
}

bool GradeOptions::parse(int argc, char** argv, std::string& error) {
  bool runGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInline = false;
    // "--opt=value" as well as "--opt value".
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    // Without an inline value this takes the next argument even when it starts with '-': "--out
    // --force" names the folder "--force".
    auto takeValue = [&]() {
      if (hasInline) return true;
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // A flag refuses an inline value: "--force=yes" is an error, not a way to set true.
    auto flag = [&](bool& target) {
      if (hasInline) {
        error = arg + " takes no value";
        return false;
      }
      target = true;
      return true;
    };

    if (arg == "--help" || arg == "-h") {
      if (!flag(help)) return false;
    } else if (arg == "--version") {
      if (!flag(version)) return false;
    } else if (arg == "--force") {
      if (!flag(force)) return false;
    } else if (arg == "--report-only") {
      if (!flag(reportOnly)) return false;
    } else if (arg == "--redraw-reference") {
      if (!flag(redrawReference)) return false;
    } else if (arg == "--run") {
      if (!takeValue()) return false;
      runDir = value;
      runGiven = true;
    } else if (arg == "--reference") {
      if (!takeValue()) return false;
      reference = value;
    } else if (arg == "--shapes") {
      if (!takeValue()) return false;
      // Each --shapes replaces the whole list, including the constructor's default of all seven.
      shapes.clear();
      // Names match case-insensitively but are stored in kShapeNames' spelling, and repeats are
      // dropped keeping the first order: "torus, Cube,TORUS" gives Torus, Cube.
      for (const std::string& name : splitList(value)) {
        const char* found = nullptr;
        for (const char* shape : kShapeNames)
          if (strcasecmp(shape, name.c_str()) == 0) found = shape;
        if (!found) {
          error = "unknown shape \"" + name +
                  "\" (Sphere, Cube, Cylinder, Torus, Icosahedron, Teapot, Revolution)";
          return false;
        }
        bool twice = false;
        for (const std::string& s : shapes) twice = twice || s == found;
        if (!twice) shapes.push_back(found);
      }
    } else if (arg == "--quality") {
      if (!takeValue()) return false;
      const char* levels[] = {"High", "Medium", "Low", "Poor"};
      bool ok = false;
      for (const char* level : levels)
        if (strcasecmp(level, value.c_str()) == 0) {
          // Stores the listed spelling, so "low" becomes "Low".
          quality = level;
          ok = true;
        }
      if (!ok) {
        error = "--quality must be High, Medium, Low or Poor, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--views") {
      if (!takeValue()) return false;
      if (!parseInt(value, views) || views < 1 || views > 36) {
        error = "--views must be a whole number from 1 to 36, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--size") {
      if (!takeValue()) return false;
      // Splits at the first x or X: "640x480" gives 640 by 480, while "640x" fails because
      // parseNumber refuses the empty text.
      size_t x = value.find_first_of("xX");
      if (x == std::string::npos || !parseInt(value.substr(0, x), width) ||
          !parseInt(value.substr(x + 1), height) || width < 1 || height < 1 || width > 8192 ||
          height > 8192) {
        error = "--size must be WIDTHxHEIGHT, each from 1 to 8192, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--tolerance") {
      if (!takeValue()) return false;
      // A fractional tolerance such as 1.5 is accepted here.
      if (!parseNumber(value, tolerance) || tolerance < 0 || tolerance > 255) {
        error = "--tolerance must be a number from 0 to 255, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--max-share") {
      if (!takeValue()) return false;
      // A trailing % marks a percentage, so "0.5%" becomes 0.005, the same as "0.005". Without it
      // the value must be at most 1, so "0.5" means half of the pixels, not half a percent.
      bool percent = !value.empty() && value.back() == '%';
      std::string number = percent ? value.substr(0, value.size() - 1) : value;
      if (!parseNumber(number, maxShare) || maxShare < 0 || (percent && maxShare > 100) ||
          (!percent && maxShare > 1)) {
        error =
            "--max-share must be a fraction (0.005) or a percentage (0.5%), not \"" + value + "\"";
        return false;
      }
      if (percent) maxShare /= 100;
    } else if (arg == "--out") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "--out needs a folder name";
        return false;
      }
      outDir = value;
    } else if (arg == "--timeout") {
      if (!takeValue()) return false;
      // Must be above 0 and at most one day (86400 s).
      if (!parseNumber(value, timeout) || timeout <= 0 || timeout > 86400) {
        error = "--timeout must be a number of seconds above 0, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--jobs") {
      if (!takeValue()) return false;
      if (!parseInt(value, jobs) || jobs < 1 || jobs > 256) {
        error = "--jobs must be a whole number from 1 to 256, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--results-json") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "--results-json needs a file name";
        return false;
      }
      resultsJson = value;
    } else if (arg == "--points") {
      if (!takeValue()) return false;
      if (!parseNumber(value, points) || points < 0) {
        error = "--points must be a number of at least 0, not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--part") {
      if (!takeValue()) return false;
      size_t slash = value.find('/');
      // K and N count from 1. On failure both are reset to 0, because a partCount above 0 is what
      // the check after the loop reads as a slice being given.
      if (slash == std::string::npos || !parseInt(value.substr(0, slash), partIndex) ||
          !parseInt(value.substr(slash + 1), partCount) || partCount < 1 || partIndex < 1 ||
          partIndex > partCount || partCount > 100000) {
        error = "--part must be K/N with 1 <= K <= N, not \"" + value + "\"";
        partIndex = partCount = 0;
        return false;
      }
    } else if (arg == "--") {
      // Everything after "--" is a folder, even a name starting with '-'.
      for (++i; i < argc; ++i) folders.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      folders.push_back(arg);
    }
  }
  // --help and --version skip the remaining checks, so they work without any folder.
  if (help || version) return true;
  if (shapes.empty()) {
    error = "--shapes names no shape";
    return false;
  }
  if (reportOnly && partCount > 0) {
    error = "--part grades a slice; --report-only grades nothing";
    return false;
  }
  if (!reportOnly && folders.empty()) {
    error = "no submission folder given";
    return false;
  }
  // The default is resolved only after the loop, so --run given anywhere wins and the lookup is
  // skipped. An empty argv passes "" as the executable.
  if (!runGiven) runDir = defaultRunDir(argc > 0 ? argv[0] : "");
  return true;
}
