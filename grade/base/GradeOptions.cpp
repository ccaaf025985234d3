/*
 * Turns the grader's command line into this object's fields. Every option is registered with CLI11
 * as plain text and checked by its own callback, which throws a ValidationError whose message
 * names the option, what it accepts and what was typed. Before parsing, an argument such as
 * "--out=" is split into the option and an empty argument. After parsing, unknown options are
 * refused with a nearest-name suggestion, the options actually given are recorded in `given` so
 * they can win over a cases file, and rules that join several options are checked last.
 */
#include "GradeOptions.h"

#include <strings.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "NearestName.h"

// The array's order is what shapeIndex() returns, and the literal 7 in the constructor and
// shapeIndex() must stay equal to its length.
const char* const GradeOptions::kShapeNames[7] = {"Sphere",      "Cube",   "Cylinder",  "Torus",
                                                  "Icosahedron", "Teapot", "Revolution"};

// An exact, case-sensitive match: "Torus" gives 3 but "torus" gives -1, whereas --shapes matches
// without case and stores the spelling from kShapeNames.
int GradeOptions::shapeIndex(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == kShapeNames[i]) return i;
  return -1;
}

namespace {
// Empty text is refused first because strtod on "" stops at the terminator and would report 0.
// errno is cleared so an earlier ERANGE is not mistaken for this one; "1e999" fails on ERANGE,
// "0.5%" fails on the trailing text, and "inf" or "nan" fail on isfinite.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Accepts any number with no fraction, so "3.0" gives 3 and "1e2" gives 100, while "2.5" is
// refused; the bound of ±1e9 keeps the cast inside int.
bool parseInt(const std::string& text, int& value) {
  double d;
  if (!parseNumber(text, d) || d != std::floor(d) || d < -1e9 || d > 1e9) return false;
  value = static_cast<int>(d);
  return true;
}

// Empty items are kept rather than dropped: "Sphere,,Cube" gives three items, the middle one
// empty, and a trailing comma gives a final empty item, so --shapes reports them as the unknown
// shape "".
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t from = 0;
  while (true) {
    size_t comma = text.find(',', from);
    std::string item =
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // Spaces around the names are a typing habit, not part of a name.
    size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
    // When a is found, b is found too, so b - a + 1 is the trimmed length; an item of only spaces
    // becomes empty.
    items.push_back(a == std::string::npos ? std::string() : item.substr(a, b - a + 1));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return items;
}

// The library words a missing value as "--out: 1 required TEXT missing" and
// a flag given a value as "force was given a disallowed flag override"; the
// option's name leads both.
std::string mismatchMessage(const std::string& what) {
  // The name ends at the first ':' or space. "--out: 1 required TEXT missing" gives "--out needs a
  // value"; "force was given a disallowed flag override" gives "force", which gains "--" and
  // yields "--force takes no value"; a one-letter name gains a single "-".
  std::string name = what.substr(0, what.find_first_of(": "));
  if (name.rfind("-", 0) != 0) name = (name.size() == 1 ? "-" : "--") + name;
  if (what.find("flag override") != std::string::npos) return name + " takes no value";
  return name + " needs a value";
}
}  // namespace

