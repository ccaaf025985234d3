/*
 * Implements Rijndael with tables built at compile time from GF(2^8) arithmetic: the S-box, its
 * inverse, and round tables that fold SubBytes and MixColumns into one lookup per byte. setKey
 * checks the sizes, copies the chaining block, picks the round count and expands the key into
 * per-round encryption keys and equivalent-inverse decryption keys. Single blocks go to an
 * unrolled 16-byte path or a general path for 24- and 32-byte blocks, which folds ShiftRows into
 * its column indices. The buffer calls run those block functions in ECB, CBC or CFB and update the
 * member chaining block as they go.
 */
#include "CRijndael.h"

#include <cstring>
#include <stdexcept>

namespace {

// All tables are derived at compile time from the field GF(2^8) with the
// polynomial x^8 + x^4 + x^3 + x + 1, so no magic numbers need checking by
// eye: only the S-box's affine map and the MixColumns coefficients.
constexpr uint8_t xtime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Shift-and-add multiplication in the field: each set bit of b adds the matching doubling of a,
// e.g. mul(x, 3) = xtime(x) ^ x.
constexpr uint8_t mul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

// Both rotations expect n in 1..7 and 0..31; ror32 handles 0 itself because a shift by 32 is
// undefined.
constexpr uint8_t rotl8(uint8_t b, int n) { return uint8_t((b << n) | (b >> (8 - n))); }
constexpr uint32_t ror32(uint32_t w, int n) { return n == 0 ? w : (w >> n) | (w << (32 - n)); }

struct Tables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  // Round lookups: a column's S-box (or inverse S-box) output already
  // multiplied into MixColumns (or InvMixColumns), one table per row.
  uint32_t te[4][256];
  uint32_t td[4][256];
  // InvMixColumns of a plain byte, for the decryption key schedule.
  uint32_t inverseMix[4][256];
  // Enough round constants for the longest schedule: 120 words with a
  // 4-word key need 29.
  uint32_t roundConstants[30];
};

// Runs once during compilation; tables becomes a constant, so there is no start-up cost and no
// initialisation order to respect.
constexpr Tables makeTables() {
  Tables t{};
  // Multiplicative inverses through powers of the generator 3.
  uint8_t power[255] = {};
  uint8_t log[256] = {};
  uint8_t x = 1;
  // 3 generates the field's 255 non-zero elements, so power and log are each other's inverses over
  // 1..255.
  for (int i = 0; i < 255; ++i) {
    power[i] = x;
    log[x] = uint8_t(i);
    x = mul(x, 3);
  }
  for (int b = 0; b < 256; ++b) {
    // The inverse of 3^i is 3^(255 - i); the % 255 maps b = 1 (log 0) to power[0] = 1 instead of
    // reading past the array. Zero has no inverse and is taken as 0.
    uint8_t inverse = b == 0 ? 0 : power[(255 - log[b]) % 255];
    // The S-box's affine map: the inverse XORed with its four left rotations and a constant.
    uint8_t s = uint8_t(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3) ^
                        rotl8(inverse, 4) ^ 0x63);
    t.sbox[b] = s;
    t.inverseSbox[s] = uint8_t(b);
  }
  for (int b = 0; b < 256; ++b) {
    uint8_t s = t.sbox[b];
    // Row 0's table holds the column (2s, s, s, 3s); rotating it right by 8 · row bytes gives rows
    // 1 to 3, so one XOR of four lookups yields a whole mixed column.
    uint32_t e = uint32_t(mul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | mul(s, 3);
    uint8_t v = t.inverseSbox[b];
    // The same for decryption with the InvMixColumns coefficients 14, 9, 13, 11 applied to the
    // inverse S-box output.
    uint32_t d = uint32_t(mul(v, 14)) << 24 | uint32_t(mul(v, 9)) << 16 |
                 uint32_t(mul(v, 13)) << 8 | mul(v, 11);
    for (int row = 0; row < 4; ++row) {
      t.te[row][b] = ror32(e, 8 * row);
      t.td[row][b] = ror32(d, 8 * row);
    }
  }
  for (int b = 0; b < 256; ++b)
    for (int row = 0; row < 4; ++row) t.inverseMix[row][b] = t.td[row][t.sbox[b]];
  uint8_t rc = 1;
  for (int i = 0; i < 30; ++i) {
    t.roundConstants[i] = uint32_t(rc) << 24;
    // Each round constant is the previous one doubled in the field, kept in the word's top byte.
    rc = xtime(rc);
  }
  return t;
}

