// The command line: defaults, the forms each option accepts, and the usage
// errors that must stop a run before anything is graded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GradeOptions.h"

namespace {

// Builds an argv the way main receives it: the program name first, then a pointer to each
// argument's own characters. The args are taken by value, so those pointers stay valid until parse
// returns.
bool parse(std::vector<std::string> args, GradeOptions& options, std::string& error) {
  std::vector<char*> argv = {const_cast<char*>("vexel-grade")};
  // &a[0] of a std::string points at null-terminated characters, so each entry is a C string; an
  // empty argument still gives a valid pointer, which the case --shapes "" needs.
  for (std::string& a : args) argv.push_back(&a[0]);
  // argc counts the program name, so an empty args list passes 1.
  return options.parse(int(argv.size()), argv.data(), error);
}

TEST(GradeOptionsTest, DefaultsAndAcceptedForms) {
  GradeOptions o;
  std::string error;
  // "b c" stays one folder: an argument is never split on spaces.
  ASSERT_TRUE(parse({"a", "b c"}, o, error)) << error;
  EXPECT_EQ(o.folders, (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(o.reference, "Solution Shader (textureless)");
  EXPECT_EQ(o.shapes.size(), 7u);
  EXPECT_EQ(o.quality, "Medium");
  EXPECT_EQ(o.views, 3);
  EXPECT_EQ(o.width, 550);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.tolerance, 0);
  EXPECT_DOUBLE_EQ(o.maxShare, 0.005);
  EXPECT_EQ(o.outDir, "./grade-report");
  EXPECT_EQ(o.timeout, 20);
  // The default number of jobs is only checked to be at least 1.
  EXPECT_GE(o.jobs, 1);
  EXPECT_EQ(o.points, 100);
  EXPECT_EQ(o.time, 1);
  EXPECT_FALSE(o.force || o.retry || o.gpu || o.reportOnly);

  GradeOptions p;
  // The list mixes both option forms, --name value and --name=value, and puts folders among the
  // options; "--" ends the options, so "-odd" after it is read as a folder.
  ASSERT_TRUE(parse({"--shapes",
                     "teapot, SPHERE,teapot",
                     "--quality=poor",
                     "--size",
                     "64x48",
                     "--max-share",
                     "2%",
                     "--tolerance",
                     "1.5",
                     "--jobs",
                     "3",
                     "--time",
                     "0",
                     "--retry",
                     "--gpu",
                     "x",
                     "--views",
                     "2",
                     "--views=4",
                     "--part",
                     "2/3",
                     "--redraw-reference",
                     "--no-diagnosis",
                     "--",
                     "-odd"},
                    p, error))
      << error;
  // "teapot, SPHERE,teapot" becomes {"Teapot", "Sphere"}: spaces trimmed, case fixed and the
  // repeated teapot dropped, keeping first-seen order.
  EXPECT_EQ(p.shapes, (std::vector<std::string>{"Teapot", "Sphere"}));
  EXPECT_EQ(p.quality, "Poor");
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.height, 48);
  EXPECT_DOUBLE_EQ(p.maxShare, 0.02);
  EXPECT_DOUBLE_EQ(p.tolerance, 1.5);
  EXPECT_EQ(p.jobs, 3);
  EXPECT_EQ(p.time, 0);
  EXPECT_TRUE(p.retry && p.gpu);
  EXPECT_EQ(p.partIndex, 2);
  EXPECT_EQ(p.partCount, 3);
  EXPECT_TRUE(p.redrawReference);
  // Checked against the untouched options o, so a default of true cannot hide here.
  EXPECT_FALSE(o.redrawReference);
  EXPECT_TRUE(p.noDiagnosis);
  EXPECT_FALSE(o.noDiagnosis);
  EXPECT_EQ(o.partCount, 0);
  // The last of a repeated option counts; folders may come between options.
  EXPECT_EQ(p.views, 4);
  // "x" follows --gpu, which takes no value, so it counts as a folder.
  EXPECT_EQ(p.folders, (std::vector<std::string>{"x", "-odd"}));

  GradeOptions q;
  ASSERT_TRUE(parse({"--max-share", "0.01", "--report-only"}, q, error)) << error;
  EXPECT_DOUBLE_EQ(q.maxShare, 0.01);
  EXPECT_TRUE(q.reportOnly);
}

TEST(GradeOptionsTest, UsageErrorsNameTheProblem) {
  struct Case {
    std::vector<std::string> args;
    const char* inMessage;
  };
  // Each case gives the arguments and a piece of text the error must contain; the first has no
  // arguments at all, and the --report-only cases refuse a folder or --part.
  const std::vector<Case> cases = {
      {{}, "no submission folder"},
      {{"a", "--shapes", "Sphere,Cone"}, "Cone"},
      {{"a", "--shapes", ""}, "unknown shape"},
      {{"a", "--quality", "Ultra"}, "--quality"},
      {{"a", "--views", "0"}, "--views"},
      {{"a", "--views", "2.5"}, "--views"},
      {{"a", "--size", "550"}, "--size"},
      {{"a", "--size", "0x600"}, "--size"},
      {{"a", "--tolerance", "-1"}, "--tolerance"},
      {{"a", "--max-share", "5"}, "--max-share"},
      {{"a", "--max-share", "abc%"}, "--max-share"},
      {{"a", "--timeout", "0"}, "--timeout"},
      {{"a", "--time", "-1"}, "--time must be"},
      {{"a", "--jobs", "two"}, "--jobs"},
      {{"a", "--out"}, "--out needs a value"},
      {{"a", "--force=yes"}, "--force takes no value"},
      {{"a", "--colour"}, "unknown option --colour"},
      {{"a", "--part", "0/3"}, "--part must be"},
      {{"a", "--part", "4/3"}, "--part must be"},
      {{"a", "--part", "3"}, "--part must be"},
      {{"a", "--part", "1/x"}, "--part must be"},
      {{"--report-only", "--part", "1/2"}, "--report-only grades nothing"},
      {{"a", "--colour=red"}, "unknown option --colour"},
      {{"a", "-x"}, "unknown option -x"},
      {{"a", "--job", "2"}, "unknown option --job (did you mean \"--jobs\"?)"},
      {{"a", "--shape", "Cube"}, "unknown option --shape (did you mean \"--shapes\"?)"},
      {{"a", "--max-shares=1%"}, "unknown option --max-shares (did you mean \"--max-share\"?)"},
      {{"--cases", "--shapes", "teapot", "a"},
       "--cases needs a file name after it, not the option --shapes"},
      {{"a", "--out", "--force"}, "--out needs a folder name after it, not the option --force"},
      {{"--report-only", "a"},
       "--report-only rebuilds the reports in --out from their results "
       "and takes no submission folder, not \"a\""},
  };
  // Each case starts from fresh options, so nothing set by one case carries into the next.
  for (const Case& c : cases) {
    GradeOptions o;
    std::string error;
    std::string line;
    // The joined line is only for the failure messages.
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_FALSE(parse(c.args, o, error)) << line;
    // Only a substring is required, so a message may go on past the expected words.
    EXPECT_NE(error.find(c.inMessage), std::string::npos) << line << "-> " << error;
  }
}

}  // namespace
