#include "SourceText.h"

size_t byteOrderMarkLength(const char* text, size_t size) {
  return size >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF' ? 3 : 0;
}

void dropByteOrderMark(std::string& text) {
  text.erase(0, byteOrderMarkLength(text.data(), text.size()));
}
