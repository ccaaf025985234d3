#include "vault.h"

// Placeholder until the vault lands: no store entries, no recording.
const char* SHADER_KEY = "";
int SHADER_COUNT = 0;
const char* SHADER_FILENAMES[1];
const char* SHADER_DATA[1];

char* readSourceFile(const char*) { return nullptr; }
int findEntry(const char*) { return -1; }
char* decryptEntry(const char*, const char*) { return nullptr; }
char* encryptSource(const char*, const char*) { return nullptr; }
void toHex(const unsigned char*, char*, int) {}
void fromHex(const char*, unsigned char*, int) {}
void startVaultRecording() {}
bool vaultRecordingActive() { return false; }
void recordSource(const char*, const char*) {}
void writeVaultSource() {}
