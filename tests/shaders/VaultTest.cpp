/*
 * Tests the shader vault functions from the outside: hex conversion, `encryptSource` and
 * `decryptEntry` round trips, which key characters matter, how bad entries are reported,
 * `findEntry` against the compiled-in table, `readSourceFile`, and the generator that writes
 * shaders.cpp. The vault functions return heap buffers, and `own` turns each into a string and
 * frees it. Failures show up both as thrown values and as alerts, so each test that checks them
 * holds a `ScriptedDialogs` and reads its `alerts`. The generator tests run inside
 * `VaultFileTest`, which gives each test a fresh temporary working directory and leaves it again
 * afterwards.
 */
#include "vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ScriptedDialogs.h"

namespace {

// The tests only need one fixed key used on both sides of each round trip; its shape matches the
// 40-character alphanumeric keys the generator writes.
const char* const kKey = "Kq3ZRt0wbNc8YmA1uE5vLs7XdH2pJf9gTiO4xW6z";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Copies the buffer up to its first NUL into a string, and the unique_ptr releases it with
// delete[] even if the copy throws.
std::string own(char* text) {
  std::unique_ptr<char[]> owned(text);
  return owned.get();
}

std::string hexOf(const std::string& text) { return own(encryptSource(text.c_str(), kKey)); }

std::string decrypted(const std::string& hex, const char* key = kKey) {
  return own(decryptEntry(hex.c_str(), key));
}

// Mirrors what decryption returns: the text filled with spaces up to a multiple of 16 bytes. A
// 17-character text gets 15 spaces, and a 16-character one gets none, because the outer % 16 turns
// 16 into 0.
std::string padded(const std::string& text) {
  return text + std::string((16 - text.size() % 16) % 16, ' ');
}

// A fresh temporary folder that is also the working directory, since the
// generator writes "shaders.cpp" there.
class VaultFileTest : public ::testing::Test {
 protected:
  // Remembers the old working directory so TearDown can go back to it. getcwd(nullptr, 0)
  // allocates the buffer with malloc, hence the free.
  void SetUp() override {
    char templ[] = "/tmp/vault-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    char* cwd = getcwd(nullptr, 0);
    previous = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  // Leaves the folder before removing it, so the process is not left in a deleted directory.
  void TearDown() override {
    ASSERT_EQ(chdir(previous.c_str()), 0);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string dir, previous;
};

}  // namespace

// Five bytes give ten uppercase digits plus a terminator, hence hex[11]. In fromHex, only 0-9 and
// A-F count as digits, and a pair stops at the first other character: "9f" keeps only the 9, and "
// 1" or "ff" give 0. The 0x55 starting value shows that the byte is always overwritten.
TEST(VaultTest, HexDigitsAreUppercasePairsAndAnyOtherCharacterEndsAPair) {
  const unsigned char bytes[] = {0x00, 0x09, 0x9F, 0xA0, 0xFF};
  char hex[11];
  toHex(bytes, hex, 5);
  EXPECT_STREQ(hex, "00099FA0FF");

  struct Case {
    const char* pair;
    unsigned char value;
  } cases[] = {{"9F", 0x9F}, {"A0", 0xA0}, {"FF", 0xFF}, {"9f", 9}, {"9g", 9},
               {"ff", 0},    {"a0", 0},    {"G1", 0},    {" 1", 0}, {"0A", 10}};
  for (const Case& c : cases) {
    unsigned char out = 0x55;
    fromHex(c.pair, &out, 1);
    EXPECT_EQ(out, c.value) << c.pair;
  }
}

// Each 16-byte block becomes 32 digits. Lengths 1 to 16 fill one block, 17 needs two, and 1000
// needs 63 blocks (1008 bytes), which gives 2016 digits.
TEST(VaultTest, EncryptedSourcesDecryptToTheTextPaddedWithSpaces) {
  struct Case {
    int length;
    size_t digits;
  } cases[] = {{1, 32}, {15, 32}, {16, 32}, {17, 64}, {32, 64}, {1000, 2016}};
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.length; ++i) text.push_back("void main() {}\n\t"[i % 16]);
    std::string hex = hexOf(text);
    EXPECT_EQ(hex.size(), c.digits) << c.length;
    EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9A-F]*"))) << hex;
    EXPECT_EQ(decrypted(hex), padded(text)) << c.length;
  }
}

