#include "Diagnosis.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "CaseRenderer.h"
#include "FrameDifference.h"
#include "MistakeCatalog.h"
#include "PngWriter.h"
#include "ReferenceFrame.h"
#include "Technique.h"

namespace {

const char* const kLights[] = {"Point Light", "Directional Light", "Spot Light"};
const std::string kOwnControl = "own control: ";

// The scene's controls every solution reads, or none does: the ones left
// are some solution's own, and a probe moves each that the reference's
// picture follows.
const char* const kSharedControls[] = {
    "Use Checkered Texture", "Show Reference Unit Sphere", "Model Shape:",   "Shader To Use:",
    "Rotate Basic Shape X",  "Rotate Basic Shape Y",       "Brightness",     "Diffuse Color",
    "ln(Specular Exponent)", "Specular Color",             "Ambient Color",  "Emissive Color",
    "Scene Ambient Light"};

SetupValue number(const std::string& item, const std::string& label, double value) {
  SetupValue v;
  v.item = item;
  v.label = label;
  v.kind = SetupValue::Number;
  v.numbers[0] = value;
  return v;
}

SetupValue colour(const std::string& item, const std::string& label, double r, double g,
                  double b) {
  SetupValue v = number(item, label, r);
  v.kind = SetupValue::Colour;
  v.numbers[1] = g;
  v.numbers[2] = b;
  return v;
}

SetupValue flag(const std::string& item, const std::string& label, bool on) {
  SetupValue v;
  v.item = item;
  v.label = label;
  v.kind = SetupValue::Flag;
  v.flag = on;
  return v;
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A probe's name as picture names take it, as a setup's name is taken.
std::string idOf(const std::string& name) {
  Setup setup;
  setup.name = name;
  return setup.id();
}

// A second setting for a slider: a third of its range away, towards its
// middle, so that it stays inside the range and changes the picture plainly.
float moved(const RangeProperty& range) {
  const float v = range.getValue(), low = range.getMin(), high = range.getMax();
  const float third = (high - low) / 3;
  return v < (low + high) / 2 ? std::min(high, v + third) : std::max(low, v - third);
}

float movedChannel(float c) { return c > 0.5f ? c - 0.5f : c + 0.5f; }

// The narrowest ingredients first: a part of one light or term, then a term
// of every light, then the texture when switching it off clears the
// difference (it multiplies the terms, so that clears a mistake in any of
// them: it is named only when no term alone does), then a whole light.
int tierOf(const std::string& ingredient, const std::string& how) {
  if (how == "matches") return -2;
  if (how == "swapped") return -1;
  for (const char* light : kLights)
    if (ingredient == light) return 3;
  if (ingredient == "texture" && how == "cleared") return 2;
  if (ingredient == "scene ambient" || ingredient == "ambient" || ingredient == "diffuse" ||
      ingredient == "specular")
    return 1;
  return 0;
}

bool isLight(const std::string& ingredient) {
  for (const char* light : kLights)
    if (ingredient == light) return true;
  return false;
}

std::string hint(const Technique& technique, const std::string& ingredient) {
  const std::string own = technique.hint(ingredient);
  if (!own.empty()) return own;
  static const std::map<std::string, std::string> hints = {
      {"Point Light", "its position, colours and attenuation"},
      {"Directional Light", "a direction, not a position, and no attenuation"},
      {"Spot Light", "cone, edge, falloff, attenuation"},
      {"spot cone",
       "how your program decides what lies inside the spot light's cone (its cutoff, given as a "
       "cosine)"},
      {"spot falloff", "how your program dims the spot light towards its cone's edge (the spot "
                       "exponent)"},
      {"attenuation", "how your program dims the point and spot lights with distance (constant, "
                      "linear and quadratic attenuation)"},
      {"ambient", "each light's ambient term (the light's ambient colour times the material's)"},
      {"scene ambient",
       "the scene's ambient term (the scene ambient light times the material's ambient colour)"},
      {"diffuse", "your diffuse term (N.L times the light's diffuse colour times the material's)"},
      {"specular", "your highlight (the half vector, only where N.L > 0, the light's specular "
                   "colour times the material's)"},
      {"shininess", "the highlight's exponent, the material's shininess"},
      {"texture", "how your program reads the checkered texture and what it multiplies"},
      {"normals", "the normals your program lights with: they must be turned into eye space "
                  "(gl_NormalMatrix) and normalised in the fragment stage"},
      {"drift", "how the pattern moves with the clock"},
  };
  auto it = hints.find(ingredient);
  if (it != hints.end()) return it->second;
  if (ingredient.rfind(kOwnControl, 0) == 0)
    return "how your program uses the uniform the \"" + ingredient.substr(kOwnControl.size()) +
           "\" control sets";
  return "your program's " + ingredient;
}

std::string sentence(const Technique& technique, const std::string& ingredient,
                     const ProbeEvidence& first, const std::string& when) {
  if (isLight(ingredient)) {
    const std::string light = lower(ingredient);
    return "Your picture matches the reference when the " + light +
           " is off, and differs with the " + light + " alone: look at how your program uses the " +
           light + " (" + hint(technique, ingredient) + ").";
  }
  if (first.how == "swapped")
    return "Your picture matches the reference's when " + when + ": look at " +
           hint(technique, ingredient) + ".";
  if (first.how == "covers")
    return "Your picture covers other pixels than the reference's (its holes are not where the "
           "reference's are): look at " + hint(technique, ingredient) + ".";
  if (first.how == "turned")
    return "Your picture changes when the shape turns about its own axis, while the reference's "
           "does not: look at " + hint(technique, ingredient) + ".";
  if (first.how == "ignored")
    return "Your picture does not change when " + when + ", while the reference's does: look at " +
           hint(technique, ingredient) + ".";
  return "Your picture matches the reference when " + when + ": look at " +
         hint(technique, ingredient) + ".";
}

std::string joinOr(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
  return text;
}

}  // namespace

const std::vector<std::string>& Diagnosis::vocabulary() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> list = {
        "Point Light", "Directional Light", "Spot Light", "spot cone",     "spot falloff",
        "attenuation", "ambient",           "scene ambient", "diffuse",    "specular",
        "shininess",   "texture",           "normals",    "positions",     "view vector",
        "interpolation", "time",            kOwnControl + "<label>", "geometry"};
    for (const Technique& t : Technique::all())
      for (const std::string& word : t.words)
        if (std::find(list.begin(), list.end(), word) == list.end()) list.push_back(word);
    return list;
  }();
  return words;
}

