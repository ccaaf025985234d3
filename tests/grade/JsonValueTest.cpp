/*
 * Checks JsonValue's parser, its forgiving accessors and its two writers. parse fills the value
 * and returns true, or returns false with a message naming a byte position and leaves the value
 * null. Indexing and the as-accessors never fail: they give null or a fallback. Text made by quote
 * and number parses back to the same string or double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "JsonValue.h"

namespace {

// The document repeats "name", so the later member must replace the earlier one; the leading space
// and trailing CRLF must be read as whitespace.
TEST(JsonValueTest, ReadsAResultShapedDocument) {
  JsonValue v;
  std::string error;
  ASSERT_TRUE(JsonValue::parse(
      " {\"name\": \"Zo\\u00eb \\ud83d\\ude00 \\\"q\\\"\\n\", \"n\": -1.5e-3, \"ok\": true,"
      " \"none\": null, \"list\": [1, [2], {}], \"name\": \"last wins\", \"raw\": \"Å\"}\r\n",
      v, error))
      << error;
  EXPECT_EQ(v["name"].asString(), "last wins");
  EXPECT_DOUBLE_EQ(v["n"].asNumber(), -1.5e-3);
  EXPECT_TRUE(v["ok"].asBool());
  EXPECT_TRUE(v["none"].isNull());
  EXPECT_EQ(v["list"].size(), 3u);
  // The index is written size_t{0} because a literal 0 can also convert to a pointer, which a
  // literal 1 cannot.
  EXPECT_DOUBLE_EQ(v["list"][1][size_t{0}].asNumber(), 2);
  EXPECT_EQ(v["raw"].asString(), "Å");
  // Missing members and wrong types give fallbacks, not failures.
  EXPECT_TRUE(v["absent"]["deeper"][3].isNull());
  // A wrong type gives the fallback: an empty string by default, or the 7 passed to asNumber.
  EXPECT_EQ(v["n"].asString(), "");
  EXPECT_EQ(v["name"].asNumber(7), 7);

  ASSERT_TRUE(
      JsonValue::parse("[\"Zo\\u00eb \\ud83d\\ude00 \\\"q\\\"\\n\", \"\\udc00x\"]", v, error));
  EXPECT_EQ(v[size_t{0}].asString(), "Zoë \xF0\x9F\x98\x80 \"q\"\n");
  // The low surrogate has no high one before it, so it becomes the UTF-8 replacement character and
  // the x after it is kept.
  EXPECT_EQ(v[1].asString(), "\xEF\xBF\xBDx");  // a lone surrogate
}

TEST(JsonValueTest, RefusesWhatIsNotJson) {
  // Each text breaks one rule: it is cut short, lacks a colon or comma, has a trailing comma, a
  // leading zero, a bare dot, exponent or sign, or a non-JSON literal. Others have an unknown or
  // short escape, a raw newline inside a string, or content after a complete value.
  const char* cases[] = {"",          "{",        "{\"a\" 1}", "[1,]",   "[1 2]",
                         "01",        "1.",       "-",         "+1",     "1e",
                         "nan",       "Infinity", "tru",       "\"open", "\"\\x\"",
                         "\"\\u12\"", "\"a\nb\"", "{} {}",     "[1]x",   "{\"a\":}"};
  for (const char* text : cases) {
    JsonValue v;
    std::string error;
    EXPECT_FALSE(JsonValue::parse(text, v, error)) << text;
    EXPECT_NE(error.find("JSON error at byte"), std::string::npos) << text;
    EXPECT_TRUE(v.isNull()) << text;
  }
}

TEST(JsonValueTest, DeepNestingIsRefusedNotACrash) {
  JsonValue v;
  std::string error;
  // 150 levels must still parse; 100000 unclosed brackets must reach the depth limit and report
  // it.
  EXPECT_TRUE(JsonValue::parse(std::string(150, '[') + std::string(150, ']'), v, error));
  EXPECT_FALSE(JsonValue::parse(std::string(100000, '['), v, error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
}

TEST(JsonValueTest, WrittenTextAndNumbersReadBack) {
  std::string text = "a\"b\\c\n\r\t\x01\x1f/é";
  JsonValue v;
  std::string error;
  ASSERT_TRUE(JsonValue::parse(JsonValue::quote(text), v, error)) << JsonValue::quote(text);
  EXPECT_EQ(v.asString(), text);
  // Fractions with no short decimal form check that number writes enough digits for the exact
  // double to come back.
  for (double d : {0.0, -0.0, 0.1, 1.0 / 3, 1e-300, 123456789.125, 100.0 / 21}) {
    ASSERT_TRUE(JsonValue::parse(JsonValue::number(d), v, error));
    EXPECT_EQ(v.asNumber(), d);
  }
  // NaN and infinity have no JSON form, so number writes null for both.
  EXPECT_EQ(JsonValue::number(NAN), "null");
  EXPECT_EQ(JsonValue::number(INFINITY), "null");
}

}  // namespace