// Changing character 20 leaves the data unchanged, while changing character 3 alters it and spoils
// decryption. Equal texts under one key give equal data, which the generator test below relies on.
TEST(VaultTest, OnlyTheFirstSixteenKeyCharactersMatterAndEqualTextsGiveEqualData) {
  const std::string text = "gl_FragColor = vec4(1.0);";
  std::string sameStart = kKey;
  sameStart[20] = sameStart[20] == 'a' ? 'b' : 'a';
  std::string otherStart = kKey;
  otherStart[3] = otherStart[3] == 'a' ? 'b' : 'a';
  EXPECT_EQ(hexOf(text), hexOf(text));
  EXPECT_EQ(own(encryptSource(text.c_str(), sameStart.c_str())), hexOf(text));
  EXPECT_NE(own(encryptSource(text.c_str(), otherStart.c_str())), hexOf(text));
  EXPECT_NE(decrypted(hexOf(text), otherStart.c_str()), padded(text));
}

// 33 digits decode as 16 whole bytes and drop the final 7. The 16-character text needs no padding,
// so it comes back exactly.
TEST(VaultTest, DecryptEntryIgnoresAnOddFinalDigit) {
  ScriptedDialogs dialogs;
  std::string hex = hexOf("sixteen bytes!!!");
  ASSERT_EQ(hex.size(), 32u);
  EXPECT_EQ(decrypted(hex + "7"), "sixteen bytes!!!");
  EXPECT_TRUE(dialogs.alerts.empty());
}

// 30 and 34 digits decode to 15 and 17 bytes, and 63 digits lose the odd one and give 31 bytes.
// None of these is whole blocks, so each raises the alert and throws false. An empty entry passes
// that check and fails inside the cipher instead, with no alert.
TEST(VaultTest, EntriesNotInWholeBlocksAreCorruptAndEmptyOnesFailInTheCipher) {
  std::string hex = hexOf("sixteen bytes!!!");
  for (std::string data : {hex.substr(0, 30), hex + "AB", hex + hex.substr(0, 31)}) {
    ScriptedDialogs dialogs;
    try {
      decryptEntry(data.c_str(), kKey);
      ADD_FAILURE() << "no throw for " << data.size() << " digits";
    } catch (bool thrown) {
      EXPECT_FALSE(thrown);
    }
    EXPECT_EQ(dialogs.alerts, std::vector<std::string>{"Encrypted file is corrupt."});
  }

  ScriptedDialogs dialogs;
  try {
    decryptEntry("", kKey);
    ADD_FAILURE() << "no throw for an empty entry";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Data not multiple of Block Size");
  }
  EXPECT_TRUE(dialogs.alerts.empty());
}

// The uppercased name is only tried when uppercasing changed it, because an unchanged name would
// rightly match.
TEST(VaultTest, FindEntryMatchesCompiledInNamesExactly) {
  EXPECT_EQ(findEntry("no-such-shader.vert"), -1);
  for (int i = 0; i < SHADER_COUNT; ++i) {
    std::string name = SHADER_FILENAMES[i];
    EXPECT_EQ(findEntry(name.c_str()), i) << name;
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (name != SHADER_FILENAMES[i]) {
      EXPECT_EQ(findEntry(name.c_str()), -1) << name;
    }
  }
}

// The length 20 is given so the string ends after the two non-ASCII bytes. Carriage returns and
// those bytes must come back unchanged, and an empty file gives an empty string without an alert.
TEST_F(VaultFileTest, ReadSourceFileReturnsTheBytesAsTheyAre) {
  ScriptedDialogs dialogs;
  const std::string text = std::string("void main()\r\n{\r\n}\n\xC3\xA9", 20);
  spit("shader.vert", text);
  spit("empty.frag", "");
  EXPECT_EQ(own(readSourceFile("shader.vert")), text);
  EXPECT_EQ(own(readSourceFile("empty.frag")), "");
  EXPECT_TRUE(dialogs.alerts.empty());
}

// A byte-order mark is bytes like any other: it reaches the compiler.
TEST_F(VaultFileTest, ReadSourceFileKeepsAByteOrderMark) {
  ScriptedDialogs dialogs;
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& file : {bom + "#version 120\n", bom, bom + bom + "x"}) {
    spit("shader.frag", file);
    EXPECT_EQ(own(readSourceFile("shader.frag")), file) << file;
  }
  EXPECT_TRUE(dialogs.alerts.empty());
}