constexpr Tables tables = makeTables();
constexpr const uint8_t* S = tables.sbox;
constexpr const uint8_t* Si = tables.inverseSbox;
constexpr const uint32_t* Te0 = tables.te[0];
constexpr const uint32_t* Te1 = tables.te[1];
constexpr const uint32_t* Te2 = tables.te[2];
constexpr const uint32_t* Te3 = tables.te[3];
constexpr const uint32_t* Td0 = tables.td[0];
constexpr const uint32_t* Td1 = tables.td[1];
constexpr const uint32_t* Td2 = tables.td[2];
constexpr const uint32_t* Td3 = tables.td[3];

static_assert(tables.sbox[0x00] == 0x63 && tables.sbox[0x53] == 0xed, "S-box");
static_assert(tables.roundConstants[9] == 0x36000000u, "round constants");

// Row-shift offsets of rows 1 to 3 for 4-, 6- and 8-word blocks.
constexpr int shiftOffsets[3][3] = {{1, 2, 3}, {1, 2, 3}, {1, 3, 4}};

// Big-endian: the first byte becomes the top byte, which is the row-0 byte that the round tables
// index with >> 24.
inline uint32_t load(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void store(uint32_t w, unsigned char* p) {
  p[0] = uint8_t(w >> 24);
  p[1] = uint8_t(w >> 16);
  p[2] = uint8_t(w >> 8);
  p[3] = uint8_t(w);
}

inline uint32_t subWord(uint32_t w) {
  return uint32_t(S[w >> 24]) << 24 | uint32_t(S[(w >> 16) & 255]) << 16 |
         uint32_t(S[(w >> 8) & 255]) << 8 | S[w & 255];
}

inline uint32_t inverseMixColumn(uint32_t w) {
  return tables.inverseMix[0][w >> 24] ^ tables.inverseMix[1][(w >> 16) & 255] ^
         tables.inverseMix[2][(w >> 8) & 255] ^ tables.inverseMix[3][w & 255];
}

inline const unsigned char* bytes(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}
inline unsigned char* bytes(char* p) { return reinterpret_cast<unsigned char*>(p); }

inline void xorInto(unsigned char* target, const unsigned char* source, int n) {
  for (int i = 0; i < n; ++i) target[i] ^= source[i];
}

}  // namespace

const char CRijndael::defaultChain[32] = {0};

// keyReady stays false until setKey succeeds, so every block or buffer call before then throws.
CRijndael::CRijndael() : keyReady(false) {}

CRijndael::~CRijndael() {}

void CRijndael::setKey(const char* key, const char* chainBlock, int keyBytes, int blockBytes) {
  if (key == nullptr) throw std::runtime_error("Empty key");
  if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32)
    throw std::runtime_error("Incorrect key length");
  if (blockBytes != 16 && blockBytes != 24 && blockBytes != 32)
    throw std::runtime_error("Incorrect block length");
  keyLength = keyBytes;
  blockSize = blockBytes;
  // The chain is taken from the caller here, and only here, so buffer calls chain from it until
  // the next setKey.
  std::memcpy(chain, chainBlock, blockSize);
  // The larger of the key and block sizes decides the rounds: 16/16 gives 10, 24 gives 12 and 32
  // gives 14, hence the 15 round-key rows.
  rounds = (keyLength > blockSize ? keyLength : blockSize) / 4 + 6;
  expandKey(bytes(key));
  keyReady = true;
}

