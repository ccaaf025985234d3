#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// A JSON document held in memory: enough to read the grader's "result.json"
// files and to write the small files built from them. Strings are kept as
// UTF-8 bytes, as they are on disk; lookups that miss give a null value, so
// a reader can ask for a field that an older or damaged file lacks without
// checking every step.
class JsonValue {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  JsonValue() = default;

  // Parses `text`; returns false with a message naming the byte offset when
  // it is not one complete JSON value (nesting deeper than 200 levels is
  // refused too, so a hostile file cannot exhaust the stack).
  static bool parse(const std::string& text, JsonValue& out, std::string& error);

  // `text` as a JSON string literal, quotes included; control characters
  // are escaped, other bytes are kept.
  static std::string quote(const std::string& text);

  // `value` as the shortest JSON number that reads back the same; NaN and
  // infinities, which JSON lacks, become null.
  static std::string number(double value);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isNumber() const { return type_ == Type::Number; }
  bool isString() const { return type_ == Type::String; }

  // The value when it has the asked type, else `fallback`.
  bool asBool(bool fallback = false) const;
  double asNumber(double fallback = 0) const;
  const std::string& asString() const;  // empty unless a string

  // Elements of an array (none otherwise) and members of an object.
  const std::vector<JsonValue>& items() const;
  const JsonValue& operator[](const std::string& key) const;
  const JsonValue& operator[](std::size_t index) const;
  std::size_t size() const { return items().size(); }

 private:
  friend class JsonParser;

  Type type_ = Type::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<JsonValue> items_;
  std::map<std::string, JsonValue> members_;
};
