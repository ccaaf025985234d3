#pragma once

#include <cstddef>
#include <string>

// Several Windows editors start a UTF-8 file with a byte-order mark
// (EF BB BF). The shader compiler takes it for a stray token before
// "#version", so every reader of a shader source drops it first, in the
// window and in the grader alike.

// 3 when `text` (of `size` bytes) starts with a UTF-8 byte-order mark, else 0.
size_t byteOrderMarkLength(const char* text, size_t size);
// Removes a leading UTF-8 byte-order mark from `text`, if there is one.
void dropByteOrderMark(std::string& text);
