#include "GradePlan.h"

#include <strings.h>

#include <algorithm>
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

  // A message about the file leads with the place it is about.
  auto at = [&](const std::string& key) { return file.place(key) + ": "; };
  std::string wanted =
      given("--reference") ? options.reference : file.reference.value_or(options.reference);
  if (!resolveReference(wanted, settings)) {
    error = (given("--reference") ? "" : at("reference")) + "the reference \"" + wanted +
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
  std::vector<size_t> fromFile;  // each kept setup's index in the file
  for (size_t i = 0; i < file.setups.size(); ++i) {
    const Setup& setup = file.setups[i];
    for (const std::string& name : setup.references) {
      GradeSettings other;
      if (!resolveReference(name, other)) {
        error = at("setups." + std::to_string(i) + ".references") + "setup \"" + setup.name +
                "\" names the reference \"" + name +
                "\", which is not a solution shader's panel label or program name" +
                referenceNames();
        return false;
      }
    }
    if (!controls.check(setup, file.source, error)) return false;
    if (setup.appliesTo(settings.reference) || setup.appliesTo(settings.program)) {
      settings.setups.push_back(setup);
      fromFile.push_back(i);
      // Views given on the command line replace the file's, which the
      // setup's list names.
      if (given("--views")) settings.setups.back().views.clear();
    }
  }
  // Points are given to every setup or to none: a setup left without would
  // otherwise take an even share of a total nobody chose.
  for (size_t i = 0; i < file.setups.size(); ++i)
    for (size_t j = 0; j < file.setups.size(); ++j)
      if (file.setups[i].points >= 0 && file.setups[j].points < 0 && !file.pointsPerCase) {
        error = at("setups." + std::to_string(j)) + "setup \"" + file.setups[j].name +
                "\" has no points, but setup \"" + file.setups[i].name +
                "\" has: give every setup points, or points_per_case for the others";
        return false;
      }
  if (settings.setups.empty()) settings.setups.push_back(Setup());
  settings.pointsPerCase = file.pointsPerCase.value_or(-1);
  settings.deductions = file.deductions;
  settings.pointsTotal = given("--points") ? options.points : -1;
  settings.diagnose = !options.noDiagnosis;
  settings.planCases();

  std::vector<GradeSettings::Case> cases = settings.cases();
  if (cases.empty()) {
    // Only a setup's own list of shapes or views can leave nothing to draw.
    std::string key = "shapes";
    for (size_t s = 0; s < fromFile.size(); ++s)
      if (!settings.setups[s].shapes.empty()) {
        key = "setups." + std::to_string(fromFile[s]) + ".shapes";
        break;
      }
    std::string shapes;
    for (const std::string& shape : settings.shapes) shapes += (shapes.empty() ? "" : ", ") + shape;
    error = at(key) + "no case to grade: each setup for " + settings.reference +
            " is limited to shapes or views the run does not draw (it draws " + shapes + ")";
    return false;
  }
  // A case's id names its pictures and its reference frame: two cases of
  // one id would draw over each other's.
  for (size_t i = 0; i < cases.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (cases[i].id == cases[j].id) {
        size_t s = size_t(cases[i].setup);
        error = at(s < fromFile.size() ? "setups." + std::to_string(fromFile[s])
                                       : "views." + std::to_string(cases[i].view)) +
                "the cases \"" + cases[j].name + "\" and \"" + cases[i].name +
                "\" would both be named \"" + cases[i].id +
                "\" in the pictures: rename a view or a setup";
        return false;
      }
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
  // Points given per setup are shared by the setup's cases; with no points
  // in the file, the total (100 unless given) is shared evenly. A total
  // given with the file's points scales them, keeping their proportions.
  double sum = 0;
  for (Case& c : list) {
    const Setup& setup = setups[size_t(c.setup)];
    if (setup.points >= 0) {
      int count = 0;
      for (const Case& other : list) count += other.setup == c.setup;
      c.points = setup.points / count;
    }
    sum += std::max(c.points, 0.0);
  }
  bool own = true;
  for (const Case& c : list) own = own && c.points >= 0;
  const double total = pointsTotal >= 0 ? pointsTotal : 100;
  for (Case& c : list) {
    if (!own)
      c.points = total / double(list.size());
    else if (pointsTotal >= 0)
      c.points = sum > 0 ? c.points * total / sum : total / double(list.size());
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