Diagnosis::Diagnosis(CaseRenderer& renderer, const GradeSettings& settings)
    : renderer(renderer), settings(settings), technique(Technique::of(settings.program)) {}

Diagnosis::~Diagnosis() = default;

// The probes of a case, from the values its setup gives the controls
// (read after prepareCase()). A probe that would set every control to the
// value it already has is left out.
std::vector<Diagnosis::Probe> Diagnosis::probes(const GradeSettings::Case& c) const {
  (void)c;
  SceneControls& controls = renderer.getControls();
  std::vector<Probe> list;
  auto add = [&](Probe::Kind kind, const std::string& name, const std::string& ingredient,
                 const std::string& when, bool ignoredCounts, std::vector<SetupValue> values) {
    Probe p;
    p.kind = kind;
    p.name = name;
    p.id = idOf(name);
    p.ingredient = ingredient;
    p.when = when;
    p.ignoredCounts = ignoredCounts;
    p.values = std::move(values);
    list.push_back(p);
  };

  for (const char* light : kLights) {
    std::vector<SetupValue> others;
    for (const char* other : kLights)
      if (other != light) others.push_back(flag(other, "This light is on", false));
    add(Probe::Alone, lower(light) + " alone", light, "", false, others);
  }
  add(Probe::Off, "specular colour black", "specular", "the material's specular colour is black",
      true, {colour("Scene", "Specular Color", 0, 0, 0)});
  if (!technique.whiteSpecular.empty())
    add(Probe::Off, "specular colour white", technique.whiteSpecular,
        "the material's specular colour is white (a reflectance of 1 at every angle)", false,
        {colour("Scene", "Specular Color", 1, 1, 1)});
  add(Probe::Off, "diffuse colour black", technique.word("diffuse"),
      "the material's diffuse colour is black", true, {colour("Scene", "Diffuse Color", 0, 0, 0)});
  std::vector<SetupValue> ambient;
  for (const char* light : kLights) ambient.push_back(colour(light, "Ambient", 0, 0, 0));
  add(Probe::Off, "lights' ambient black", "ambient", "the lights' ambient colours are black", true,
      ambient);
  add(Probe::Off, "scene ambient black", "scene ambient", "the scene ambient light is black", true,
      {colour("Scene", "Scene Ambient Light", 0, 0, 0)});
  add(Probe::Off, "spot cone opened", "spot cone", "the spot light's cone is opened to 90 degrees",
      false, {number("Spot Light", "Cutoff", 90)});
  add(Probe::Off, "spot falloff 0", "spot falloff", "the spot light's angular falloff is 0", false,
      {number("Spot Light", "Angular Falloff", 0)});
  std::vector<SetupValue> constant;
  for (const char* light : {"Point Light", "Spot Light"}) {
    constant.push_back(number(light, "Constant Attenuation ^ 5", 1));
    constant.push_back(number(light, "Linear Attenuation ^ 5", 0));
    constant.push_back(number(light, "Quadratic Attenuation ^ 5", 0));
  }
  add(Probe::Off, "attenuation constant only", "attenuation",
      "the lights do not dim with distance (constant attenuation only)", false, constant);
  if (auto* shininess =
          dynamic_cast<RangeProperty*>(controls.find("Scene", "ln(Specular Exponent)")))
    add(Probe::Moved, "shininess moved", "shininess", "the shininess changes", true,
        {number("Scene", "ln(Specular Exponent)", moved(*shininess))});
  add(Probe::Off, "texture off", technique.word("texture"), "the checkered texture is off", true,
      {flag("Scene", "Use Checkered Texture", false)});

  // Every other control of the scene item: each solution's own, named by
  // the technique's word for it where it has one.
  for (Property* p : *renderer.getScene().getProperties()->getChildren()) {
    const std::string label = p->getName();
    bool shared = false;
    for (const char* s : kSharedControls) shared = shared || label == s;
    if (shared) continue;
    SetupValue value;
    if (auto* range = dynamic_cast<RangeProperty*>(p))
      value = number("Scene", label, moved(*range));
    else if (auto* rgb = dynamic_cast<RGBProperty*>(p))
      value = colour("Scene", label, movedChannel(rgb->getRed()), movedChannel(rgb->getGreen()),
                     movedChannel(rgb->getBlue()));
    else
      continue;
    const std::string word = technique.controlWord(label);
    add(Probe::Moved, "\"" + label + "\" moved", word.empty() ? kOwnControl + label : word,
        "\"" + label + "\" moves", true, {value});
    list.back().referenceOnly = true;
    list.back().control = label;
    // The control at its least (a colour black): what it adds to the
    // picture gone, which clears a mistake in that part alone.
    const std::string off = technique.blackWord(label);
    if (off.empty()) continue;
    SetupValue least;
    if (auto* range = dynamic_cast<RangeProperty*>(p))
      least = number("Scene", label, range->getMin());
    else
      least = colour("Scene", label, 0, 0, 0);
    add(Probe::Off, "\"" + label + "\" " + (least.kind == SetupValue::Colour ? "black" : "least"),
        off,
        "\"" + label + "\" is at its least" +
            (least.kind == SetupValue::Colour ? " (black)" : ""),
        false, {least});
    list.back().referenceOnly = true;
    list.back().control = label + " least";
  }
  // Controls that come in pairs, swapped: a student who confuses the two
  // draws, with them swapped, the reference's own picture.
  for (const auto& [first, second] : technique.pairs) {
    auto* a = dynamic_cast<RangeProperty*>(controls.find("Scene", first));
    auto* b = dynamic_cast<RangeProperty*>(controls.find("Scene", second));
    if (!a || !b) continue;
    add(Probe::Swap, "\"" + first + "\" and \"" + second + "\" swapped", technique.pairWord,
        "\"" + first + "\" and \"" + second + "\" are swapped", false,
        {number("Scene", first, b->getValue()), number("Scene", second, a->getValue())});
    list.back().referenceOnly = true;
    list.back().control = first + " swapped";
  }
  // A picture that moves with the clock: the clock set back to 0 takes
  // the drift away.
  if (technique.clock && settings.time != 0) {
    add(Probe::Off, "clock at 0", "drift", "the clock is at 0", true, {});
    list.back().clock = 0;
  }

  // Probes that change nothing in this setup (the spot's falloff already
  // 0, say) are left out.
  std::vector<Probe> changing;
  for (const Probe& p : list) {
    bool changes = p.clock >= 0;
    for (const SetupValue& v : p.values) {
      Property* property = controls.find(v.item, v.label);
      if (auto* range = dynamic_cast<RangeProperty*>(property))
        changes = changes || range->getValue() != float(v.numbers[0]);
      else if (auto* rgb = dynamic_cast<RGBProperty*>(property))
        changes = changes || rgb->getRed() != float(v.numbers[0]) ||
                  rgb->getGreen() != float(v.numbers[1]) || rgb->getBlue() != float(v.numbers[2]);
      else if (auto* on = dynamic_cast<BooleanProperty*>(property))
        changes = changes || on->getValue() != v.flag;
    }
    if (changes) changing.push_back(p);
  }
  return changing;
}

