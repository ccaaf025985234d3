/*
 * Reads a TOML cases file into CaseFile's fields. load() reads the file into memory and hands it
 * to parse(), which lets toml++ build the tree, then walks the top-level keys and checks each
 * value through a Reader that stops at the first problem and puts its "file:line:column" into the
 * error. While it walks, parse records in places where each key, view and setup stood, so that
 * place() can point later messages into the file. After the walk it checks the file as a whole: no
 * two views or setups may share an id, no two views may share a camera, and each view a setup
 * names must be one of the file's.
 */
#include "CaseFile.h"

#include <strings.h>
#include <toml++/toml.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "GradeOptions.h"
#include "NearestName.h"

namespace {
// The form every message here uses, such as "cases.toml:12:3".
std::string at(const toml::node& node, const std::string& source) {
  const toml::source_region& where = node.source();
  return source + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
}

// The keys allowed at each level. unknownKey lists them in its message, and CaseFile::keys() gives
// them with the "views." and "setups." prefixes.
const std::vector<std::string> kTopKeys = {
    "reference", "shapes",          "quality",         "size",  "tolerance",
    "max_share", "max_share_floor", "points_per_case", "views", "setups", "deduct"};
const std::vector<std::string> kViewKeys = {"name", "turn", "distance"};
const std::vector<std::string> kSetupKeys = {"name", "references", "shapes", "views", "points"};

// `in` says where the key stood (" in a view"), or is empty at the top level; the suggestion from
// didYouMean comes before the full list of keys.
std::string unknownKey(const std::string& key, const std::string& in,
                       const std::vector<std::string>& keys) {
  std::string list;
  for (const std::string& k : keys) list += (list.empty() ? "" : ", ") + k;
  return "unknown key \"" + key + "\"" + in + didYouMean(key, keys) + "; the keys are " + list;
}

// Reads a document's tree into a CaseFile; the first problem becomes
// `error` with its place in the file.
class Reader {
 public:
  // Holds references, so the source and the error string must outlive the Reader; in parse() both
  // are parse's own arguments.
  Reader(const std::string& source, std::string& error) : source(source), error(error) {}

  // Always returns false, so each check can end with `return fail(...)`; because every caller
  // returns at once, the error keeps the first problem.
  bool fail(const toml::node& node, const std::string& message) {
    error = at(node, source) + ": " + message;
    return false;
  }

  // value<double>() also takes a TOML integer. NaN and infinities are refused, and both bounds are
  // inclusive.
  bool number(const toml::node& node, const std::string& key, double low, double high,
              double& value) {
    std::optional<double> v = node.value<double>();
    if (!v || !std::isfinite(*v) || *v < low || *v > high) {
      std::ostringstream range;
      range << key << " must be a number from " << low << " to " << high;
      return fail(node, range.str());
    }
    value = *v;
    return true;
  }

  // A share of the pixels: "0.5%", or a fraction. A fraction above 0.1 is
  // taken for a percentage written without its sign, which would let
  // fifty times the meant share pass.
  bool share(const toml::node& node, const std::string& key, double& value) {
    // The string form: trailing spaces are dropped, the text must end in '%' with something before
    // it, and strtod must stop exactly at the '%'. "0.5%" gives 0.005. " 0.5%" is refused by the
    // leading-space test, although strtod would skip the space. "%" alone leaves end null and is
    // refused.
    if (std::optional<std::string> written = node.value<std::string>()) {
      std::string t = *written;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      char* end = nullptr;
      double v = t.size() > 1 && t.back() == '%' ? std::strtod(t.c_str(), &end) : NAN;
      if (!end || end != t.c_str() + t.size() - 1 || t[0] == ' ' || !std::isfinite(v) || v < 0 ||
          v > 100)
        return fail(node, key +
                              " must be a percentage from \"0%\" to \"100%\" or a fraction "
                              "from 0 to 0.1, not \"" +
                              *written + "\"");
      value = v / 100;
      return true;
    }
    std::optional<double> v = node.value<double>();
    if (!v || !std::isfinite(*v) || *v < 0)
      return fail(node, key + " must be a percentage such as \"0.5%\" or a fraction such as 0.005");
    // A bare 0.5 is refused, and the message offers "0.5%" or 0.005 for half a percent and "50%"
    // for half the pixels. A share above 10% can therefore only be written as a percentage.
    if (*v > 0.1) {
      std::ostringstream both;
      both << key << " = " << *v << " is a fraction: " << *v * 100 << " % of the pixels. For " << *v
           << " %, write " << key << " = \"" << *v << "%\" or " << key << " = " << *v / 100
           << "; for " << *v * 100 << " %, write " << key << " = \"" << *v * 100 << "%\"";
      return fail(node, both.str());
    }
    value = *v;
    return true;
  }

