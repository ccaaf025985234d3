#pragma once

#include <string>

// Text from outside the grader (folder names, a driver's log, which copies
// a shader's #error line verbatim) as it may be printed to a terminal.
namespace TerminalText {

// `text` with everything a terminal would act on instead of showing made
// visible: control characters as escapes ("\n", "\r", "\t", "\x1b"; C1
// controls as "\u009b"), bytes that are not strict UTF-8 (stray bytes,
// overlong forms, surrogates, code points beyond U+10FFFF) as "\xff", and
// the controls that reorder a line's characters as "\u202e". A student's
// folder name or error text then cannot move the cursor, clear a line or
// redraw another row of the table.
std::string visible(const std::string& text);

// `text` with each byte that is not strict UTF-8 as U+FFFD: a name from a
// legacy code page ("M\xfcller", a zip made on such a system) as a name any
// report, page link and JSON file holds unchanged.
std::string readable(const std::string& text);

// The columns `text` takes on a terminal: a combining mark none, a wide
// letter (Chinese, Japanese, Korean) or an emoji two, a byte that is not
// UTF-8 one. For aligning a table of names that students chose.
size_t width(const std::string& text);

}  // namespace TerminalText
