/*
 * Reads JSON text into a JsonValue tree and writes strings and numbers back as JSON text.
 * JsonParser moves one offset through the text, descending through values, objects and arrays, and
 * fills the JsonValue's private fields through friendship. JsonValue::parse is the only entry
 * point; it resets its output on failure, so callers never see a partly built tree. The accessors
 * return shared empty constants when a type or lookup does not match, so chains of lookups need no
 * checks.
 */
#include "JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Returned by reference when a lookup misses, so accessors never allocate and the references they
// return stay valid for the program's lifetime.
const JsonValue kNull;
const std::string kEmpty;
const std::vector<JsonValue> kNoItems;

// Depth counts nested arrays and objects; value() refuses before recursing, which bounds the
// stack.
constexpr int kMaxDepth = 200;

// Encodes one code point as one to four UTF-8 bytes: 0xE9 takes the second branch and gives 0xC3
// 0xA9.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Recursive descent over the text; every failure records the first offset
// that does not fit.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : text_(text) {}

  bool parseDocument(JsonValue& out, std::string& error) {
    // After the value only whitespace may remain, so "1 2" fails with "text after the value". The
    // comma expression runs skipSpace before the test.
    bool ok = value(out, 0) && (skipSpace(), pos_ == text_.size() || fail("text after the value"));
    if (!ok) error = "JSON error at byte " + std::to_string(failedAt_) + ": " + message_;
    return ok;
  }

 private:
  // Nested failures return false without calling fail again, so the recorded offset and message
  // are those of the innermost failure.
  bool fail(const char* message) {
    failedAt_ = pos_;
    message_ = message;
    return false;
  }

  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool literal(const char* word) {
    std::string w(word);
    // When fewer bytes remain than the word has, compare sees a shorter text and fails, so "tru"
    // at the end is refused. Text after a full word, as in "nulls", is left for the caller, which
    // then finds no ',' or end.
    if (text_.compare(pos_, w.size(), w) != 0) return fail("unknown word");
    pos_ += w.size();
    return true;
  }

  bool value(JsonValue& out, int depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    skipSpace();
    if (pos_ >= text_.size()) return fail("a value was expected");
    char c = text_[pos_];
    switch (c) {
      case '{':
        return object(out, depth);
      case '[':
        return array(out, depth);
      case '"':
        out.type_ = JsonValue::Type::String;
        return string(out.string_);
      case 't':
        out.type_ = JsonValue::Type::Bool;
        out.bool_ = true;
        return literal("true");
      case 'f':
        out.type_ = JsonValue::Type::Bool;
        // bool_ keeps its default of false.
        return literal("false");
      case 'n':
        // The value keeps its default Null type.
        return literal("null");
      default:
        // Every other first character is left to number(), which reports "a value was expected"
        // when no digit follows.
        return number(out);
    }
  }

  bool object(JsonValue& out, int depth) {
    out.type_ = JsonValue::Type::Object;
    ++pos_;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    for (;;) {
      skipSpace();
      // A trailing comma, as in {"a":1,}, fails here because a name must follow each comma.
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("a member name was expected");
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return fail("':' was expected");
      ++pos_;
      // A repeated name keeps its last value, as most readers do.
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      out.members_[key] = std::move(member);
      skipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
      return fail("',' or '}' was expected");
    }
  }

  bool array(JsonValue& out, int depth) {
    out.type_ = JsonValue::Type::Array;
    ++pos_;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    for (;;) {
      // The element is added before it is parsed, so it is filled in place. A failed element stays
      // in the list, and parse() then discards the whole tree.
      out.items_.emplace_back();
      if (!value(out.items_.back(), depth + 1)) return false;
      skipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
      return fail("',' or ']' was expected");
    }
  }

  bool hex4(unsigned& code) {
    if (pos_ + 4 > text_.size()) return fail("four hex digits were expected");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_ + i];
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return fail("four hex digits were expected");
      // Builds the value one hex digit at a time: "00e9" gives 233.
      code = code * 16 + digit;
    }
    pos_ += 4;
    return true;
  }

  bool string(std::string& out) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return fail("the string does not end");
      unsigned char c = text_[pos_];
      if (c == '"') return ++pos_, true;
      // Raw control bytes must be escaped. Bytes of 0x80 and above are copied as they are, without
      // UTF-8 checks.
      if (c < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      // A backslash as the last byte means the string never closes.
      if (++pos_ >= text_.size()) return fail("the string does not end");
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code;
          if (!hex4(code)) return false;
          // A pair of surrogates is one character beyond the first plane;
          // a lone one cannot be UTF-8 and becomes U+FFFD.
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
            size_t back = pos_;
            pos_ += 2;
            unsigned low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000)
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
              pos_ = back;
          }
          // Catches a high surrogate with no low one after it, and a low surrogate on its own.
          if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
          appendUtf8(out, code);
          break;
        }
        default:
          // Steps back so the reported offset points at the escape letter, not past it.
          --pos_;
          return fail("an unknown escape");
      }
    }
  }

  bool number(JsonValue& out) {
    // The JSON grammar, checked by hand: from_chars alone would also take
    // "inf", "nan", hex and a leading '+'.
    size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    size_t intStart = pos_;
    size_t whole = digits();
    // The offset goes back to the value's first byte, so "-" or "x" is reported where it starts.
    if (whole == 0) return pos_ = start, fail("a value was expected");
    // "0" and "0.5" pass; "012" is refused at its first digit.
    if (whole > 1 && text_[intStart] == '0') return pos_ = intStart, fail("a leading zero");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return fail("digits after '.' were expected");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail("exponent digits were expected");
    }
    double value = 0;
    auto result = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    // Out of range: the nearest the grammar allows, as other readers do.
    if (result.ec == std::errc::result_out_of_range)
      value = text_[start] == '-' ? -HUGE_VAL : HUGE_VAL;
    out.type_ = JsonValue::Type::Number;
    out.number_ = value;
    return true;
  }

  // Held by reference: the parser must not outlive the text it reads.
  const std::string& text_;
  size_t pos_ = 0;
  size_t failedAt_ = 0;
  const char* message_ = "";
};

// Resetting first clears any earlier contents of `out`; resetting again after a failure drops the
// part already built.
bool JsonValue::parse(const std::string& text, JsonValue& out, std::string& error) {
  out = JsonValue();
  JsonParser parser(text);
  if (parser.parseDocument(out, error)) return true;
  out = JsonValue();
  return false;
}

std::string JsonValue::quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string JsonValue::number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // to_chars with no format gives the shortest text that reads back as the same double, and any
  // double fits in 32 bytes.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool JsonValue::asBool(bool fallback) const { return type_ == Type::Bool ? bool_ : fallback; }

double JsonValue::asNumber(double fallback) const {
  return type_ == Type::Number ? number_ : fallback;
}

const std::string& JsonValue::asString() const { return type_ == Type::String ? string_ : kEmpty; }

const std::vector<JsonValue>& JsonValue::items() const {
  return type_ == Type::Array ? items_ : kNoItems;
}

// A non-object or a missing key gives kNull, so v["a"]["b"] is safe on any value.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  if (type_ != Type::Object) return kNull;
  auto found = members_.find(key);
  return found == members_.end() ? kNull : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
  // Bounds are checked against items(), so a non-array gives kNull for every index.
  return index < items().size() ? items_[index] : kNull;
}
