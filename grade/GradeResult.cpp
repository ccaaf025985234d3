/*
 * Builds the text key that says whether a stored grade is up to date. It also builds the default
 * evenly turned views and the list of cases a run draws, with each case's points, and sums up a
 * result's case results. cases() walks shapes, then views, then setups, so a case's index depends
 * on all three lists and their order.
 */
#include "GradeResult.h"

#include <cctype>
#include <cstdio>

#include "GradeOptions.h"

// Each part is followed by '|' and each list entry by ',', so moving an entry from one list to the
// next changes the key. The %.17g format prints enough digits that two different doubles never
// give the same text.
std::string GradeSettings::key() const {
  char numbers[160];
  snprintf(numbers, sizeof numbers, "%.17g|%.17g|%.17g|%dx%d|", tolerance, maxShare, maxShareFloor,
           width, height);
  std::string k = program + "|" + reference + "|" + numbers + quality + "|";
  for (const std::string& shape : shapes) k += shape + ",";
  k += "|";
  for (const GradeView& view : views) k += view.key() + ",";
  k += "|";
  for (const Setup& setup : setups) k += setup.key();
  char clock[32];
  snprintf(clock, sizeof clock, "|%.17g|", time);
  return k + clock + version + "|" + renderer + "|" + runInputs;
}

// Spreads `count` views evenly over a full turn: with 3, view 1 is at 0, view 2 at 120 and view 3
// at 240 degrees. A count of zero or less gives no views.
std::vector<GradeView> GradeSettings::turns(int count) {
  std::vector<GradeView> list;
  for (int i = 1; i <= count; ++i) {
    GradeView v;
    v.name = "view " + std::to_string(i);
    v.id = std::to_string(i);
    v.turn = 360.0 * (i - 1) / count;
    list.push_back(v);
  }
  return list;
}

std::vector<GradeSettings::Case> GradeSettings::cases() const {
  std::vector<Case> list;
  for (const std::string& shape : shapes) {
    int index = GradeOptions::shapeIndex(shape);
    std::string shapeId;
    for (char c : shape) shapeId += char(std::tolower(static_cast<unsigned char>(c)));
    for (size_t v = 0; v < views.size(); ++v) {
      for (size_t s = 0; s < setups.size(); ++s) {
        const Setup& setup = setups[s];
        // An empty list on a setup means it applies to every shape or view.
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
    // Integer division, with the setup's own case always in the count: 10 points over 3 cases give
    // 3 each, and the remaining point is given to no case.
    c.points = setup.points / count;
  }
  return list;
}

int GradeResult::casesPassed() const {
  int n = 0;
  for (const CaseResult& c : cases) n += c.passed ? 1 : 0;
  return n;
}

int GradeResult::worstCase() const {
  int worst = -1;
  for (size_t i = 0; i < cases.size(); ++i)
    if (worst < 0 || cases[i].shareCase > cases[worst].shareCase) worst = static_cast<int>(i);
  return worst;
}