Setup Diagnosis::withProbe(const GradeSettings::Case& c, const Probe& probe) const {
  Setup setup = settings.setups[size_t(c.setup)];
  setup.values.insert(setup.values.end(), probe.values.begin(), probe.values.end());
  return setup;
}

void Diagnosis::draw(const GradeSettings::Case& c, const Setup& setup, bool student,
                     Frames& frames) {
  renderer.prepareCase(c);
  renderer.getControls().apply(setup);
  renderer.getScene().setClock(float(probeClock >= 0 ? probeClock : settings.time));
  renderer.drawFrame(student, c);
  renderer.readFrame(frames.pixels, frames.depth);
}

CaseResult Diagnosis::drawBoth(const GradeSettings::Case& c, const Setup& setup,
                               Frames& reference, Frames& student) {
  draw(c, setup, false, reference);
  draw(c, setup, true, student);
  // The floor's pixels are those where the reference shows the floor: the
  // run's, drawn with the case's reference frame, where it has them.
  ReferenceFrame shared;
  if (mapShared(c, shared)) {
    onFloor.assign(shared.onFloor(), shared.onFloor() + reference.depth.size());
  } else {
    std::vector<std::uint32_t> floorDepth;
    renderer.drawFloorDepth(c, floorDepth);
    CaseRenderer::floorPixels(reference.depth, floorDepth, onFloor);
  }
  return compare(student, reference);
}

