// What the grader prints of a student's text: shown, never obeyed.
#include <gtest/gtest.h>

#include <string>

#include "TerminalText.h"

namespace {

TEST(TerminalTextTest, ControlsAndBytesThatAreNotUtf8BecomeVisibleEscapes) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Zoë Ångström 😀 a\\b", "Zoë Ångström 😀 a\\b"},  // kept as it is
      // A row redrawn as passed: erase the line, return, write over it.
      {"bob\x1b[2K\rbob passed 21/21\n", "bob\\x1b[2K\\rbob passed 21/21\\n"},
      {"tab\there\x7f\x01", "tab\\there\\x7f\\x01"},
      {"csi \xC2\x9B"
       "31m",
       "csi \\u009b31m"},  // a C1 control
      {"\xE2\x80\xAE"
       "evil",
       "\\u202eevil"},  // right-to-left override
      {"overlong \xC0\xAF \xE0\x80\xAF", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xF4\x90\x80\x80 \xF5", "beyond \\xf4\\x90\\x80\\x80 \\xf5"},
      {"cut \xE2\x82", "cut \\xe2\\x82"},
      {"max \xF4\x8F\xBF\xBF", "max \xF4\x8F\xBF\xBF"},  // U+10FFFF itself is valid
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalText::visible(c.text), c.shown) << c.text;
  EXPECT_EQ(TerminalText::visible(std::string("nul\0x", 5)), "nul\\x00x");
}

}  // namespace
