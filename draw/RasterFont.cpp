#include "RasterFont.h"

#include <GL/gl.h>

#include <cstring>

namespace {

constexpr int kLetters = 26;
constexpr int kArtRows = 11;    // the letter itself, above the baseline
constexpr int kGlyphRows = 13;  // plus two empty rows below it
// One display list for every byte value, so that any byte of a label calls a
// list of the font's own: a byte without a glyph calls an empty list instead
// of whatever list happens to follow the font.
constexpr int kFontLists = 256;

// The letters as they look, top row first; '#' is a lit pixel. Strokes are
// two pixels thick so the labels stay readable over a busy scene.
constexpr const char* kLetterArt[kLetters][kArtRows] = {
    {
        // A
        "..####..",
        ".######.",
        "##....##",
        "##....##",
        "##....##",
        "########",
        "########",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
    },
    {
        // B
        "######..",
        "#######.",
        "##....##",
        "##....##",
        "#######.",
        "#######.",
        "##....##",
        "##....##",
        "##....##",
        "#######.",
        "######..",
    },
    {
        // C
        "..#####.",
        ".#######",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        ".#######",
        "..#####.",
    },
    {
        // D
        "######..",
        "#######.",
        "##...###",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##...###",
        "#######.",
        "######..",
    },
    {
        // E
        "########",
        "########",
        "##......",
        "##......",
        "######..",
        "######..",
        "##......",
        "##......",
        "##......",
        "########",
        "########",
    },
    {
        // F
        "########",
        "########",
        "##......",
        "##......",
        "######..",
        "######..",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
    },
    {
        // G
        "..#####.",
        ".#######",
        "##......",
        "##......",
        "##......",
        "##..####",
        "##..####",
        "##....##",
        "##....##",
        ".#######",
        "..#####.",
    },
    {
        // H
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "########",
        "########",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
    },
    {
        // I
        ".######.",
        ".######.",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        ".######.",
        ".######.",
    },
    {
        // J
        "..######",
        "..######",
        ".....##.",
        ".....##.",
        ".....##.",
        ".....##.",
        ".....##.",
        "##...##.",
        "##...##.",
        ".######.",
        "..####..",
    },
    {
        // K
        "##...###",
        "##..###.",
        "##.###..",
        "#####...",
        "####....",
        "####....",
        "#####...",
        "##.###..",
        "##..###.",
        "##...###",
        "##....##",
    },
    {
        // L
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "########",
        "########",
    },
    {
        // M
        "##....##",
        "###..###",
        "########",
        "##.##.##",
        "##.##.##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
    },
    {
        // N
        "##....##",
        "###...##",
        "###...##",
        "####..##",
        "##.##.##",
        "##.##.##",
        "##..####",
        "##...###",
        "##...###",
        "##....##",
        "##....##",
    },
    {
        // O
        "..####..",
        ".######.",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        ".######.",
        "..####..",
    },
    {
        // P
        "######..",
        "#######.",
        "##....##",
        "##....##",
        "##....##",
        "#######.",
        "######..",
        "##......",
        "##......",
        "##......",
        "##......",
    },
    {
        // Q
        "..####..",
        ".######.",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##..####",
        "##...##.",
        ".######.",
        "..###.##",
    },
    {
        // R
        "######..",
        "#######.",
        "##....##",
        "##....##",
        "##....##",
        "#######.",
        "######..",
        "##.##...",
        "##..##..",
        "##...##.",
        "##....##",
    },
    {
        // S
        ".######.",
        "########",
        "##......",
        "##......",
        "#######.",
        ".#######",
        "......##",
        "......##",
        "......##",
        "########",
        ".######.",
    },
    {
        // T
        "########",
        "########",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
    },
    {
        // U
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        ".######.",
        "..####..",
    },
    {
        // V
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        ".##..##.",
        ".##..##.",
        ".##..##.",
        "..####..",
        "..####..",
        "...##...",
    },
    {
        // W
        "##....##",
        "##....##",
        "##....##",
        "##....##",
        "##.##.##",
        "##.##.##",
        "##.##.##",
        "########",
        "###..###",
        "##....##",
        "##....##",
    },
    {
        // X
        "##....##",
        "##....##",
        ".##..##.",
        ".##..##.",
        "..####..",
        "...##...",
        "..####..",
        ".##..##.",
        ".##..##.",
        "##....##",
        "##....##",
    },
    {
        // Y
        "##....##",
        "##....##",
        ".##..##.",
        ".##..##.",
        "..####..",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
        "...##...",
    },
    {
        // Z
        "########",
        "########",
        "......##",
        ".....##.",
        "....##..",
        "...##...",
        "..##....",
        ".##.....",
        "##......",
        "########",
        "########",
    },
};

// The few signs that file names and short messages need, drawn like the
// letters: a sign and its art, top row first.
constexpr int kSigns = 6;
constexpr char kSignChars[kSigns] = {'.', ',', '_', '-', ':', '>'};
constexpr const char* kSignArt[kSigns][kArtRows] = {
    {"........", "........", "........", "........", "........", "........", "........", "........",
     "........", "...##...", "...##..."},
    {"........", "........", "........", "........", "........", "........", "........", "........",
     "...##...", "...##...", "..##...."},
    {"........", "........", "........", "........", "........", "........", "........", "........",
     "........", "########", "########"},
    {"........", "........", "........", "........", "........", "########", "########", "........",
     "........", "........", "........"},
    {"........", "........", "........", "...##...", "...##...", "........", "........", "........",
     "........", "...##...", "...##..."},
    {"........", ".##.....", "..##....", "...##...", "....##..", ".....##.", "....##..", "...##...",
     "..##....", ".##.....", "........"},
};

constexpr int kGlyphs = kLetters + kSigns;

struct GlyphTable {
  unsigned char rows[kGlyphs][kGlyphRows];
};

constexpr const char* artRow(int glyph, int row) {
  return glyph < kLetters ? kLetterArt[glyph][row] : kSignArt[glyph - kLetters][row];
}

// Turns the art into glBitmap's layout at compile time: rows bottom up, the
// two rows under the baseline empty, the leftmost pixel in the high bit.
constexpr GlyphTable makeGlyphTable() {
  GlyphTable table{};
  for (int glyph = 0; glyph < kGlyphs; ++glyph) {
    for (int art = 0; art < kArtRows; ++art) {
      unsigned char bits = 0;
      for (int x = 0; x < 8; ++x)
        if (artRow(glyph, art)[x] == '#') bits |= static_cast<unsigned char>(0x80 >> x);
      table.rows[glyph][kGlyphRows - 1 - art] = bits;
    }
  }
  return table;
}

constexpr GlyphTable kGlyphTable = makeGlyphTable();

unsigned labelFontBase = 0;
bool labelFontBuilt = false;

void buildLabelFont() {
  // Glyph rows are single bytes packed back to back. Both settings stay in
  // force: every later pixel upload in this program sets its own.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 8);
  labelFontBase = glGenLists(kFontLists);
  for (int glyph = 0; glyph < kGlyphs; ++glyph) {
    const char sign =
        glyph < kLetters ? static_cast<char>('A' + glyph) : kSignChars[glyph - kLetters];
    glNewList(labelFontBase + static_cast<unsigned char>(sign), GL_COMPILE);
    glBitmap(8, kGlyphRows, 0, 2, 10, 0, kGlyphTable.rows[glyph]);
    glEndList();
  }
  // The space is an empty cell that still advances.
  static const unsigned char blank[kGlyphRows] = {};
  glNewList(labelFontBase + ' ', GL_COMPILE);
  glBitmap(8, kGlyphRows, 0, 2, 10, 0, blank);
  glEndList();
}

}  // namespace

void drawLabel(const char* text) {
  if (!labelFontBuilt) {
    buildLabelFont();
    labelFontBuilt = true;
  }
  glPushAttrib(GL_LIST_BIT);
  glListBase(labelFontBase);
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}