bool Diagnosis::mapShared(const GradeSettings::Case& c, ReferenceFrame& frame) const {
  return !settings.sharedPictures.empty() &&
         frame.map(settings.sharedPictures + "/" + c.id + ".frame", settings.width,
                   settings.height);
}

CaseResult Diagnosis::drawBase(const GradeSettings::Case& c, Frames& reference, Frames& student) {
  const Setup& own = settings.setups[size_t(c.setup)];
  // The case's reference frame as the run drew it for every worker, where
  // it did: the same pixels the case was graded against, not drawn again.
  ReferenceFrame shared;
  if (!mapShared(c, shared)) return drawBoth(c, own, reference, student);
  const size_t count = size_t(settings.width) * size_t(settings.height);
  reference.pixels.assign(shared.pixels(), shared.pixels() + count * 4);
  reference.depth.assign(shared.depth(), shared.depth() + count);
  onFloor.assign(shared.onFloor(), shared.onFloor() + count);
  draw(c, own, true, student);
  return compare(student, reference);
}

CaseResult Diagnosis::compare(const Frames& student, const Frames& reference) {
  CaseResult figures;
  FrameDifference::compare(student.pixels.data(), reference.pixels.data(), student.depth.data(),
                           reference.depth.data(), onFloor.data(), student.depth.size(),
                           settings.tolerance, figures, picture);
  return figures;
}

bool Diagnosis::within(const CaseResult& figures) const {
  return figures.shareShape <= settings.maxShare && figures.shareFloor <= settings.maxShareFloor;
}

