/*
 * A compiled-in vault with no entries, so lookups by file name find nothing.
 */
#include "vault.h"
const char* SHADER_KEY = "OFp9gtw1fKzKGBuUf5RKTXQ3HrHNjxCX0RV6ahVd";
int SHADER_COUNT = 0;
// One element each because C++ has no empty arrays; with a count of 0, neither is read.
const char* SHADER_FILENAMES[1];
const char* SHADER_DATA[1];
