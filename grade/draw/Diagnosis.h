#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GradeResult.h"
#include "Setup.h"

class CaseRenderer;
class MistakeCatalog;
class ReferenceFrame;
struct Technique;

// Names the ingredient of the lighting a failing submission gets wrong. The
// worst failing cases are drawn again, student and reference, under probes:
// the case's own setup with one ingredient changed through the scene's
// controls, as a setup changes them (a light alone, the specular colour
// black, the spot's cone opened, the reference's own controls moved...). An
// ingredient is implicated when the difference goes away under its probe
// (within the case's own limits), when the reference's picture follows the
// probe and the student's does not, or, for a light, when the difference
// shows with that light alone and with no other. The implicated ingredients
// are ranked, the narrowest first. Before any probe, the catalog of the
// mistakes students make with the reference's technique is drawn on the
// worst failing case: a student's picture that matches one of them names
// that mistake. Every sentence speaks the reference's own words
// (Technique); when nothing is implicated, the sentence names no
// ingredient: it says what was ruled out and where the pictures differ,
// under the word "geometry".
class Diagnosis {
 public:
  // The most failing cases probed, the worst first; the next only when
  // those before give no clear finding.
  static constexpr int kCases = 2;
  // The largest frame, in pixels, that probes are drawn at.
  static constexpr double kMaxPixels = 2048.0 * 2048.0;

  Diagnosis(CaseRenderer& renderer, const GradeSettings& settings);
  ~Diagnosis();

  // Fills result.findings from the probes of its worst failing cases and
  // writes the pictures of the first finding's probe into `folder`. False
  // with a message when a picture cannot be written or the reference's
  // program cannot be loaded.
  bool diagnose(GradeResult& result, const std::string& folder, std::string& error);

  // The words a finding's ingredient is one of; an own control is "own
  // control: " and the control's label.
  static const std::vector<std::string>& vocabulary();

 private:
  struct Probe {
    enum Kind { Alone, Off, Moved, Swap, Turn };
    Kind kind = Off;
    std::string name;  // "spot light alone"
    std::string id;    // in picture names: "spot-light-alone"
    std::string ingredient;
    std::string when;  // "the spot light's cone is opened to 90 degrees"
    // Whether a student's picture that does not follow the reference's
    // implicates the ingredient: not for a light's own parts, which a
    // program that leaves the whole light out ignores too.
    bool ignoredCounts = false;
    // A control that may not be the reference's: the student's frame is
    // drawn only when the reference's picture follows it.
    bool referenceOnly = false;
    // The control an own control's probe moves: its label.
    std::string control;
    // The clock the probe draws at, in seconds; < 0 the run's.
    double clock = -1;
    std::vector<SetupValue> values;
  };
  struct Frames {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> depth;
  };
  struct Implication {
    std::string ingredient;
    int tier;
    ProbeEvidence evidence;
    size_t caseIndex;
    Probe probe;
    // A catalog match's mistake and its sentence; empty for a probe's.
    std::string mistake, sentence;
  };

  std::vector<Probe> probes(const GradeSettings::Case& c) const;
  void draw(const GradeSettings::Case& c, const Setup& setup, bool student, Frames& frames);
  CaseResult compare(const Frames& student, const Frames& reference);
  // Both programs drawn under `setup`, the floor's pixels taken from the
  // reference's, and the two compared.
  CaseResult drawBoth(const GradeSettings::Case& c, const Setup& setup, Frames& reference,
                      Frames& student);
  // The case under its own setup: the student's frame drawn, the
  // reference's the run's shared one where there is one.
  CaseResult drawBase(const GradeSettings::Case& c, Frames& reference, Frames& student);
  // Maps the run's shared reference frame of the case; false without one.
  bool mapShared(const GradeSettings::Case& c, ReferenceFrame& frame) const;
  bool within(const CaseResult& figures) const;
  void probeCase(const GradeSettings::Case& c, size_t caseIndex,
                 std::vector<Implication>& implicated);
  // The catalog's mistakes drawn on the cases: those whose picture the
  // student's matches in the first chosen case (and in the other chosen
  // ones, and in the first case it passes), the closest first.
  void matchCatalog(const std::vector<GradeSettings::Case>& cases,
                    const std::vector<size_t>& chosen, const std::vector<size_t>& passing,
                    std::vector<Implication>& implicated);
  // With nothing implicated: the shape turned about its own axis, which
  // the reference's picture does not follow on a round shape. A student's
  // that does follows the shape's own frame: normals or positions left in
  // object space.
  void turnShape(const GradeSettings::Case& c, size_t caseIndex, const Frames& student,
                 const CaseResult& before, std::vector<Implication>& implicated);
  // Where two frames differ, in words: "on the floor", "on the shape's
  // rim", "across the shape".
  std::string where(const Frames& student, const Frames& reference) const;
  std::string ruledOutSentence(const Implication& first) const;
  // Whether the implicated ingredients name one part or term (a spot's
  // cone, the specular term...) as narrower than every other.
  static bool clear(const std::vector<Implication>& implicated);
  bool writePictures(const GradeSettings::Case& c, const Probe& probe, ProbeEvidence& evidence,
                     const std::string& folder, std::string& error);
  Setup withProbe(const GradeSettings::Case& c, const Probe& probe) const;

  CaseRenderer& renderer;
  const GradeSettings& settings;
  const Technique& technique;
  std::unique_ptr<MistakeCatalog> catalog;
  // Per case probed: where its pictures differ and what its probes ruled
  // out, for the sentence when nothing is implicated.
  std::map<size_t, std::string> differsWhere;
  std::map<size_t, std::vector<std::string>> ruledOut;
  bool lightsAllDiffer = true;
  // The clock frames are drawn at: < 0 the run's; a probe moves it.
  double probeClock = -1;
  std::vector<std::uint8_t> onFloor;
  // The own controls the reference's picture did not follow in a case.
  std::set<std::string> notOwn;
  bool ownChecked = false;
  std::vector<std::uint8_t> picture;
};
