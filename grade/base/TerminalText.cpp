#include "TerminalText.h"

#include <locale.h>
#include <wchar.h>

#include <cstdio>

namespace TerminalText {

namespace {

// The length of the strict UTF-8 sequence at `s` (of `left` bytes), with
// its code point in `code`; 0 when the bytes there are not one.
size_t decode(const unsigned char* s, size_t left, unsigned& code) {
  unsigned char c = s[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
    if (c == 0xE0) low = 0xA0;   // overlong below
    if (c == 0xED) high = 0x9F;  // surrogates above
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
    if (c == 0xF0) low = 0x90;   // overlong below
    if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF above
  } else {
    return 0;
  }
  if (n > left || s[1] < low || s[1] > high) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (s[k] & 0x3F);
  }
  return n;
}

bool isControl(unsigned code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string visible(const std::string& text) {
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    unsigned code = 0;
    size_t n = decode(s + i, text.size() - i, code);
    char escape[16];
    if (n == 0) {
      snprintf(escape, sizeof escape, "\\x%02x", s[i]);
      out += escape;
      ++i;
      continue;
    }
    if (!isControl(code)) {
      out.append(text, i, n);
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else {
      snprintf(escape, sizeof escape, code < 0x80 ? "\\x%02x" : "\\u%04x", code);
      out += escape;
    }
    i += n;
  }
  return out;
}

std::string readable(const std::string& text) {
  std::string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    unsigned code = 0;
    size_t n = decode(s + i, text.size() - i, code);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

size_t width(const std::string& text) {
  // The widths of Unicode's own tables, whatever the user's locale: in
  // the POSIX locale wcwidth() knows no character beyond ASCII.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  locale_t previous = utf8 ? uselocale(utf8) : (locale_t)0;
  size_t columns = 0;
  int last = 0;  // the width of the character before
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    unsigned code = 0;
    size_t n = decode(s + i, text.size() - i, code);
    int w = n == 0 ? 1 : utf8 ? wcwidth(wchar_t(code)) : 1;
    if (w < 0) w = 1;
    // The emoji presentation selector draws a narrow symbol ("\u2764")
    // as a wide emoji.
    if (n > 0 && code == 0xFE0F && last == 1) w = 1;
    columns += size_t(w);
    if (w > 0) last = w;
    i += n == 0 ? 1 : n;
  }
  if (utf8) uselocale(previous);
  return columns;
}

}  // namespace TerminalText
