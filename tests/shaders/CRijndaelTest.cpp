/*
 * Checks the CRijndael block cipher four ways: known answers for one block under each key length,
 * agreement with libmcrypt for every key size, block size and mode, chaining state that carries
 * across buffer calls until setKey runs again, and the exact exception messages for calls before
 * setKey and for bad arguments. Small helpers turn hex text and a seeded formula into byte strings
 * and catch what a call throws. Each test builds its own cipher objects, so no state passes
 * between tests. The test needs libmcrypt linked in to run.
 */
#include "CRijndael.h"

#include <gtest/gtest.h>
#include <mcrypt.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Reads two hex digits per byte; a lone trailing digit is dropped because the loop needs i + 1 <
// size, and std::stoi throws on a pair that is not hex.
std::string fromHexText(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string pattern(int n, int seed) {
  std::string s(n, '\0');
  // Byte i is (i × 37 + seed × 101 + 11) mod 256, for example 112 then 149 for seed 1; because 37
  // is odd, the first 256 bytes of one string are all different, and different seeds keep key,
  // chain and plaintext apart.
  for (int i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + seed * 101 + 11) & 255);
  return s;
}

// The message a call throws, or "" when it returns normally.
std::string thrownBy(const std::function<void()>& call) {
  // Only std::exception is caught; anything else thrown leaves the helper and fails the test.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// libmcrypt, an independent Rijndael, with its rijndael-128/-192/-256 as the
// 16/24/32-byte blocks and "ncfb" as CFB on whole blocks.
std::string mcryptEncrypt(int blockSize, const char* mode, const std::string& key,
                          const std::string& iv, std::string data) {
  // The block size in bits names the algorithm, for example 24 bytes gives "rijndael-192".
  std::string algorithm = "rijndael-" + std::to_string(blockSize * 8);
  MCRYPT td = mcrypt_module_open(const_cast<char*>(algorithm.c_str()), nullptr,
                                 const_cast<char*>(mode), nullptr);
  // EXPECT rather than ASSERT, as the helper returns a string; on failure it returns "", which
  // then mismatches the cipher text.
  EXPECT_TRUE(td != MCRYPT_FAILED);
  if (td == MCRYPT_FAILED) return "";
  // Copies because mcrypt_generic_init takes non-const pointers to the key and the IV.
  std::string k = key, v = iv;
  EXPECT_EQ(mcrypt_generic_init(td, &k[0], static_cast<int>(k.size()), &v[0]), 0);
  // Encrypts in place; data was taken by value, so the caller's plaintext stays as it was.
  mcrypt_generic(td, &data[0], static_cast<int>(data.size()));
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  return data;
}

}  // namespace

TEST(CRijndaelTest, ReproducesTheFips197KnownAnswers) {
  struct Case {
    int keyLength;
    const char* cipherHex;
  };
  // The same 32-byte key buffer serves every case; setKey's length argument decides how many of
  // its bytes form the key.
  const Case cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                        {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                        {32, "8ea2b7ca516745bfeafc49904b496089"}};
  const std::string plain = fromHexText("00112233445566778899aabbccddeeff");
  const std::string key =
      fromHexText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyLength);
    CRijndael cipher;
    // A 16-byte block with defaultChain as the chaining block; encryptBlock and decryptBlock take
    // no mode argument.
    cipher.setKey(key.data(), CRijndael::defaultChain, c.keyLength, 16);
    char out[16], back[16];
    cipher.encryptBlock(plain.data(), out);
    EXPECT_EQ(std::string(out, 16), fromHexText(c.cipherHex));
    cipher.decryptBlock(out, back);
    EXPECT_EQ(std::string(back, 16), plain);
  }
}

// Every key and block size in every mode, against libmcrypt, with a chaining
// block that is not all zeros so that a mode ignoring it shows.
TEST(CRijndaelTest, MatchesAnIndependentRijndaelForEverySizeAndMode) {
  struct Mode {
    int value;
    const char* mcryptName;
  };
  const Mode modes[] = {{CRijndael::ECB, "ecb"}, {CRijndael::CBC, "cbc"}, {CRijndael::CFB, "ncfb"}};
  for (int blockSize : {16, 24, 32}) {
    for (int keyLength : {16, 24, 32}) {
      for (const Mode& mode : modes) {
        SCOPED_TRACE("block " + std::to_string(blockSize) + " key " + std::to_string(keyLength) +
                     " mode " + mode.mcryptName);
        // A longer key buffer: only the first keyLength bytes may be read.
        const std::string key = pattern(40, keyLength);
        // The chaining block is as long as one block and the plaintext spans four blocks, so a
        // fault in carrying the chain from block to block changes the output.
        const std::string chain = pattern(blockSize, 7);
        const std::string plain = pattern(4 * blockSize, blockSize);
        const std::string expected =
            mcryptEncrypt(blockSize, mode.mcryptName, key.substr(0, keyLength), chain, plain);

        // Separate objects for the two directions keep decryption from starting with chaining
        // state that encryption left behind.
        CRijndael encrypter;
        encrypter.setKey(key.data(), chain.data(), keyLength, blockSize);
        std::string cipherText(plain.size(), '\0');
        encrypter.encryptBuffer(plain.data(), &cipherText[0], plain.size(), mode.value);
        EXPECT_EQ(cipherText, expected);

        CRijndael decrypter;
        decrypter.setKey(key.data(), chain.data(), keyLength, blockSize);
        std::string back(plain.size(), '\0');
        // Decrypts libmcrypt's output rather than its own, so each direction is checked against
        // the independent implementation.
        decrypter.decryptBuffer(expected.data(), &back[0], expected.size(), mode.value);
        EXPECT_EQ(back, plain);
      }
    }
  }
}