void CRijndael::expandKey(const unsigned char* key) {
  const int nk = keyLength / 4, nb = blockSize / 4;
  // One nb-word key per round plus the initial one: 44 words for 16/16 and 120 for a 16-byte key
  // with 32-byte blocks.
  const int total = nb * (rounds + 1);
  // `work` holds the last nk schedule words; each pass derives the next nk.
  for (int i = 0; i < nk; ++i) work[i] = load(key + 4 * i);
  int produced = 0, constant = 0;
  for (;;) {
    for (int i = 0; i < nk && produced < total; ++i, ++produced)
      encryptionKeys[produced / nb][produced % nb] = work[i];
    // Checked before deriving more, so no round constant is used past the last pass that stores
    // words.
    if (produced == total) break;
    uint32_t last = work[nk - 1];
    // The first new word takes the previous last word rotated one byte left, through the S-box,
    // with the next round constant.
    work[0] ^= subWord((last << 8) | (last >> 24)) ^ tables.roundConstants[constant++];
    for (int i = 1; i < nk; ++i) {
      // Keys of eight words pass the middle word through the S-box as well.
      work[i] ^= (nk == 8 && i == 4) ? subWord(work[i - 1]) : work[i - 1];
    }
  }
  // The equivalent inverse cipher runs the rounds in reverse with the
  // column mixing undone on the inner round keys, so decryption has the
  // same table-lookup shape as encryption.
  for (int j = 0; j < nb; ++j) {
    // The first and last round keys trade places and get no InvMixColumns, since the inverse
    // cipher's first and last steps only add the key.
    decryptionKeys[0][j] = encryptionKeys[rounds][j];
    decryptionKeys[rounds][j] = encryptionKeys[0][j];
  }
  for (int r = 1; r < rounds; ++r)
    for (int j = 0; j < nb; ++j)
      decryptionKeys[r][j] = inverseMixColumn(encryptionKeys[rounds - r][j]);
}

void CRijndael::requireKey() const {
  if (!keyReady) throw std::runtime_error("Object not Initialized");
}

void CRijndael::requireWholeBlocks(unsigned n) const {
  // Zero bytes are rejected too, along with any partial trailing block.
  if (n == 0 || n % blockSize != 0) throw std::runtime_error("Data not multiple of Block Size");
}

void CRijndael::encryptBlock16(const unsigned char* in, unsigned char* out) const {
  const uint32_t* k = encryptionKeys[0];
  // The initial key addition, before any round.
  uint32_t s0 = load(in) ^ k[0], s1 = load(in + 4) ^ k[1];
  uint32_t s2 = load(in + 8) ^ k[2], s3 = load(in + 12) ^ k[3];
  for (int r = 1; r < rounds; ++r) {
    k = encryptionKeys[r];
    // Column j takes row r from column j + r, which is ShiftRows for a 4-word block folded into
    // the lookup indices.
    uint32_t t0 = Te0[s0 >> 24] ^ Te1[(s1 >> 16) & 255] ^ Te2[(s2 >> 8) & 255] ^ Te3[s3 & 255];
    uint32_t t1 = Te0[s1 >> 24] ^ Te1[(s2 >> 16) & 255] ^ Te2[(s3 >> 8) & 255] ^ Te3[s0 & 255];
    uint32_t t2 = Te0[s2 >> 24] ^ Te1[(s3 >> 16) & 255] ^ Te2[(s0 >> 8) & 255] ^ Te3[s1 & 255];
    uint32_t t3 = Te0[s3 >> 24] ^ Te1[(s0 >> 16) & 255] ^ Te2[(s1 >> 8) & 255] ^ Te3[s2 & 255];
    s0 = t0 ^ k[0];
    s1 = t1 ^ k[1];
    s2 = t2 ^ k[2];
    s3 = t3 ^ k[3];
  }
  k = encryptionKeys[rounds];
  // The final round has no MixColumns, so it uses the bare S-box with the same shifted indices.
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(S[a >> 24]) << 24 | uint32_t(S[(b >> 16) & 255]) << 16 |
           uint32_t(S[(c >> 8) & 255]) << 8 | S[d & 255];
  };
  store(last(s0, s1, s2, s3) ^ k[0], out);
  store(last(s1, s2, s3, s0) ^ k[1], out + 4);
  store(last(s2, s3, s0, s1) ^ k[2], out + 8);
  store(last(s3, s0, s1, s2) ^ k[3], out + 12);
}

