/*
 * Formats byte counts for messages: 1536 gives "1.5 KB", 1048576 gives "1.0 MB".
 */
#include "SizeText.h"

#include <cstdio>

std::string sizeText(long long bytes) {
  char text[32];
  if (bytes < (1 << 20))
    snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1024.0);
  else
    snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
  return text;
}