// A missing path and a directory fail in the same way: one alert naming the path, then a thrown
// false.
TEST_F(VaultFileTest, ReadSourceFileAlertsAndThrowsWhenTheFileCannotBeRead) {
  ASSERT_EQ(mkdir("folder.vert", 0755), 0);
  for (const char* path : {"missing.vert", "folder.vert"}) {
    ScriptedDialogs dialogs;
    try {
      readSourceFile(path);
      ADD_FAILURE() << "no throw for " << path;
    } catch (bool thrown) {
      EXPECT_FALSE(thrown);
    }
    EXPECT_EQ(dialogs.alerts, std::vector<std::string>{std::string("Failed to open file ") + path});
  }
}

// A source recorded before startVaultRecording is dropped, and writeVaultSource without a
// recording creates no file. The empty store still declares one-element arrays, since zero-length
// arrays are not valid C++, and the regex shows the file has no final newline.
TEST_F(VaultFileTest, GeneratorWritesTheEmptyStoreInFiveLines) {
  recordSource("ignored.vert", "not recording yet");
  EXPECT_FALSE(vaultRecordingActive());
  writeVaultSource();
  EXPECT_NE(access("shaders.cpp", F_OK), 0) << "generator ran without a recording";

  startVaultRecording();
  ASSERT_TRUE(vaultRecordingActive());
  writeVaultSource();
  EXPECT_FALSE(vaultRecordingActive());
  EXPECT_TRUE(std::regex_match(slurp("shaders.cpp"),
                               std::regex("#include \"vault.h\"\n"
                                          "const char\\* SHADER_KEY = \"[a-zA-Z0-9]{40}\";\n"
                                          "int SHADER_COUNT = 0;\n"
                                          "const char\\* SHADER_FILENAMES\\[1\\];\n"
                                          "const char\\* SHADER_DATA\\[1\\];")))
      << slurp("shaders.cpp");
}

// Recording b.vert twice keeps the later text, and entries come out sorted by name. "void main()
// {}" is 14 bytes, which pads to one block of 32 digits, and longText is exactly 64 bytes, so it
// gives 128 digits split into 70 and 58. The two pieces are adjacent literals with no comma
// between them, so the compiler joins them into one entry. The key is read back from the file so
// that re-encrypting reproduces the stored data.
TEST_F(VaultFileTest, GeneratorWritesEntriesByNameInSeventyDigitLiterals) {
  const std::string longText = "uniform float time;\nvoid main() { gl_Position = ftransform(); }\n";
  startVaultRecording();
  recordSource("b.vert", "replaced");
  recordSource("b.vert", longText.c_str());
  recordSource("a.frag", "void main() {}");
  writeVaultSource();
  EXPECT_FALSE(vaultRecordingActive());

  std::string file = slurp("shaders.cpp");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(file, match, std::regex("SHADER_KEY = \"([a-zA-Z0-9]{40})\";")));
  const std::string key = match[1];
  const std::string a = own(encryptSource("void main() {}", key.c_str()));
  const std::string b = own(encryptSource(longText.c_str(), key.c_str()));
  ASSERT_EQ(a.size(), 32u);
  ASSERT_EQ(b.size(), 128u);
  // Lines joined by newlines: the file has no final newline.
  const std::string lines[] = {"#include \"vault.h\"",
                               "const char* SHADER_KEY = \"" + key + "\";",
                               "int SHADER_COUNT = 2;",
                               "const char* SHADER_FILENAMES[] = {",
                               "\"a.frag\",",
                               "\"b.vert\"",
                               "};",
                               "const char* SHADER_DATA[] = {",
                               "\"" + a + "\",",
                               "\"" + b.substr(0, 70) + "\"",
                               "\"" + b.substr(70) + "\"",
                               "};"};
  std::string expected;
  for (const std::string& line : lines) expected += (expected.empty() ? "" : "\n") + line;
  EXPECT_EQ(file, expected);
  EXPECT_EQ(decrypted(b, key.c_str()), padded(longText));
}

TEST_F(VaultFileTest, GeneratorThatCannotWriteStillEndsTheRecording) {
  // A folder in the way stops the file from being created, even for root.
  ASSERT_EQ(mkdir("shaders.cpp", 0755), 0);
  startVaultRecording();
  recordSource("a.frag", "void main() {}");
  // Even when the file cannot be opened for writing, the recording must not stay active for later
  // calls.
  writeVaultSource();
  EXPECT_FALSE(vaultRecordingActive());
}
