#include "vault.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CRijndael.h"
#include "Dialogs.h"

namespace {

const char* const kNoMemory = "Not enough memory to load shader source code.";
const int kKeyLength = 40;
const int kChunk = 70;

// Vault-building mode only: the shader texts of the current load, by file
// name in byte-wise order. Null whenever the mode is off, which is always
// in the standard program.
std::map<std::string, std::string>* recording = nullptr;

[[noreturn]] void failLoad() { throw false; }

}  // namespace

char* readSourceFile(const char* file) {
  assert(file != NULL);
  FILE* f = fopen(file, "rb");
  // A directory opens fine on this platform but reports a nonsensical size;
  // it is no more readable as a shader than a missing file.
  struct stat status;
  if (f && (fstat(fileno(f), &status) != 0 || S_ISDIR(status.st_mode))) {
    fclose(f);
    f = nullptr;
  }
  long size = -1;
  if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0) {
    if (f) fclose(f);
    showAlert("Failed to open file %s", file);
    failLoad();
  }
  rewind(f);
  char* text = new (std::nothrow) char[size + 1];
  if (!text) {
    fclose(f);
    showAlert("%s", kNoMemory);
    failLoad();
  }
  // Bytes are taken as they are: a leading byte-order mark goes to the
  // compiler, which rejects it. The end goes after what was really read, so
  // a file that shrank under us never leaves unset bytes in the text.
  size_t got = fread(text, 1, size, f);
  fclose(f);
  text[got] = '\0';
  return text;
}

int findEntry(const char* name) {
  for (int i = 0; i < SHADER_COUNT; ++i)
    if (strcmp(SHADER_FILENAMES[i], name) == 0) return i;
  return -1;
}

void toHex(const unsigned char* bytes, char* out, int n) {
  static const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * n] = '\0';
}

void fromHex(const char* text, unsigned char* out, int n) {
  for (int i = 0; i < n; ++i) {
    unsigned value = 0;
    // Only "0"-"9" and "A"-"F" are digits; anything else ends the pair with
    // the value reached so far.
    for (int k = 0; k < 2; ++k) {
      char c = text[2 * i + k];
      if (c >= '0' && c <= '9')
        value = value * 16 + (c - '0');
      else if (c >= 'A' && c <= 'F')
        value = value * 16 + (c - 'A' + 10);
      else
        break;
    }
    out[i] = static_cast<unsigned char>(value);
  }
}

char* decryptEntry(const char* data, const char* key) {
  // An odd final digit is ignored. The length is the only check: entries
  // carry no checksum.
  size_t n = strlen(data) / 2;
  if (n % 16 != 0) {
    showAlert("Encrypted file is corrupt.");
    failLoad();
  }
  std::vector<unsigned char> cipherText(n);
  fromHex(data, cipherText.data(), static_cast<int>(n));
  CRijndael cipher;
  cipher.setKey(key, CRijndael::defaultChain, 16, 16);
  std::unique_ptr<char[]> text(new (std::nothrow) char[n + 1]);
  if (!text) {
    showAlert("%s", kNoMemory);
    failLoad();
  }
  text[n] = '\0';
  // An entry with no data at all fails here, in the cipher, with no alert.
  cipher.decryptBuffer(reinterpret_cast<const char*>(cipherText.data()), text.get(),
                       static_cast<unsigned>(n), CRijndael::CFB);
  return text.release();
}

char* encryptSource(const char* text, const char* key) {
  size_t length = strlen(text);
  size_t n = length + (16 - length % 16) % 16;
  std::string plain(text, length);
  plain.resize(n, ' ');
  std::vector<char> cipherText(n);
  CRijndael cipher;
  cipher.setKey(key, CRijndael::defaultChain, 16, 16);
  cipher.encryptBuffer(plain.data(), cipherText.data(), static_cast<unsigned>(n), CRijndael::CFB);
  char* hex = new char[2 * n + 1];
  toHex(reinterpret_cast<const unsigned char*>(cipherText.data()), hex, static_cast<int>(n));
  return hex;
}

void startVaultRecording() {
  if (!recording) recording = new std::map<std::string, std::string>;
}

bool vaultRecordingActive() { return recording != nullptr; }

void recordSource(const char* name, const char* text) {
  if (recording) (*recording)[name] = text;
}

namespace {

void writeStore(FILE* f, const char* key, const std::vector<std::string>& names,
                const std::vector<std::string>& data) {
  fprintf(f, "#include \"vault.h\"\n");
  fprintf(f, "const char* SHADER_KEY = \"%s\";\n", key);
  fprintf(f, "int SHADER_COUNT = %d;", static_cast<int>(names.size()));
  if (names.empty()) {
    fprintf(f, "\nconst char* SHADER_FILENAMES[1];\nconst char* SHADER_DATA[1];");
    return;
  }
  fprintf(f, "\nconst char* SHADER_FILENAMES[] = {");
  for (size_t i = 0; i < names.size(); ++i)
    fprintf(f, "%s\n\"%s\"", i ? "," : "", names[i].c_str());
  fprintf(f, "\n};\nconst char* SHADER_DATA[] = {");
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) fputc(',', f);
    // One literal per line keeps the generated file readable in a diff; the
    // compiler joins adjacent literals.
    const std::string& hex = data[i];
    for (size_t at = 0; at < hex.size(); at += kChunk)
      fprintf(f, "\n\"%.*s\"",
              static_cast<int>(hex.size() - at < kChunk ? hex.size() - at : kChunk),
              hex.c_str() + at);
  }
  fprintf(f, "\n};");
}

}  // namespace

void writeVaultSource() {
  if (!recording) return;
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  srand(static_cast<unsigned>(time(nullptr)));
  char key[kKeyLength + 1];
  for (int i = 0; i < kKeyLength; ++i) key[i] = alphabet[rand() % 62];
  key[kKeyLength] = '\0';

  // Everything is enciphered before the file is touched: a cipher error
  // then leaves no half-written file, and the recording stays for a retry.
  std::vector<std::string> names, data;
  for (const auto& entry : *recording) {
    std::unique_ptr<char[]> hex(encryptSource(entry.second.c_str(), key));
    names.push_back(entry.first);
    data.push_back(hex.get());
  }

  FILE* f = fopen("shaders.cpp", "w");
  bool written = f != nullptr;
  if (f) {
    writeStore(f, key, names, data);
    written = !ferror(f);
    written = fclose(f) == 0 && written;
  }
  // Nothing is shown to the user, but whoever is building the vault needs
  // to know it did not happen.
  if (!written) fprintf(stderr, "Could not write shaders.cpp: %s\n", strerror(errno));
  delete recording;
  recording = nullptr;
}