void Diagnosis::probeCase(const GradeSettings::Case& c, size_t caseIndex,
                          std::vector<Implication>& implicated) {
  Frames reference, student;
  const CaseResult before = drawBase(c, reference, student);
  if (within(before)) return;
  differsWhere[caseIndex] = where(student, reference);
  // A cut-out's mistakes are in which pixels it covers, which no colour
  // probe changes: the depths tell. Drawing where the reference has holes,
  // and nowhere the reverse, is the discarding; holes elsewhere are the
  // pattern.
  if (!technique.drawsInHoles.empty()) {
    long long nearer = 0, farther = 0, drawn = 0;
    for (size_t i = 0; i < student.depth.size(); ++i) {
      const std::uint32_t s = student.depth[i] >> 8, r = reference.depth[i] >> 8;
      drawn += s < 0xFFFFFFu || r < 0xFFFFFFu;
      nearer += s + 64 < r;
      farther += r + 64 < s;
    }
    const double limit = settings.maxShare * double(std::max(drawn, 1LL));
    if (double(nearer + farther) > limit) {
      Probe p;
      p.name = "the pixels covered";
      p.id = idOf(p.name);
      p.ingredient = double(farther) > limit ? technique.holesElsewhere : technique.drawsInHoles;
      ProbeEvidence e;
      e.probe = p.name;
      e.caseName = c.name;
      e.how = "covers";
      e.beforeShape = before.shareShape;
      e.beforeFloor = before.shareFloor;
      e.afterShape = double(nearer + farther) / double(std::max(drawn, 1LL));
      e.afterFloor = 0;
      implicated.push_back({p.ingredient, 0, e, caseIndex, p, "", ""});
      return;
    }
  }

  auto evidence = [&](const Probe& p, const CaseResult& after, const char* how) {
    ProbeEvidence e;
    e.probe = p.name;
    e.caseName = c.name;
    e.how = how;
    e.beforeShape = before.shareShape;
    e.beforeFloor = before.shareFloor;
    e.afterShape = after.shareShape;
    e.afterFloor = after.shareFloor;
    return e;
  };

  const std::vector<Probe> list = probes(c);
  std::vector<std::pair<const Probe*, CaseResult>> alone;
  Frames probeReference, probeStudent;
  bool ignoresSpecular = false;
  std::vector<std::string>& tried = ruledOut[caseIndex];
  // Most references have no own control: all the candidates moved at once
  // in one frame of the reference's settle that for every one of them.
  if (!ownChecked) {
    ownChecked = true;
    Probe all;
    for (const Probe& p : list)
      if (p.referenceOnly) all.values.insert(all.values.end(), p.values.begin(), p.values.end());
    draw(c, withProbe(c, all), false, probeReference);
    if (within(compare(probeReference, reference)))
      for (const Probe& p : list)
        if (p.referenceOnly) notOwn.insert(p.control);
  }
  for (const Probe& p : list) {
    const Setup setup = withProbe(c, p);
    // A control the reference did not follow in an earlier case is not
    // its own: not drawn again.
    if (p.referenceOnly && notOwn.count(p.control)) continue;
    probeClock = p.clock;
    draw(c, setup, false, probeReference);
    // Whether the reference's picture follows the probe: asked only where
    // the answer is used.
    const bool referenceFollows =
        (p.referenceOnly || p.ignoredCounts) && !within(compare(probeReference, reference));
    if (p.referenceOnly && !referenceFollows) {
      notOwn.insert(p.control);
      probeClock = -1;
      continue;
    }
    draw(c, setup, true, probeStudent);
    probeClock = -1;
    if (p.kind == Probe::Swap) {
      // The student's picture with the pair swapped against the
      // reference's as the case has it.
      const CaseResult swapped = compare(probeStudent, reference);
      if (within(swapped))
        implicated.push_back({p.ingredient, tierOf(p.ingredient, "swapped"),
                              evidence(p, swapped, "swapped"), caseIndex, p, "", ""});
      continue;
    }
    const CaseResult after = compare(probeStudent, probeReference);
    // Whether the student's picture follows the probe: asked only where
    // the answer can implicate something.
    const bool asked = p.ingredient == "specular" ||
                       (p.ignoredCounts && referenceFollows && !within(after));
    const bool studentFollows = !asked || !within(compare(probeStudent, student));
    if (p.ingredient == "specular") ignoresSpecular = referenceFollows && !studentFollows;
    if (p.kind == Probe::Alone) {
      alone.emplace_back(&p, after);
      continue;
    }
    if (within(after)) {
      implicated.push_back({p.ingredient, tierOf(p.ingredient, "cleared"),
                            evidence(p, after, "cleared"), caseIndex, p, "", ""});
    } else if (p.ignoredCounts && referenceFollows && !studentFollows) {
      implicated.push_back({p.ingredient, tierOf(p.ingredient, "ignored"),
                            evidence(p, after, "ignored"), caseIndex, p, "", ""});
    } else if (p.kind != Probe::Alone) {
      // Drawn, and neither cleared the difference nor was ignored: what it
      // changes is not what differs.
      tried.push_back(p.ingredient);
    }
  }

  // A white specular colour leaves no diffuse substrate either: what it
  // clears is the Fresnel factor only where the diffuse colour black does
  // not clear it too.
  if (!technique.whiteSpecular.empty()) {
    bool diffuseCleared = false;
    for (const Implication& i : implicated)
      diffuseCleared = diffuseCleared || (i.caseIndex == caseIndex && i.ingredient == "diffuse" &&
                                          i.evidence.how == "cleared");
    if (diffuseCleared)
      implicated.erase(std::remove_if(implicated.begin(), implicated.end(),
                                      [&](const Implication& i) {
                                        return i.caseIndex == caseIndex &&
                                               i.ingredient == technique.whiteSpecular;
                                      }),
                       implicated.end());
  }
  // A program without a highlight ignores its exponent too: the highlight
  // is named, not the shininess.
  if (ignoresSpecular)
    implicated.erase(std::remove_if(implicated.begin(), implicated.end(),
                                    [&](const Implication& i) {
                                      return i.caseIndex == caseIndex &&
                                             i.ingredient == "shininess" &&
                                             i.evidence.how == "ignored";
                                    }),
                     implicated.end());

  // A light whose picture alone differs, every other light's alone
  // matching: that light. Differences under several lights are not one
  // light's.
  int differing = 0;
  for (const auto& [p, after] : alone) differing += !within(after);
  lightsAllDiffer = differing == int(alone.size());
  if (differing == 1) {
    for (const auto& [p, after] : alone) {
      if (within(after)) continue;
      Implication i{p->ingredient, tierOf(p->ingredient, "alone"), evidence(*p, after, "alone"),
                    caseIndex, *p, "", ""};
      implicated.push_back(i);
      for (const auto& [other, otherAfter] : alone)
        if (other != p) {
          Implication o = i;
          o.evidence = evidence(*other, otherAfter, "cleared");
          implicated.push_back(o);
        }
    }
  }
  // Under no probe at all: first whether the student's picture follows
  // the shape's own frame, then "geometry", with the lights that show it.
  bool any = false;
  for (const Implication& i : implicated) any = any || i.caseIndex == caseIndex;
  if (!any) turnShape(c, caseIndex, student, before, implicated);
  any = false;
  for (const Implication& i : implicated) any = any || i.caseIndex == caseIndex;
  if (!any)
    for (const auto& [p, after] : alone)
      if (!within(after))
        implicated.push_back(
            {"geometry", 4, evidence(*p, after, "differs"), caseIndex, *p, "", ""});
}

