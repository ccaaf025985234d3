#pragma once

// The shader vault: shader sources carried inside the program, enciphered,
// and the reader of shader files on disk. A shader file in the working
// directory always wins over the vault's copy.

// The compiled-in store, defined by the generated "shaders.cpp".
extern const char* SHADER_KEY;
extern int SHADER_COUNT;
extern const char* SHADER_FILENAMES[];
extern const char* SHADER_DATA[];

// Reads a whole file as bytes. Shows an alert and throws on failure. The
// caller releases the text with delete[].
char* readSourceFile(const char* path);
// Index of the entry named exactly `name`, or -1.
int findEntry(const char* name);
// Decodes and deciphers one entry. Shows an alert and throws on a corrupt
// entry; cipher errors pass through. The caller releases the text (delete[]).
char* decryptEntry(const char* data, const char* key);
// Pads with spaces to a multiple of 16, enciphers and hex-encodes one text.
char* encryptSource(const char* text, const char* key);
void toHex(const unsigned char* bytes, char* out, int n);
void fromHex(const char* text, unsigned char* out, int n);

// Vault-building mode. While it is on, every shader text a program obtains
// is recorded; after the next successful load the view writes "shaders.cpp"
// from the recording and the mode ends.
void startVaultRecording();
bool vaultRecordingActive();
void recordSource(const char* name, const char* text);
void writeVaultSource();
