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

struct GlyphTable {
  unsigned char rows[kLetters][kGlyphRows];
};

// Turns the art into glBitmap's layout at compile time: rows bottom up, the
// two rows under the baseline empty, the leftmost pixel in the high bit.
constexpr GlyphTable makeGlyphTable() {
  GlyphTable table{};
  for (int letter = 0; letter < kLetters; ++letter) {
    for (int art = 0; art < kArtRows; ++art) {
      unsigned char bits = 0;
      for (int x = 0; x < 8; ++x)
        if (kLetterArt[letter][art][x] == '#') bits |= static_cast<unsigned char>(0x80 >> x);
      table.rows[letter][kGlyphRows - 1 - art] = bits;
    }
  }
  return table;
}

constexpr GlyphTable kGlyphs = makeGlyphTable();

unsigned labelFontBase = 0;
bool labelFontBuilt = false;

void buildLabelFont() {
  // Glyph rows are single bytes packed back to back. Both settings stay in
  // force: every later pixel upload in this program sets its own.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 8);
  labelFontBase = glGenLists(kFontLists);
  for (int letter = 0; letter < kLetters; ++letter) {
    glNewList(labelFontBase + 'A' + letter, GL_COMPILE);
    glBitmap(8, kGlyphRows, 0, 2, 10, 0, kGlyphs.rows[letter]);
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
