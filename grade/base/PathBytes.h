#pragma once

#include <string>

// A file name's raw bytes as printable ASCII, and back: every byte that is
// not printable ASCII, and '%' itself, becomes "%XX". A folder name that
// is not UTF-8 (a Latin-1 archive unpacked on Linux) thus survives a JSON
// or text file exactly, where a text field would hold U+FFFD instead.
class PathBytes {
 public:
  static std::string encode(const std::string& bytes);
  // The bytes `text` encodes; false when it is not such a text.
  static bool decode(const std::string& text, std::string& bytes);
};