  bool text(const toml::node& node, const std::string& key, std::string& value) {
    std::optional<std::string> v = node.value<std::string>();
    if (!v) return fail(node, key + " must be a string");
    value = *v;
    return true;
  }

  // A shape as "Model Shape:" names it, in any case.
  bool shapeName(const toml::node& node, std::string& name) {
    for (int i = 0; i < GradeOptions::shapeCount(); ++i)
      if (strcasecmp(name.c_str(), GradeOptions::kShapeNames[i]) == 0) {
        name = GradeOptions::kShapeNames[i];
        return true;
      }
    return fail(node, "unknown shape \"" + name +
                          "\" (Sphere, Cube, Cylinder, Torus, Icosahedron, Teapot, Revolution)");
  }

  // A turn from -360 to 360 and a distance from 1 to 300 degrees and units; a distance of 0, the
  // start distance, is had only by leaving the key out.
  bool view(const toml::node& node, GradeView& v) {
    const toml::table* table = node.as_table();
    if (!table) return fail(node, "each [[views]] entry must be a table");
    for (auto&& [key, value] : *table) {
      std::string k(key.str());
      double number = 0;
      if (k == "name") {
        if (!text(value, "a view's name", v.name)) return false;
      } else if (k == "turn") {
        if (!this->number(value, "turn", -360, 360, number)) return false;
        v.turn = number;
      } else if (k == "distance") {
        if (!this->number(value, "distance", 1, 300, number)) return false;
        v.distance = number;
      } else {
        return fail(value, unknownKey(k, " in a view", kViewKeys));
      }
    }
    if (v.name.empty()) return fail(node, "a view needs a name");
    // The id follows the setup rule: "View 2" becomes "view-2" and then "2", and "Close Up"
    // becomes "close-up".
    Setup named;  // for its id rule
    named.name = v.name;
    v.id = named.id();
    // "view 2" gives "2", as the views of --views are named.
    if (v.id.rfind("view-", 0) == 0) v.id = v.id.substr(5);
    return true;
  }

  // points, references, shapes and views are fixed keys. Any other key whose value is a table is
  // read as a model tree item, and each of its keys as a control label. The three lists refuse an
  // empty list, and shape names are stored in their canonical spelling.
  bool setup(const toml::node& node, Setup& s) {
    const toml::table* table = node.as_table();
    if (!table) return fail(node, "each [[setups]] entry must be a table");
    for (auto&& [key, value] : *table) {
      std::string k(key.str());
      if (k == "name") {
        if (!text(value, "a setup's name", s.name)) return false;
      } else if (k == "points") {
        if (!number(value, "points", 0, 1e9, s.points)) return false;
      } else if (k == "references" || k == "views" || k == "shapes") {
        const toml::array* list = value.as_array();
        if (!list || list->empty()) return fail(value, k + " must be a list of names");
        for (const toml::node& entry : *list) {
          std::string name;
          if (!text(entry, "a name in " + k, name)) return false;
          if (k == "shapes" && !shapeName(entry, name)) return false;
          (k == "references" ? s.references : k == "views" ? s.views : s.shapes).push_back(name);
        }
      } else if (const toml::table* item = value.as_table()) {
        // A model tree item and its controls.
        for (auto&& [label, control] : *item)
          if (!this->control(k, std::string(label.str()), control, s)) return false;
      } else {
        return fail(value, unknownKey(k, " in a setup", kSetupKeys) +
                               ", and tables named after a model tree item such as "
                               "[setups.\"Spot Light\"]");
      }
    }
    if (s.name.empty()) return fail(node, "a setup needs a name");
    return true;
  }