void Diagnosis::turnShape(const GradeSettings::Case& c, size_t caseIndex, const Frames& student,
                          const CaseResult& before, std::vector<Implication>& implicated) {
  auto* turn = dynamic_cast<RangeProperty*>(
      renderer.getControls().find("Scene", "Rotate Basic Shape Y"));
  if (!turn) return;
  Probe p;
  p.kind = Probe::Turn;
  p.name = "shape turned a quarter";
  p.id = idOf(p.name);
  p.ingredient = "normals";
  p.when = "the shape turns a quarter about its own axis";
  const float angle = turn->getValue() + 90 > turn->getMax() ? turn->getValue() - 90
                                                             : turn->getValue() + 90;
  p.values = {number("Scene", "Rotate Basic Shape Y", angle)};
  Frames turnedReference, turnedStudent, baseReference;
  // Only where the turn leaves the reference's picture as it was (a
  // round shape turned about its axis) does a change in the student's
  // say something.
  draw(c, settings.setups[size_t(c.setup)], false, baseReference);
  draw(c, withProbe(c, p), false, turnedReference);
  if (!within(compare(turnedReference, baseReference))) return;
  draw(c, withProbe(c, p), true, turnedStudent);
  const CaseResult moved = compare(turnedStudent, student);
  if (within(moved)) {
    ruledOut[caseIndex].push_back("the normals' space");
    return;
  }
  ProbeEvidence e;
  e.probe = p.name;
  e.caseName = c.name;
  e.how = "turned";
  e.beforeShape = before.shareShape;
  e.beforeFloor = before.shareFloor;
  const CaseResult after = compare(turnedStudent, turnedReference);
  e.afterShape = after.shareShape;
  e.afterFloor = after.shareFloor;
  implicated.push_back({"normals", 0, e, caseIndex, p, "", ""});
}

std::string Diagnosis::where(const Frames& student, const Frames& reference) const {
  const int w = settings.width, h = settings.height;
  const int threshold = int(settings.tolerance);
  auto differs = [&](size_t i) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(student.pixels[4 * i + k]) - int(reference.pixels[4 * i + k])) > threshold)
        return true;
    return false;
  };
  auto onShape = [&](int x, int y) {
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    return (reference.depth[i] >> 8) < 0xFFFFFFu && !onFloor[i];
  };
  // The rim: pixels of the shape within a hundredth of the frame's width
  // of something that is not the shape.
  const int reach = std::max(2, w / 100);
  long long floorDiffers = 0, rim = 0, inside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (!differs(i)) continue;
      if (onFloor[i]) {
        ++floorDiffers;
        continue;
      }
      if (!onShape(x, y)) continue;
      bool edge = false;
      for (int dy = -reach; dy <= reach && !edge; dy += reach)
        for (int dx = -reach; dx <= reach && !edge; dx += reach) {
          const int u = x + dx, v = y + dy;
          edge = u < 0 || v < 0 || u >= w || v >= h || !onShape(u, v);
        }
      (edge ? rim : inside)++;
    }
  if (floorDiffers > rim + inside) return "on the floor";
  if (rim > 2 * inside) return "on the shape's rim";
  return "across the shape";
}

std::string Diagnosis::ruledOutSentence(const Implication& first) const {
  std::vector<std::string> parts;
  parts.push_back(lightsAllDiffer ? "any one light" : "the lights");
  parts.push_back(technique.ruledOut);
  auto tried = ruledOut.find(first.caseIndex);
  if (tried != ruledOut.end()) {
    for (const std::string& t : tried->second)
      if ((t == "texture" || t == "the normals' space") &&
          std::find(parts.begin(), parts.end(), t == "texture" ? "the texture" : t) == parts.end())
        parts.push_back(t == "texture" ? "the texture" : t);
  }
  auto place = differsWhere.find(first.caseIndex);
  const std::string at = place == differsWhere.end() ? "across the shape" : place->second;
  // Nothing is named that no probe implicated: only what was ruled out,
  // and where the pictures differ.
  return "Not " + joinOr(parts) + ": your picture differs " + at +
         (lightsAllDiffer ? " under every light" : "") + ".";
}

