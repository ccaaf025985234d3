#pragma once

#include <cstddef>

// Several Windows editors start a UTF-8 file with a byte-order mark
// (EF BB BF). Shader sources are read byte for byte, so the compiler sees
// it and rejects the file; the grader names the mark in its message so the
// student knows what to change.

// 3 when `text` (of `size` bytes) starts with a UTF-8 byte-order mark, else 0.
size_t byteOrderMarkLength(const char* text, size_t size);
