#pragma once

#include <cstdint>

// The Rijndael block cipher with 16-, 24- or 32-byte keys and blocks (with a
// 16-byte block it is AES), and buffer encryption in ECB, CBC or CFB mode.
// The shader vault uses it with a 16-byte key, a 16-byte block and CFB.
//
// Every failure throws std::runtime_error with one of the fixed messages
// "Empty key", "Incorrect key length", "Incorrect block length",
// "Object not Initialized" or "Data not multiple of Block Size"; nothing is
// changed before the throw.
//
// The chaining block is set by setKey and then carried from one buffer call
// to the next, so consecutive calls continue one chain. Use a fresh object
// (or call setKey again) to start a new one. In and out buffers must not
// overlap.
class CRijndael {
 public:
  enum { ECB = 0, CBC = 1, CFB = 2 };

  // The chaining block the vault encrypts and decrypts with. Changing it
  // makes every stored vault entry unreadable.
  static const char defaultChain[32];

  CRijndael();
  virtual ~CRijndael();

  // Reads the first keyLength bytes of key and the first blockSize bytes of
  // chain. Both sizes must be 16, 24 or 32.
  void setKey(const char* key, const char* chain, int keyLength = 16, int blockSize = 16);
  void encryptBlock(const char* in, char* out);
  void decryptBlock(const char* in, char* out);
  // n must be a positive multiple of the block size. Any mode other than
  // CBC or CFB is ECB.
  void encryptBuffer(const char* in, char* out, unsigned n, int mode = ECB);
  void decryptBuffer(const char* in, char* out, unsigned n, int mode = ECB);
  void xorBlock(char* target, const char* source);

 private:
  void requireKey() const;
  void requireWholeBlocks(unsigned n) const;
  void expandKey(const unsigned char* key);
  void encryptBlock16(const unsigned char* in, unsigned char* out) const;
  void decryptBlock16(const unsigned char* in, unsigned char* out) const;
  void encryptBlockAny(const unsigned char* in, unsigned char* out);
  void decryptBlockAny(const unsigned char* in, unsigned char* out);

  bool keyReady;
  uint32_t encryptionKeys[15][8];
  uint32_t decryptionKeys[15][8];
  int keyLength;
  int blockSize;
  int rounds;
  unsigned char chain[32];
  // Scratch space for the key expansion and the rounds of 24- and 32-byte
  // blocks.
  uint32_t work[8];
  uint32_t stateA[8];
  uint32_t stateB[8];
};