  // The value's TOML type decides its kind: an array is a colour, a boolean is a flag, a number is
  // a number and a string is an entry. value_exact<bool>() takes only a TOML boolean. The place is
  // kept so that later messages can point at the control.
  bool control(const std::string& item, const std::string& label, const toml::node& node,
               Setup& s) {
    SetupValue v;
    v.item = item;
    v.label = label;
    v.line = int(node.source().begin.line);
    v.column = int(node.source().begin.column);
    if (const toml::array* list = node.as_array()) {
      // Only the count and finiteness of the channels are checked here.
      if (list->size() != 3) return fail(node, "a colour needs three numbers");
      for (size_t i = 0; i < 3; ++i) {
        std::optional<double> channel = (*list)[i].value<double>();
        if (!channel || !std::isfinite(*channel))
          return fail((*list)[i], "a colour's channels must be numbers from 0 to 1");
        v.numbers[i] = *channel;
      }
      v.kind = SetupValue::Colour;
    } else if (std::optional<bool> flag = node.value_exact<bool>()) {
      v.kind = SetupValue::Flag;
      v.flag = *flag;
    } else if (std::optional<double> number = node.value<double>()) {
      if (!std::isfinite(*number))
        return fail(node, "\"" + label + "\" needs a number, not nan or inf");
      v.kind = SetupValue::Number;
      v.numbers[0] = *number;
    } else if (std::optional<std::string> entry = node.value<std::string>()) {
      v.kind = SetupValue::Entry;
      // The entry name is stored as written and is not checked here.
      v.entry = *entry;
    } else {
      return fail(node, "\"" + label + "\" needs a number, a colour, true or false, or an entry");
    }
    s.values.push_back(v);
    return true;
  }

 private:
  const std::string& source;
  std::string& error;
};
}  // namespace

// The keys with dotted prefixes for the view and setup tables, such as "views.turn" and
// "setups.points".
std::vector<std::string> CaseFile::keys() {
  std::vector<std::string> all = kTopKeys;
  for (const std::string& key : kViewKeys) all.push_back("views." + key);
  for (const std::string& key : kSetupKeys) all.push_back("setups." + key);
  return all;
}

// Keys are such as "tolerance", "views.1" or "setups.0.references". A key the file never gave,
// such as a default, points at the file's start.
std::string CaseFile::place(const std::string& key) const {
  auto found = places.find(key);
  return found != places.end() ? found->second : source + ":1:1";
}

// The file is read whole and in binary, and parse() gets the path as its source, so every message
// names the file.
bool CaseFile::load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the cases file \"" + path + "\"";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str(), path, error);
}

