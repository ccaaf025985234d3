/*
 * decode reverses encode, so decode(encode(b)) gives back b. encode keeps printable ASCII other
 * than space and '%', and writes every other byte as "%XX" in upper-case hex. A space becomes
 * "%20".
 */
#include "PathBytes.h"

#include <cstdio>

std::string PathBytes::encode(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c > 0x20 && c < 0x7f && c != '%') {
      text += char(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      text += hex;
    }
  }
  return text;
}

bool PathBytes::decode(const std::string& text, std::string& bytes) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  bytes.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // A '%' needs two more characters: "%4" at the end of the text fails, and so does "%G1".
    if (i + 2 >= text.size()) return false;
    int high = digit(text[i + 1]), low = digit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    bytes += char(high * 16 + low);
    i += 2;
  }
  return true;
}
