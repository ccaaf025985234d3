// fromHex and decryptEntry on any text. An entry is either deciphered into a
// text of its byte count, or refused cleanly: the "Encrypted file is
// corrupt." alert with the boolean false thrown, or (no data at all) the
// cipher's own exception without an alert. Alerts go through the dialog seam
// and are only recorded, so nothing waits for a person.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CRijndael.h"
#include "Dialogs.h"
#include "vault.h"

namespace {

std::vector<std::string> alerts;

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "vault_hex: %s\n", what);
  abort();
}

void installDialogs() {
  dialogHandlers().alert = [](const char* message) { alerts.push_back(message); };
  dialogHandlers().choice = [](const char*, const char*, const char*, const char*) -> int {
    fail("a question was asked");
  };
}

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pair as the vault reads it: uppercase digits only, any other
// character ending the pair with the value so far.
unsigned char pairValue(const char* pair) {
  unsigned value = 0;
  for (int k = 0; k < 2 && digit(pair[k]) >= 0; ++k) value = value * 16 + digit(pair[k]);
  return static_cast<unsigned char>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (installDialogs(), true);
  (void)ready;
  // The text ends at its first NUL, as a compiled-in entry would.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* entry = text.c_str();
  const size_t n = strlen(entry) / 2;

  std::vector<unsigned char> bytes(n);
  fromHex(entry, bytes.data(), static_cast<int>(n));
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != pairValue(entry + 2 * i)) fail("fromHex decoded a pair wrongly");

  alerts.clear();
  const char* key = SHADER_KEY;
  std::unique_ptr<char[]> plain;
  try {
    plain.reset(decryptEntry(entry, key));
  } catch (bool thrown) {
    if (thrown || n % 16 == 0) fail("an entry of whole blocks was refused");
    if (alerts.size() != 1 || alerts[0] != "Encrypted file is corrupt.")
      fail("a refused entry was not alerted once as corrupt");
    return 0;
  } catch (const std::runtime_error& e) {
    if (n != 0 || strcmp(e.what(), "Data not multiple of Block Size") != 0)
      fail("the cipher refused an entry with data");
    if (!alerts.empty()) fail("the cipher's refusal was alerted");
    return 0;
  }
  if (n == 0 || n % 16 != 0) fail("an entry that is not whole blocks was deciphered");
  if (!alerts.empty()) fail("a deciphered entry was alerted");
  if (plain[n] != '\0') fail("the text does not end after its bytes");

  // Enciphering the text again gives the entry's bytes back.
  std::vector<char> again(n);
  CRijndael cipher;
  cipher.setKey(key, CRijndael::defaultChain, 16, 16);
  cipher.encryptBuffer(plain.get(), again.data(), static_cast<unsigned>(n), CRijndael::CFB);
  if (memcmp(again.data(), bytes.data(), n) != 0) fail("the text does not encipher to the entry");
  return 0;
}
