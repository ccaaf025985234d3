#include "GradePlan.h"

#include <strings.h>

#include <cctype>

#include "CaseFile.h"
#include "Scene.h"
#include "SceneControls.h"

bool resolveReference(const std::string& wanted, GradeSettings& settings) {
  Scene scene;
  std::vector<std::string> labels = scene.choiceLabels();
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t choice = 0; choice < labels.size(); ++choice) {
      const char* program = Scene::programOfChoice(int(choice));
      // Solutions only: not the fixed pipeline, the student's program or
      // the difference image.
      if (!program || int(choice) == Scene::studentChoice()) continue;
      bool match =
          pass == 0 ? strcasecmp(labels[choice].c_str(), wanted.c_str()) == 0 : wanted == program;
      if (match) {
        settings.reference = labels[choice];
        settings.program = program;
        settings.referenceChoice = int(choice);
        return true;
      }
    }
  }
  return false;
}

// Every solution a reference may name, a line each: "  label (program)".
static std::string referenceNames() {
  Scene scene;
  std::vector<std::string> labels = scene.choiceLabels();
  std::string names;
  for (size_t choice = 0; choice < labels.size(); ++choice) {
    const char* program = Scene::programOfChoice(int(choice));
    if (program && int(choice) != Scene::studentChoice())
      names += "\n  " + labels[choice] + " (" + program + ")";
  }
  return "; the solutions are:" + names;
}

bool planGrade(const GradeOptions& options, GradeSettings& settings, std::string& error) {
  CaseFile file;
  bool read = options.casesFile.empty()
                  ? file.parse(CaseFile::builtIn(), "cases/default.toml", error)
                  : file.load(options.casesFile, error);
  if (!read) return false;
  auto given = [&](const char* option) { return options.given.count(option) > 0; };

  std::string wanted =
      given("--reference") ? options.reference : file.reference.value_or(options.reference);
  if (!resolveReference(wanted, settings)) {
    error = "the reference \"" + wanted +
            "\" is not a solution shader's panel label or program name" + referenceNames();
    return false;
  }
  settings.tolerance =
      given("--tolerance") ? options.tolerance : file.tolerance.value_or(options.tolerance);
  settings.maxShare =
      given("--max-share") ? options.maxShare : file.maxShare.value_or(options.maxShare);
  settings.maxShareFloor = given("--max-share-floor") ? options.maxShareFloor
                           : given("--max-share")     ? options.maxShare
                                                  : file.maxShareFloor.value_or(settings.maxShare);
  settings.width = given("--size") ? options.width : file.width.value_or(options.width);
  settings.height = given("--size") ? options.height : file.height.value_or(options.height);
  settings.quality = given("--quality") ? options.quality : file.quality.value_or(options.quality);
  settings.shapes = given("--shapes") ? options.shapes : file.shapes.value_or(options.shapes);
  if (given("--views") || file.views.empty())
    settings.views = GradeSettings::turns(options.views);
  else
    settings.views = file.views;

  // Setups meant for other references are left out; a reference they name
  // must exist, or a typo would silently drop the setup from every grade.
  Scene scene;
  SceneControls controls(scene.getProperties());
  settings.setups.clear();
  for (const Setup& setup : file.setups) {
    for (const std::string& name : setup.references) {
      GradeSettings other;
      if (!resolveReference(name, other)) {
        error = "setup \"" + setup.name + "\" names the reference \"" + name +
                "\", which is not a solution shader's panel label or program name" +
                referenceNames();
        return false;
      }
    }
    if (!controls.check(setup, error)) return false;
    if (setup.appliesTo(settings.reference) || setup.appliesTo(settings.program)) {
      settings.setups.push_back(setup);
      // Views given on the command line replace the file's, which the
      // setup's list names.
      if (given("--views")) settings.setups.back().views.clear();
    }
  }
  if (settings.setups.empty()) settings.setups.push_back(Setup());

  // Points given on the command line are shared evenly, as they always were.
  settings.pointsPerCase = given("--points") ? -1 : file.pointsPerCase.value_or(-1);
  if (given("--points"))
    for (Setup& setup : settings.setups) setup.points = -1;
  settings.diagnose = !options.noDiagnosis;
  settings.planCases();
  return true;
}

// Here, not beside the rest of GradeSettings, because a case's shape is an
// index in the scene's list: the reports, which only read results, never
// plan cases.
std::vector<GradeSettings::Case> GradeSettings::cases() const {
  std::vector<Case> list;
  for (const std::string& shape : shapes) {
    int index = GradeOptions::shapeIndex(shape);
    std::string shapeId;
    for (char c : shape) shapeId += char(std::tolower(static_cast<unsigned char>(c)));
    for (size_t v = 0; v < views.size(); ++v) {
      for (size_t s = 0; s < setups.size(); ++s) {
        const Setup& setup = setups[s];
        auto listed = [](const std::vector<std::string>& list, const std::string& name) {
          if (list.empty()) return true;
          for (const std::string& entry : list)
            if (entry == name) return true;
          return false;
        };
        if (!listed(setup.shapes, shape) || !listed(setup.views, views[v].name)) continue;
        Case c{
            index,        int(v), int(s), shape + ", " + views[v].name, shapeId + "-" + views[v].id,
            pointsPerCase};
        if (!setup.name.empty()) {
          c.name += ", " + setup.name;
          c.id += "-" + setup.id();
        }
        list.push_back(c);
      }
    }
  }
  // Points given per setup are shared by the setup's cases.
  for (Case& c : list) {
    const Setup& setup = setups[size_t(c.setup)];
    if (setup.points < 0) continue;
    int count = 0;
    for (const Case& other : list) count += other.setup == c.setup;
    c.points = setup.points / count;
  }
  return list;
}

void GradeSettings::planCases() {
  caseNames.clear();
  casePoints.clear();
  for (const Case& c : cases()) {
    caseNames.push_back(c.name);
    casePoints.push_back(c.points);
  }
}