bool CaseFile::parse(const std::string& text, const std::string& source, std::string& error) {
  toml::table document;
  // toml::parse throws on a syntax error; the message then takes the place where the error starts.
  try {
    document = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    const toml::source_position& where = e.source().begin;
    error = source + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
            std::string(e.description());
    return false;
  }
  Reader read(source, error);
  // The source is set before any checks, so that place() can fall back on it.
  this->source = source;
  places.clear();
  for (auto&& [key, value] : document) {
    std::string k(key.str());
    double number = 0;
    std::string word;
    if (k == "reference") {
      if (!read.text(value, k, word)) return false;
      reference = word;
    } else if (k == "shapes") {
      const toml::array* list = value.as_array();
      if (!list || list->empty()) return read.fail(value, "shapes must be a list of shape names");
      // The optional holds a value only when the file lists shapes, and an empty list is refused,
      // so a present list is never empty.
      shapes.emplace();
      for (const toml::node& entry : *list) {
        if (!read.text(entry, "a shape", word) || !read.shapeName(entry, word)) return false;
        shapes->push_back(word);
      }
    } else if (k == "quality") {
      if (!read.text(value, k, word)) return false;
      // The stored quality is the list's own spelling, whatever case the file used.
      bool known = false;
      for (const char* level : {"High", "Medium", "Low", "Poor"})
        if (strcasecmp(level, word.c_str()) == 0) {
          quality = level;
          known = true;
        }
      if (!known) return read.fail(value, "quality must be High, Medium, Low or Poor");
    } else if (k == "size") {
      const toml::array* list = value.as_array();
      double w = 0, h = 0;
      if (!list || list->size() != 2)
        return read.fail(value, "size must be [width, height] in pixels");
      if (!read.number((*list)[0], "the width", 1, 8192, w) ||
          !read.number((*list)[1], "the height", 1, 8192, h))
        return false;
      // Whole pixels only: [640.5, 480] is refused even though it lies within 1 to 8192.
      if (w != std::floor(w) || h != std::floor(h))
        return read.fail(value, "size must be whole numbers of pixels");
      width = int(w);
      height = int(h);
    } else if (k == "tolerance") {
      if (!read.number(value, k, 0, 255, number)) return false;
      tolerance = number;
    } else if (k == "max_share") {
      if (!read.share(value, k, number)) return false;
      maxShare = number;
    } else if (k == "max_share_floor") {
      if (!read.share(value, k, number)) return false;
      maxShareFloor = number;
    } else if (k == "points_per_case") {
      if (!read.number(value, k, 0, 1e9, number)) return false;
      pointsPerCase = number;
    } else if (k == "deduct") {
      // The words are the findings' (checked against the vocabulary where
      // the diagnosis is known, in the run); the points are what each
      // costs a failed submission.
      const toml::table* table = value.as_table();
      if (!table)
        return read.fail(value, "deduct must be a table of findings' words and points, "
                                "deduct = { \"specular\" = 2 }");
      // A deduct table replaces every earlier deduction rather than adding to them.
      deductions.clear();
      for (auto&& [word, points] : *table) {
        if (!read.number(points, "the points of \"" + std::string(word.str()) + "\"", 0, 1e9,
                         number))
          return false;
        deductions[std::string(word.str())] = number;
      }
    } else if (k == "views" || k == "setups") {
      const toml::array* list = value.as_array();
      if (!list || list->empty())
        return read.fail(value, k + " must be one or more [[" + k + "]] tables");
      for (const toml::node& entry : *list) {
        // The index is taken before the entry is appended, so the second view is recorded as
        // "views.1".
        places[k + "." + std::to_string(k == "views" ? views.size() : setups.size())] =
            at(entry, source);
        if (k == "views") {
          views.emplace_back();
          if (!read.view(entry, views.back())) return false;
        } else {
          setups.emplace_back();
          if (!read.setup(entry, setups.back())) return false;
          // The place of each list and of the points is recorded under the setup's index, such as
          // "setups.0.shapes", so that later messages can point at that line.
          for (const char* list : {"references", "shapes", "views", "points"})
            if (const toml::node* given = entry.as_table()->get(list))
              places["setups." + std::to_string(setups.size() - 1) + "." + list] =
                  at(*given, source);
        }
      }
    } else {
      return read.fail(value, unknownKey(k, "", kTopKeys));
    }
    // Recorded only after the value passed its checks; a failed key has already returned.
    places[k] = at(value, source);
  }
  // Two views or setups of one name would give two cases one name and
  // one set of pictures.
  for (size_t i = 0; i < views.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (views[i].id == views[j].id)
        return read.fail(*document["views"].as_array()->get(i),
                         "two views named \"" + views[i].name + "\"");
  // Setups are compared by id, so "Red Light" and "red-light" collide. Each pair is checked once,
  // and the message points at the later entry.
  for (size_t i = 0; i < setups.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (setups[i].id() == setups[j].id())
        return read.fail(*document["setups"].as_array()->get(i),
                         "two setups named \"" + setups[i].name + "\"");
  // A view that repeats another's camera draws the same cases twice, each
  // worth half: a view given only a name is the start view again.
  for (size_t i = 0; i < views.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      // std::remainder brings the difference into -180 to 180: turns of 350 and -10 give
      // remainder(360, 360) = 0, the same camera. Distances must match exactly.
      double turn = std::remainder(views[i].turn - views[j].turn, 360.0);
      if (std::fabs(turn) < 1e-9 && views[i].distance == views[j].distance)
        return read.fail(*document["views"].as_array()->get(i),
                         "the view \"" + views[i].name + "\" has the same camera as \"" +
                             views[j].name + "\": give it another turn or distance");
    }
  // A setup's views are among the file's.
  for (size_t i = 0; i < setups.size(); ++i) {
    // Matched against the views' names exactly and with case, not by id, so "View 1" does not
    // match "view 1".
    for (const std::string& name : setups[i].views) {
      bool known = false;
      for (const GradeView& v : views) known = known || v.name == name;
      if (!known)
        return read.fail(*document["setups"].as_array()->get(i),
                         "setup \"" + setups[i].name + "\" names the view \"" + name +
                             "\", which the file's [[views]] do not have");
    }
  }
  // Every check passed; the fields hold the file's values.
  return true;
}