// Every shape is drawn by default. hardware_concurrency() may report 0 when the count is unknown,
// in which case one job is used.
GradeOptions::GradeOptions() {
  shapes.assign(kShapeNames, kShapeNames + 7);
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
         "  --cases FILE        the cases to draw and how they are judged (TOML; its\n"
         "                      keys: \"Cases file reference\" in 'man vexel-grade');\n"
         "                      the options below win over it [the built-in cases,\n"
         "                      share/vexel/cases/default.toml; examples beside it]\n"
         "  --shapes LIST       comma-separated shapes [Sphere,Cube,Cylinder,Torus,\n"
         "                      Icosahedron,Teapot,Revolution]\n"
         "  --quality Q         High, Medium, Low or Poor [Medium]\n"
         "  --views N           N camera positions round each shape, in place of the\n"
         "                      cases' views [the cases': 3 and a close-up]\n"
         "  --size WxH          picture size [550x600]\n"
         "  --tolerance T       allowed difference per channel, in 1/255 [0]\n"
         "  --max-share S       largest share of the shape's differing pixels that\n"
         "                      passes, as a fraction or a percentage; also the\n"
         "                      floor's unless --max-share-floor is given [0.5%]\n"
         "  --max-share-floor S the same for the floor's pixels [--max-share]\n"
         "  --time S            the clock of every frame (the Perlin programs animate\n"
         "                      from it), in seconds [1]\n"
         "  --out DIR           report folder [./grade-report]\n"
         "  --timeout S         processor seconds a submission's grading may take,\n"
         "                      counted over the worker and all its threads, so a busy\n"
         "                      machine does not shorten it; a worker that does not\n"
         "                      run at all is stopped after 30 times S of wall time.\n"
         "                      The diagnosis of a failing one gets S more [20]\n"
         "  --jobs N            submissions graded at once [number of cores]\n"
         "  --memory MB         memory a submission's grading may take, in MB [1024]\n"
         "  --force             grade again submissions that have a result\n"
         "  --retry             grade again submissions that timed out, crashed or ran\n"
         "                      out of memory; other results stand while their files\n"
         "                      and the settings are unchanged\n"
         "  --gpu               let the driver render on a GPU; the software renderer\n"
         "                      grades otherwise, the same on every machine\n"
         "  --results-json FILE write the course platform's results file (exactly\n"
         "                      one submission)\n"
         "  --points P          the total of the cases' points: the cases file's scaled\n"
         "                      to P, or P shared evenly [the file's, else 100]\n"
         "  --part K/N          grade only the K-th of N parts, by a hash of each\n"
         "                      submission's name (one of N cluster tasks); writes\n"
         "                      no class report\n"
         "  --report-only       grade nothing; rebuild the reports in --out (no FOLDER),\n"
         "                      naming the students no part has graded (status 2)\n"
         "  --gradebook FILE    fill the course site's grading sheet (CSV with , ; or\n"
         "                      tabs, UTF-8 or UTF-16): a copy, gradebook-filled.csv,\n"
         "                      goes into --out and is filled again as grades change\n"
         "                      (points from the sheet, else --points); a student\n"
         "                      with no verdict keeps the sheet's cell (status 2)\n"
         "  --grade-column NAME the sheet's column to fill, \"<name> (<id>)\", in a\n"
         "                      sheet with a column per assignment\n"
         "  --redraw-reference  draw the reference frames again for every submission\n"
         "                      rather than once per run (slower; same results)\n"
         "  --no-diagnosis      do not draw a failing submission's cases again under\n"
         "                      probes to name the ingredient it gets wrong\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "\n"
         "Exit status: 0 every submission graded, 1 usage error (options or the cases\n"
         "file), 2 some submission could not be graded (timed out, crashed, out of\n"
         "memory), the results file could not be written or the run was interrupted,\n"
         "3 run folder or reference unusable, or the report folder could not be\n"
         "written or does not exist.\n";
}

// The order is a non-empty VEXEL_DATA_DIR, then share/vexel beside the directory that holds the
// executable, then the source tree's folder fixed at build time.
std::string GradeOptions::defaultRunDir(const std::string& executable) {
  namespace fs = std::filesystem;
  if (const char* data = std::getenv("VEXEL_DATA_DIR"))
    if (*data) return data;
  std::error_code ec;
  // The running program's own file, wherever PATH found it.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // argv[0] is resolved only when /proc/self/exe cannot be read; an empty name fails here and
  // leads to the source-tree default.
  if (ec) self = fs::canonical(executable, ec);
  if (!ec) {
    fs::path installed = self.parent_path() / ".." / "share" / "vexel";
    // An error from is_directory counts as no installed data. weakly_canonical removes the ".."
    // from the returned path.
    if (fs::is_directory(installed, ec)) return fs::weakly_canonical(installed, ec).string();
  }
  return VEXEL_SOURCE_RUN_DIR;
}

