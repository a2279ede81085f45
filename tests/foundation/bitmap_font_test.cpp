#include "foundation/bitmap_font.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using Foundation::BitmapFontC;

int lit_pixels(const std::uint8_t* columns) {
  int lit = 0;
  for (int c = 0; c < BitmapFontC::GLYPH_WIDTH; ++c)
    for (int r = 0; r < BitmapFontC::GLYPH_HEIGHT; ++r) lit += (columns[c] >> r) & 1;
  return lit;
}

bool mirrored(int a, int b) {
  const std::uint8_t* left = BitmapFontC::glyph(a);
  const std::uint8_t* right = BitmapFontC::glyph(b);
  for (int c = 0; c < BitmapFontC::GLYPH_WIDTH; ++c)
    if (left[c] != right[BitmapFontC::GLYPH_WIDTH - 1 - c]) return false;
  return true;
}

TEST(BitmapFont, CoversPrintableAsciiOnly) {
  EXPECT_EQ(BitmapFontC::glyph(' ' - 1), nullptr);
  EXPECT_EQ(BitmapFontC::glyph('~' + 1), nullptr);
  EXPECT_EQ(BitmapFontC::glyph(0xE9), nullptr);
  EXPECT_EQ(BitmapFontC::glyph(-1), nullptr);
  ASSERT_NE(BitmapFontC::glyph(' '), nullptr);
  EXPECT_EQ(lit_pixels(BitmapFontC::glyph(' ')), 0);
  for (int c = '!'; c <= '~'; ++c) {
    ASSERT_NE(BitmapFontC::glyph(c), nullptr) << char(c);
    EXPECT_GT(lit_pixels(BitmapFontC::glyph(c)), 0) << char(c);
    // The eighth bit would be drawn below the cell.
    for (int col = 0; col < BitmapFontC::GLYPH_WIDTH; ++col) EXPECT_EQ(BitmapFontC::glyph(c)[col] & 0x80, 0) << char(c);
  }
}

TEST(BitmapFont, PairedSignsMirrorEachOther) {
  // Lines of shader messages and descriptions are full of these; a pair
  // that does not mirror reads as a misprint.
  const char* pairs[] = {"()", "[]", "{}", "<>", "/\\"};
  for (const char* p : pairs) EXPECT_TRUE(mirrored(p[0], p[1])) << p;
}

TEST(BitmapFont, EveryGlyphIsItsOwn) {
  // A row shifted or copied into the wrong place in the table shows as two
  // characters drawn alike.
  for (int a = '!'; a <= '~'; ++a)
    for (int b = a + 1; b <= '~'; ++b)
      EXPECT_NE(std::memcmp(BitmapFontC::glyph(a), BitmapFontC::glyph(b), BitmapFontC::GLYPH_WIDTH), 0)
          << char(a) << " and " << char(b);
}

}  // namespace
