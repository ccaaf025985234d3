/*
 * Measures the UTF-8 byte-order mark at the start of a text.
 */
#include "SourceText.h"

size_t byteOrderMarkLength(const char* text, size_t size) {
  // Texts shorter than three bytes give 0.
  return size >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF' ? 3 : 0;
}