void Diagnosis::matchCatalog(const std::vector<GradeSettings::Case>& cases,
                             const std::vector<size_t>& chosen, const std::vector<size_t>& passing,
                             std::vector<Implication>& implicated) {
  if (!catalog) catalog = std::make_unique<MistakeCatalog>(settings.program);
  catalog->compile();
  if (catalog->mistakes().empty() || chosen.empty()) return;
  const GradeSettings::Case& c = cases[chosen[0]];
  Frames reference, student, mutant;
  const CaseResult before = drawBase(c, reference, student);
  if (within(before)) return;
  const Setup& own = settings.setups[size_t(c.setup)];
  Scene& scene = renderer.getScene();
  struct Match {
    size_t index;
    CaseResult figures;
  };
  std::vector<Match> matches;
  for (size_t m = 0; m < catalog->mistakes().size(); ++m) {
    scene.setSubstituteProgram(catalog->program(m));
    draw(c, own, false, mutant);
    scene.setSubstituteProgram(0);
    // A variant that draws this case as the reference does says nothing.
    if (within(compare(mutant, reference))) continue;
    const CaseResult figures = compare(student, mutant);
    if (within(figures)) matches.push_back({m, figures});
  }
  // Keeps the matches the student's picture of case `index` agrees with.
  auto confirmOn = [&](size_t index) {
    const GradeSettings::Case& other = cases[index];
    Frames otherReference, otherStudent;
    drawBase(other, otherReference, otherStudent);
    std::vector<Match> kept;
    for (const Match& match : matches) {
      scene.setSubstituteProgram(catalog->program(match.index));
      draw(other, settings.setups[size_t(other.setup)], false, mutant);
      scene.setSubstituteProgram(0);
      if (within(compare(otherStudent, mutant))) kept.push_back(match);
    }
    matches.swap(kept);
  };
  // The other failing cases probed must agree: a variant that matches one
  // case by chance seldom matches a second.
  for (size_t k = 1; k < chosen.size() && !matches.empty(); ++k) confirmOn(chosen[k]);
  // And a case the student passes must not tell the variant from the
  // reference: a mistake the student does not make shows there too (a
  // reversed view vector drawing as dim a highlight as indices that give
  // no reflection, in the one setup that moves them).
  if (!passing.empty() && !matches.empty()) confirmOn(passing[0]);
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return std::max(a.figures.shareShape, a.figures.shareFloor) <
           std::max(b.figures.shareShape, b.figures.shareFloor);
  });
  for (size_t k = 0; k < matches.size(); ++k) {
    const Match& match = matches[k];
    const MistakeCatalog::Mistake& mistake = catalog->mistakes()[match.index];
    Probe p;
    p.name = "catalog: " + mistake.name;
    p.id = idOf(p.name);
    p.ingredient = mistake.ingredient;
    ProbeEvidence e;
    e.probe = p.name;
    e.caseName = c.name;
    e.how = "matches";
    e.beforeShape = before.shareShape;
    e.beforeFloor = before.shareFloor;
    e.afterShape = match.figures.shareShape;
    e.afterFloor = match.figures.shareFloor;
    // Two mistakes that draw this case alike cannot be told apart here:
    // the sentence names both.
    std::string alike;
    for (const Match& other : matches)
      if (&other != &match && other.figures.shareShape == match.figures.shareShape &&
          other.figures.shareFloor == match.figures.shareFloor)
        alike += " or with " + catalog->mistakes()[other.index].name;
    const std::string text = "Your picture matches the reference with " + mistake.name + alike +
                             (alike.empty() ? "" : " (they draw alike here)") + ": check " +
                             mistake.check + ".";
    implicated.push_back({mistake.ingredient, tierOf(mistake.ingredient, "matches"), e, chosen[0],
                          p, mistake.name, text});
  }
}

bool Diagnosis::writePictures(const GradeSettings::Case& c, const Probe& probe,
                              ProbeEvidence& evidence, const std::string& folder,
                              std::string& error) {
  Frames reference, student;
  probeClock = probe.clock;
  const CaseResult figures = drawBoth(c, withProbe(c, probe), reference, student);
  probeClock = -1;
  // Two pictures that agree show nothing: a probe that clears the
  // difference is told in words alone.
  if (within(figures)) return true;
  // A case's id holds letters, digits and '-' only: the '.' keeps a
  // probe's pictures from ever taking a case's picture names.
  const std::string base = c.id + ".probe-" + probe.id;
  evidence.student = base + "-student.png";
  evidence.reference = base + "-reference.png";
  evidence.difference = base + "-difference.png";
  const int w = settings.width, h = settings.height;
  return PngWriter::writeRGB(folder + "/" + evidence.student, w, h, student.pixels.data(), error) &&
         PngWriter::writeRGB(folder + "/" + evidence.reference, w, h, reference.pixels.data(),
                             error) &&
         PngWriter::writeDifference(folder + "/" + evidence.difference, w, h, picture.data(),
                                    error);
}

// One part or term implicated alone at the narrowest tier found: another
// case's probes could add evidence for it, but rarely anything narrower. A
// whole light, the texture, geometry or a tie is what a second case
// settles.
bool Diagnosis::clear(const std::vector<Implication>& implicated) {
  int tier = 1;
  std::set<std::string> narrowest;
  for (const Implication& i : implicated) {
    if (i.tier < tier) narrowest.clear();
    if (i.tier <= tier) {
      tier = i.tier;
      narrowest.insert(i.ingredient);
    }
  }
  return narrowest.size() == 1;
}