void CRijndael::decryptBlock16(const unsigned char* in, unsigned char* out) const {
  const uint32_t* k = decryptionKeys[0];
  uint32_t s0 = load(in) ^ k[0], s1 = load(in + 4) ^ k[1];
  uint32_t s2 = load(in + 8) ^ k[2], s3 = load(in + 12) ^ k[3];
  for (int r = 1; r < rounds; ++r) {
    k = decryptionKeys[r];
    // Decryption shifts the other way: column j takes row r from column j - r, e.g. row 1 of
    // column 0 from s3.
    uint32_t t0 = Td0[s0 >> 24] ^ Td1[(s3 >> 16) & 255] ^ Td2[(s2 >> 8) & 255] ^ Td3[s1 & 255];
    uint32_t t1 = Td0[s1 >> 24] ^ Td1[(s0 >> 16) & 255] ^ Td2[(s3 >> 8) & 255] ^ Td3[s2 & 255];
    uint32_t t2 = Td0[s2 >> 24] ^ Td1[(s1 >> 16) & 255] ^ Td2[(s0 >> 8) & 255] ^ Td3[s3 & 255];
    uint32_t t3 = Td0[s3 >> 24] ^ Td1[(s2 >> 16) & 255] ^ Td2[(s1 >> 8) & 255] ^ Td3[s0 & 255];
    s0 = t0 ^ k[0];
    s1 = t1 ^ k[1];
    s2 = t2 ^ k[2];
    s3 = t3 ^ k[3];
  }
  k = decryptionKeys[rounds];
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(Si[a >> 24]) << 24 | uint32_t(Si[(b >> 16) & 255]) << 16 |
           uint32_t(Si[(c >> 8) & 255]) << 8 | Si[d & 255];
  };
  store(last(s0, s3, s2, s1) ^ k[0], out);
  store(last(s1, s0, s3, s2) ^ k[1], out + 4);
  store(last(s2, s1, s0, s3) ^ k[2], out + 8);
  store(last(s3, s2, s1, s0) ^ k[3], out + 12);
}

// Any block size: column j of a row r comes from column j + shift(r) when
// encrypting and j - shift(r) when decrypting.
void CRijndael::encryptBlockAny(const unsigned char* in, unsigned char* out) {
  const int nb = blockSize / 4;
  // nb is 4, 6 or 8, so nb / 2 - 2 selects row 0, 1 or 2 of the offsets.
  const int* shift = shiftOffsets[nb / 2 - 2];
  uint32_t* a = stateA;
  uint32_t* t = stateB;
  for (int j = 0; j < nb; ++j) a[j] = load(in + 4 * j) ^ encryptionKeys[0][j];
  for (int r = 1; r < rounds; ++r) {
    for (int j = 0; j < nb; ++j)
      t[j] = Te0[a[j] >> 24] ^ Te1[(a[(j + shift[0]) % nb] >> 16) & 255] ^
             Te2[(a[(j + shift[1]) % nb] >> 8) & 255] ^ Te3[a[(j + shift[2]) % nb] & 255] ^
             encryptionKeys[r][j];
    // Swapping the pointers between stateA and stateB avoids copying the state; writing those
    // members is why these paths are not const.
    uint32_t* swap = a;
    a = t;
    t = swap;
  }
  for (int j = 0; j < nb; ++j) {
    uint32_t b1 = a[(j + shift[0]) % nb], b2 = a[(j + shift[1]) % nb], b3 = a[(j + shift[2]) % nb];
    uint32_t w = uint32_t(S[a[j] >> 24]) << 24 | uint32_t(S[(b1 >> 16) & 255]) << 16 |
                 uint32_t(S[(b2 >> 8) & 255]) << 8 | S[b3 & 255];
    store(w ^ encryptionKeys[rounds][j], out + 4 * j);
  }
}

