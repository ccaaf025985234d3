/*
 * Derives strings from a setup and a view: id() gives the name as picture names hold it, key()
 * puts everything that changes the pictures in one line, and appliesTo() matches a reference name
 * without regard to case.
 */
#include "Setup.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

namespace {
// Nine significant digits, so 0.1 prints as "0.1" and values that agree to nine digits give the
// same key.
std::string number(double value) {
  char text[40];
  snprintf(text, sizeof text, "%.9g", value);
  return text;
}
}  // namespace

// A run of other characters becomes one dash, none at the start or the end: "Spot  Light!" gives
// "spot-light".
std::string Setup::id() const {
  std::string id;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
      id += char(std::tolower(u));
    else if (!id.empty() && id.back() != '-')
      id += '-';
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return id;
}

std::string Setup::key() const {
  std::string k = name + "[";
  for (const std::string& shape : shapes) k += shape + ",";
  k += "][";
  for (const std::string& view : views) k += view + ",";
  k += "]{";
  for (const SetupValue& v : values) {
    k += v.item + "/" + v.label + "=";
    switch (v.kind) {
      case SetupValue::Number:
        k += number(v.numbers[0]);
        break;
      case SetupValue::Colour:
        k += number(v.numbers[0]) + "," + number(v.numbers[1]) + "," + number(v.numbers[2]);
        break;
      case SetupValue::Flag:
        k += v.flag ? "true" : "false";
        break;
      case SetupValue::Entry:
        k += v.entry;
        break;
    }
    k += ";";
  }
  return k + "}";
}

// An empty list means the setup applies to every reference.
bool Setup::appliesTo(const std::string& reference) const {
  if (references.empty()) return true;
  for (const std::string& r : references)
    if (strcasecmp(r.c_str(), reference.c_str()) == 0) return true;
  return false;
}

std::string GradeView::key() const { return name + "@" + number(turn) + "," + number(distance); }