TEST(CRijndaelTest, SuccessiveBufferCallsContinueOneChainUntilTheKeyIsSetAgain) {
  const std::string key = pattern(16, 1);
  const std::string plain = pattern(32, 2);
  for (int mode : {CRijndael::CBC, CRijndael::CFB}) {
    SCOPED_TRACE(mode);
    CRijndael whole;
    // Relies on setKey's defaults giving a 16-byte block, since the split calls below cut the data
    // at 16 bytes.
    whole.setKey(key.data(), CRijndael::defaultChain);
    char once[32];
    whole.encryptBuffer(plain.data(), once, 32, mode);

    CRijndael split;
    split.setKey(key.data(), CRijndael::defaultChain);
    char twice[32];
    split.encryptBuffer(plain.data(), twice, 16, mode);
    // The second call must pick up the chaining state the first left, so two 16-byte calls equal
    // one 32-byte call.
    split.encryptBuffer(plain.data() + 16, twice + 16, 16, mode);
    EXPECT_EQ(std::string(twice, 32), std::string(once, 32));

    char back[32];
    // Setting the key again must reset the chaining block to defaultChain; otherwise decryption
    // would begin from the state left after encrypting.
    split.setKey(key.data(), CRijndael::defaultChain);
    split.decryptBuffer(once, back, 16, mode);
    split.decryptBuffer(once + 16, back + 16, 16, mode);
    EXPECT_EQ(std::string(back, 32), plain);
  }
}

TEST(CRijndaelTest, EveryOperationBeforeSetKeyThrowsObjectNotInitialized) {
  CRijndael cipher;
  char in[32] = {}, out[32];
  const std::function<void()> calls[] = {
      [&] { cipher.encryptBlock(in, out); },
      [&] { cipher.decryptBlock(in, out); },
      [&] { cipher.encryptBuffer(in, out, 16, CRijndael::CFB); },
      [&] { cipher.decryptBuffer(in, out, 0, CRijndael::CFB); },
      [&] { cipher.xorBlock(out, in); },
  };
  for (const auto& call : calls) EXPECT_EQ(thrownBy(call), "Object not Initialized");
}

TEST(CRijndaelTest, RejectsBadArgumentsWithoutChangingTheObject) {
  const std::string key = pattern(32, 3);
  CRijndael cipher;
  // A valid key is set first, and one block is encrypted to compare against once the failing
  // setKey calls are done.
  cipher.setKey(key.data(), CRijndael::defaultChain, 16, 16);
  char plain[16] = {}, before[16], after[16];
  cipher.encryptBlock(plain, before);

  // A null key with the bad length 17 reports "Empty key", so the null check runs before the
  // length check.
  EXPECT_EQ(thrownBy([&] { cipher.setKey(nullptr, CRijndael::defaultChain, 17, 16); }),
            "Empty key");
  // 20 is none of the accepted key lengths 16, 24 and 32.
  EXPECT_EQ(thrownBy([&] { cipher.setKey(key.data(), CRijndael::defaultChain, 20, 16); }),
            "Incorrect key length");
  EXPECT_EQ(thrownBy([&] { cipher.setKey(key.data(), CRijndael::defaultChain, 32, 8); }),
            "Incorrect block length");
  // Same output as before the three failed calls, so a rejected setKey leaves the key and chain
  // unchanged.
  cipher.encryptBlock(plain, after);
  EXPECT_EQ(std::string(after, 16), std::string(before, 16));

  char buffer[48] = {}, out[48];
  // None of these is a positive multiple of 16: zero is refused as well, and 40 is two and a half
  // blocks.
  for (unsigned n : {0u, 17u, 40u}) {
    EXPECT_EQ(thrownBy([&] { cipher.encryptBuffer(buffer, out, n, CRijndael::CFB); }),
              "Data not multiple of Block Size")
        << n;
    EXPECT_EQ(thrownBy([&] { cipher.decryptBuffer(buffer, out, n, CRijndael::ECB); }),
              "Data not multiple of Block Size")
        << n;
  }
}