bool GradeOptions::parse(int argc, char** argv, std::string& error) {
  CLI::App app;
  // The usage text is our own (usage()), printed by the caller.
  app.set_help_flag();
  // Unknown options are collected and named in our own words below.
  app.allow_extras();
  // An option given twice takes its last value, as a re-typed command line
  // expects.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto flag = [&](const char* names, bool& target) {
    // Without an override, "--force=yes" raises an ArgumentMismatch, which mismatchMessage() words
    // as "--force takes no value".
    app.add_flag(names, target)->disable_flag_override();
  };
  // Every value is taken as text and checked here, so that each message
  // names the option, what it accepts and what was given.
  auto option = [&](const char* name, std::function<void(const std::string&)> take) {
    app.add_option_function<std::string>(name, std::move(take));
  };
  // ValidationError is a CLI::ParseError, so a throw from any option callback ends parse() in the
  // ParseError handler below, and its text becomes `error`.
  auto fail = [](const std::string& message) { throw CLI::ValidationError(message); };
  auto was = [](const std::string& value) { return ", not \"" + value + "\""; };

  // Tells an explicit --run, even an empty one, apart from the default, so defaultRunDir() is
  // consulted only when --run is absent.
  bool runGiven = false;
  flag("-h,--help", help);
  flag("--version", version);
  flag("--force", force);
  flag("--retry", retry);
  flag("--gpu", gpu);
  flag("--report-only", reportOnly);
  flag("--redraw-reference", redrawReference);
  flag("--no-diagnosis", noDiagnosis);
  option("--run", [&](const std::string& value) {
    runDir = value;
    runGiven = true;
  });
  option("--reference", [&](const std::string& value) { reference = value; });
  option("--shapes", [&](const std::string& value) {
    // Case-insensitive, and each shape is stored in its canonical spelling once, in the order
    // typed: "cube,Sphere,CUBE" gives {"Cube", "Sphere"}.
    shapes.clear();
    for (const std::string& name : splitList(value)) {
      const char* found = nullptr;
      for (const char* shape : kShapeNames)
        if (strcasecmp(shape, name.c_str()) == 0) found = shape;
      if (!found)
        fail("unknown shape \"" + name +
             "\" (Sphere, Cube, Cylinder, Torus, Icosahedron, Teapot, Revolution)");
      if (std::find(shapes.begin(), shapes.end(), found) == shapes.end()) shapes.push_back(found);
    }
  });
  option("--quality", [&](const std::string& value) {
    const char* levels[] = {"High", "Medium", "Low", "Poor"};
    const char* found = nullptr;
    for (const char* level : levels)
      if (strcasecmp(level, value.c_str()) == 0) found = level;
    // The matched level's canonical spelling is stored, so "low" becomes "Low".
    if (!found) fail("--quality must be High, Medium, Low or Poor" + was(value));
    quality = found;
  });
  option("--views", [&](const std::string& value) {
    if (!parseInt(value, views) || views < 1 || views > 36)
      fail("--views must be a whole number from 1 to 36" + was(value));
  });
  option("--size", [&](const std::string& value) {
    // The value is split at the first 'x' or 'X': "550x600" gives 550 by 600, while "550" or
    // "x600" fail, the second because the width text is empty.
    size_t x = value.find_first_of("xX");
    if (x == std::string::npos || !parseInt(value.substr(0, x), width) ||
        !parseInt(value.substr(x + 1), height) || width < 1 || height < 1 || width > 8192 ||
        height > 8192)
      fail("--size must be WIDTHxHEIGHT, each from 1 to 8192" + was(value));
  });
  option("--tolerance", [&](const std::string& value) {
    if (!parseNumber(value, tolerance) || tolerance < 0 || tolerance > 255)
      fail("--tolerance must be a number from 0 to 255" + was(value));
  });
  auto share = [&](const char* name, double& target) {
    option(name, [&, name](const std::string& value) {
      // A trailing '%' changes both the bound and the scale: "0.5%" is checked against 100 and
      // stored as 0.005, "0.005" is checked against 1, and "50" with no '%' is refused as above 1.
      bool percent = !value.empty() && value.back() == '%';
      std::string number = percent ? value.substr(0, value.size() - 1) : value;
      if (!parseNumber(number, target) || target < 0 || target > (percent ? 100 : 1))
        fail(std::string(name) + " must be a fraction (0.005) or a percentage (0.5%)" + was(value));
      if (percent) target /= 100;
    });
  };
  share("--max-share", maxShare);
  share("--max-share-floor", maxShareFloor);
  // A name option followed by another option lost its value: the parser
  // would take the option for the name.
  auto named = [&](const char* name, const char* what, std::string& target) {
    option(name, [&, name, what](const std::string& value) {
      // A value that starts with "--" is taken as an option that swallowed this one's value:
      // "--cases --shapes Cube" fails with "--cases needs a file name after it, not the option
      // --shapes".
      if (value.empty() || value.rfind("--", 0) == 0)
        fail(std::string(name) + " needs " + what + " after it" +
             (value.empty() ? "" : ", not the option " + value));
      target = value;
    });
  };
  named("--cases", "a file name", casesFile);
  option("--time", [&](const std::string& value) {
    if (!parseNumber(value, time) || time < 0 || time > 1e6)
      fail("--time must be a number of seconds from 0 to 1000000" + was(value));
  });
  named("--out", "a folder name", outDir);
  option("--timeout", [&](const std::string& value) {
    // The accepted range is above 0 and at most 86400 seconds.
    if (!parseNumber(value, timeout) || timeout <= 0 || timeout > 86400)
      fail("--timeout must be a number of seconds above 0" + was(value));
  });
  option("--jobs", [&](const std::string& value) {
    if (!parseInt(value, jobs) || jobs < 1 || jobs > 256)
      fail("--jobs must be a whole number from 1 to 256" + was(value));
  });
  option("--memory", [&](const std::string& value) {
    int mb = 0;
    // The accepted range is 64 to 1048576 megabytes.
    if (!parseInt(value, mb) || mb < 64 || mb > 1048576)
      fail("--memory must be a whole number of megabytes from 64 to 1048576" + was(value));
    memoryMb = mb;
  });
  named("--results-json", "a file name", resultsJson);
  option("--points", [&](const std::string& value) {
    if (!parseNumber(value, points) || points < 0)
      fail("--points must be a number of at least 0" + was(value));
  });
  option("--gradebook", [&](const std::string& value) {
    if (value.empty()) fail("--gradebook needs a file name");
    gradebook = value;
  });
  option("--grade-column", [&](const std::string& value) {
    if (value.empty()) fail("--grade-column needs a column name");
    gradeColumn = value;
  });
  option("--part", [&](const std::string& value) {
    size_t slash = value.find('/');
    // "2/5" sets partIndex 2 and partCount 5; "3/2" and "0/4" are refused.
    if (slash == std::string::npos || !parseInt(value.substr(0, slash), partIndex) ||
        !parseInt(value.substr(slash + 1), partCount) || partCount < 1 || partIndex < 1 ||
        partIndex > partCount || partCount > 100000) {
      // parseInt may already have written either field, so both go back to 0, the value that means
      // no --part, before the throw.
      partIndex = partCount = 0;
      fail("--part must be K/N with 1 <= K <= N" + was(value));
    }
  });
  app.add_option("folders", folders);

  // "--out=" gives an empty value, as typed; the parser would take the next
  // argument instead, so it gets the empty value as an argument of its own.
  std::vector<std::string> args;
  bool optionsEnded = false;
  // Only arguments before "--" are split, and only those longer than three characters, so "--=" is
  // passed through unchanged; "--out=" becomes "--out" followed by "".
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    optionsEnded = optionsEnded || arg == "--";
    bool empty = !optionsEnded && arg.size() > 3 && arg.rfind("--", 0) == 0 &&
                 arg.find('=') == arg.size() - 1;
    if (empty) arg.pop_back();
    args.push_back(arg);
    if (empty) args.push_back("");
  }
  // The parser takes the arguments last first.
  std::reverse(args.begin(), args.end());

  try {
    app.parse(args);
  } catch (const CLI::ArgumentMismatch& e) {
    error = mismatchMessage(e.what());
    return false;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }
  // The extras keep the "--" that ended the options; the folders after it
  // are already in place.
  std::vector<std::string> names;
  // Only long names are offered as suggestions; "-h" and the positional "folders" do not start
  // with "--".
  for (const CLI::Option* known : app.get_options())
    if (known->get_name().rfind("--", 0) == 0) names.push_back(known->get_name());
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    // Any "=value" is cut off, so "--outdir=x" is reported as "--outdir" with a suggestion drawn
    // from the long names.
    std::string typed = extra.substr(0, extra.find('='));
    error = "unknown option " + typed + didYouMean(typed, names);
    return false;
  }
  // The options given win over the cases file.
  for (const CLI::Option* option_ : app.get_options())
    if (option_->count() > 0) given.insert(option_->get_name());
  // Help and version return before the checks on folders, so "--help" alone succeeds.
  if (help || version) return true;
  if (shapes.empty()) {
    error = "--shapes names no shape";
    return false;
  }
  if (reportOnly && partCount > 0) {
    error = "--part grades a slice; --report-only grades nothing";
    return false;
  }
  if (reportOnly && !folders.empty()) {
    error =
        "--report-only rebuilds the reports in --out from their results and takes no "
        "submission folder, not \"" +
        folders[0] + "\"";
    return false;
  }
  if (!reportOnly && folders.empty()) {
    error = "no submission folder given";
    return false;
  }
  // argv[0] is used only as defaultRunDir()'s fallback, and is "" when argc is 0.
  if (!runGiven) runDir = defaultRunDir(argc > 0 ? argv[0] : "");
  // The floor follows the shape's share unless it was given: "--max-share 2%" alone sets both to
  // 0.02.
  if (!given.count("--max-share-floor")) maxShareFloor = maxShare;
  return true;
}
