#pragma once
// The one built-in 5 x 7 bitmap font: the player's GUI overlay and the
// timeline pictures write their text with it. It is built in so that text
// looks the same on every machine and nothing reads font files at run time.
//
// A glyph is five columns of seven bits, bit 0 the top row, for printable
// ASCII (' ' to '~'). What a caller does with other characters (a
// replacement glyph, capitals for lower case) is its own choice. The table
// is constant data: no allocation, safe from any thread.
#include <cstdint>

namespace Foundation {

class BitmapFontC {
public:
  static constexpr int GLYPH_WIDTH = 5;
  static constexpr int GLYPH_HEIGHT = 7;
  static constexpr int FIRST = ' ';
  static constexpr int LAST = '~';

  // The columns of the glyph of `c`, or nullptr when the font has none.
  static const std::uint8_t* glyph(int c);
};

}  // namespace Foundation