void CRijndael::decryptBlockAny(const unsigned char* in, unsigned char* out) {
  const int nb = blockSize / 4;
  const int* shift = shiftOffsets[nb / 2 - 2];
  uint32_t* a = stateA;
  uint32_t* t = stateB;
  for (int j = 0; j < nb; ++j) a[j] = load(in + 4 * j) ^ decryptionKeys[0][j];
  for (int r = 1; r < rounds; ++r) {
    for (int j = 0; j < nb; ++j)
      t[j] = Td0[a[j] >> 24] ^ Td1[(a[(j + nb - shift[0]) % nb] >> 16) & 255] ^
             Td2[(a[(j + nb - shift[1]) % nb] >> 8) & 255] ^
             Td3[a[(j + nb - shift[2]) % nb] & 255] ^ decryptionKeys[r][j];
    uint32_t* swap = a;
    a = t;
    t = swap;
  }
  for (int j = 0; j < nb; ++j) {
    uint32_t b1 = a[(j + nb - shift[0]) % nb], b2 = a[(j + nb - shift[1]) % nb];
    uint32_t b3 = a[(j + nb - shift[2]) % nb];
    uint32_t w = uint32_t(Si[a[j] >> 24]) << 24 | uint32_t(Si[(b1 >> 16) & 255]) << 16 |
                 uint32_t(Si[(b2 >> 8) & 255]) << 8 | Si[b3 & 255];
    store(w ^ decryptionKeys[rounds][j], out + 4 * j);
  }
}

void CRijndael::encryptBlock(const char* in, char* out) {
  requireKey();
  // 16-byte blocks take the unrolled path; other sizes take the general one.
  if (blockSize == 16)
    encryptBlock16(bytes(in), bytes(out));
  else
    encryptBlockAny(bytes(in), bytes(out));
}

void CRijndael::decryptBlock(const char* in, char* out) {
  requireKey();
  if (blockSize == 16)
    decryptBlock16(bytes(in), bytes(out));
  else
    decryptBlockAny(bytes(in), bytes(out));
}

void CRijndael::xorBlock(char* target, const char* source) {
  // The key must be set first because only setKey fixes how many bytes a block has.
  requireKey();
  xorInto(bytes(target), bytes(source), blockSize);
}

void CRijndael::encryptBuffer(const char* inText, char* outText, unsigned n, int mode) {
  requireKey();
  requireWholeBlocks(n);
  const unsigned char* in = bytes(inText);
  unsigned char* out = bytes(outText);
  // The block size cannot change inside the loop, so the path is chosen once.
  const bool fast = blockSize == 16;
  for (unsigned offset = 0; offset < n; offset += blockSize) {
    const unsigned char* b = in + offset;
    unsigned char* r = out + offset;
    if (mode == CBC) {
      // CBC: the plaintext is XORed into the chain, the result is encrypted, and the ciphertext
      // becomes the next chain.
      xorInto(chain, b, blockSize);
      fast ? encryptBlock16(chain, r) : encryptBlockAny(chain, r);
      std::memcpy(chain, r, blockSize);
    } else if (mode == CFB) {
      // CFB: the chain is encrypted, the plaintext is XORed onto it, and that ciphertext becomes
      // the next chain.
      fast ? encryptBlock16(chain, r) : encryptBlockAny(chain, r);
      xorInto(r, b, blockSize);
      std::memcpy(chain, r, blockSize);
    } else {
      // ECB: each block is encrypted on its own and the chain is left as it is.
      fast ? encryptBlock16(b, r) : encryptBlockAny(b, r);
    }
  }
}

void CRijndael::decryptBuffer(const char* inText, char* outText, unsigned n, int mode) {
  requireKey();
  requireWholeBlocks(n);
  const unsigned char* in = bytes(inText);
  unsigned char* out = bytes(outText);
  const bool fast = blockSize == 16;
  for (unsigned offset = 0; offset < n; offset += blockSize) {
    const unsigned char* b = in + offset;
    unsigned char* r = out + offset;
    if (mode == CBC) {
      // The input block is read again after out is written, which is one reason the buffers must
      // not overlap.
      fast ? decryptBlock16(b, r) : decryptBlockAny(b, r);
      xorInto(r, chain, blockSize);
      // The ciphertext block, not the output, becomes the next chain, as in encryption.
      std::memcpy(chain, b, blockSize);
    } else if (mode == CFB) {
      // CFB runs the forward transformation in both directions.
      fast ? encryptBlock16(chain, r) : encryptBlockAny(chain, r);
      xorInto(r, b, blockSize);
      // As in CBC, the ciphertext just read carries the chain forward.
      std::memcpy(chain, b, blockSize);
    } else {
      fast ? decryptBlock16(b, r) : decryptBlockAny(b, r);
    }
  }
}