bool Diagnosis::diagnose(GradeResult& result, const std::string& folder, std::string& error) {
  result.findings.clear();
  // The probes hold several frames of the run's size at once. Above this
  // size they would need more memory than a grade is allowed by default,
  // and a student whose picture merely differs would be called out of
  // memory for the grader's own pictures: such runs get no findings.
  if (double(settings.width) * settings.height > kMaxPixels) return true;
  // The failing cases, the worst first; one per setup where the worst are
  // of one setup, so that a second setup's lights are looked at too.
  const std::vector<GradeSettings::Case> cases = settings.cases();
  std::vector<size_t> failing;
  for (size_t i = 0; i < result.cases.size() && i < cases.size(); ++i)
    if (!result.cases[i].passed) failing.push_back(i);
  std::stable_sort(failing.begin(), failing.end(), [&](size_t a, size_t b) {
    return result.cases[a].shareCase > result.cases[b].shareCase;
  });
  std::vector<size_t> chosen;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i : failing) {
      if (chosen.size() >= size_t(kCases)) break;
      if (std::find(chosen.begin(), chosen.end(), i) != chosen.end()) continue;
      bool setupSeen = false;
      for (size_t j : chosen) setupSeen = setupSeen || cases[j].setup == cases[i].setup;
      if (pass == 1 || !setupSeen) chosen.push_back(i);
    }
  if (chosen.empty()) return true;
  if (!renderer.loadReference(error)) return false;

  // The next case only while those probed give no clear finding: probing a
  // case draws two frames per probe, some 26 in all, and a second case
  // only narrows a whole light, geometry or the texture down, or breaks a
  // tie.
  // The catalog's known mistakes first: a match names the mistake
  // itself, and leaves the probes undrawn.
  std::vector<Implication> implicated;
  // The cases the student passes, in the cases' order.
  std::vector<size_t> passing;
  for (size_t i = 0; i < result.cases.size() && i < cases.size(); ++i)
    if (result.cases[i].passed) passing.push_back(i);
  matchCatalog(cases, chosen, passing, implicated);
  if (implicated.empty())
    for (size_t i : chosen) {
      probeCase(cases[i], i, implicated);
      if (clear(implicated)) break;
    }

  // Ranked by tier, then by the number of cases that implicate the
  // ingredient, then by how far its best probe took the difference down.
  struct Rank {
    int tier;
    int cases;
    double after;
    size_t first;
  };
  std::map<std::string, Rank> ranks;
  std::map<std::string, std::vector<size_t>> casesOf;
  for (size_t k = 0; k < implicated.size(); ++k) {
    const Implication& i = implicated[k];
    std::vector<size_t>& seen = casesOf[i.ingredient];
    const double after = std::max(i.evidence.afterShape / std::max(settings.maxShare, 1e-9),
                                  i.evidence.afterFloor / std::max(settings.maxShareFloor, 1e-9));
    auto it = ranks.find(i.ingredient);
    if (it == ranks.end()) {
      ranks[i.ingredient] = Rank{i.tier, 0, after, k};
      it = ranks.find(i.ingredient);
    }
    if (std::find(seen.begin(), seen.end(), i.caseIndex) == seen.end()) {
      seen.push_back(i.caseIndex);
      it->second.cases++;
    }
    it->second.tier = std::min(it->second.tier, i.tier);
    it->second.after = std::min(it->second.after, after);
  }
  std::vector<std::string> order;
  for (const auto& entry : ranks) order.push_back(entry.first);
  std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    const Rank &x = ranks[a], &y = ranks[b];
    if (x.tier != y.tier) return x.tier < y.tier;
    if (x.cases != y.cases) return x.cases > y.cases;
    if (x.after != y.after) return x.after < y.after;
    return x.first < y.first;
  });
  // Geometry only when nothing else is implicated in any case.
  if (order.size() > 1) order.erase(std::remove(order.begin(), order.end(), "geometry"), order.end());

  for (const std::string& ingredient : order) {
    Finding f;
    f.ingredient = ingredient;
    const Implication& first = implicated[ranks[ingredient].first];
    for (const Implication& i : implicated)
      if (i.ingredient == ingredient && i.mistake == first.mistake)
        f.evidence.push_back(i.evidence);
    f.mistake = first.mistake;
    f.sentence = !first.sentence.empty() ? first.sentence
                 : ingredient == "geometry"
                     ? ruledOutSentence(first)
                     : sentence(technique, ingredient, first.evidence, first.probe.when);
    result.findings.push_back(f);
  }
  if (result.findings.empty()) return true;
  // The pictures that prove the first finding: its first probe's, where
  // it is a probe's (a catalog match is shown by the case's own).
  const Implication& proof = implicated[ranks[order[0]].first];
  if (!proof.mistake.empty()) return true;
  return writePictures(cases[proof.caseIndex], proof.probe, result.findings[0].evidence[0], folder,
                       error);
}
