/*
 * Tests the UTF-8 helpers: validation that rejects truncated, overlong, surrogate and out-of-range
 * sequences, prefix lengths that stop at character boundaries, replacement of bad sequences with
 * U+FFFD, and escaping of control bytes for terminal output.
 */
#include "foundation/utf8_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace Foundation;

TEST(Utf8Text, Validity) {
  struct CaseS {
    std::string text;
    bool valid;
  };
  const CaseS cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", true},  // 2, 3 and 4 bytes
      {"\xC3", false},                                      // cut short
      {"\xC0\xAF", false},                                  // overlong '/'
      {"\xE0\x80\xAF", false},                              // overlong
      {"\xED\xA0\x80", false},                              // surrogate
      {"\xF4\x90\x80\x80", false},                          // above U+10FFFF
      {"\xFF", false},
      {"\xE9t\xE9", false},  // Latin-1
  };
  for (const CaseS& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8Text, PrefixNeverEndsInsideACharacter) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const std::string text = "ab" + euro + euro;
  // text is 2 + 3 + 3 = 8 bytes, so any limit at or past 8 keeps all of it.
  EXPECT_EQ(utf8_prefix_length(text, 100), text.size());
  EXPECT_EQ(utf8_prefix_length(text, 5), 5u);
  // A limit of 4 or 3 would cut the first euro sign, so the prefix falls back to the 2 ASCII
  // bytes. A limit of 7 cuts the second one and gives 5.
  EXPECT_EQ(utf8_prefix_length(text, 4), 2u);
  EXPECT_EQ(utf8_prefix_length(text, 3), 2u);
  EXPECT_EQ(utf8_prefix_length(text, 7), 5u);
  // Bytes in another encoding are single characters: cut where asked.
  EXPECT_EQ(utf8_prefix_length("\xE9\xE9\xE9\xE9", 3), 3u);
  // 254 ASCII bytes then a two-byte character: 255 would split it.
  const std::string name = std::string(254, 'n') + "\xC3\xA9";
  // The name is 256 bytes in total, and 255 would keep only the first byte of the two-byte
  // character.
  EXPECT_EQ(utf8_prefix_length(name, 255), 254u);
}

TEST(Utf8Text, ReplacementAndTerminalEscapes) {
  EXPECT_EQ(replace_invalid_utf8("ok \xC3\xA9"), "ok \xC3\xA9");
  // Each stray byte and each sequence cut short becomes one U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(replace_invalid_utf8("a\xFF"
                                 "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // Surrogate bytes and the 0xF8 lead byte are all replaced, so the result always passes
  // validation.
  EXPECT_TRUE(is_valid_utf8(replace_invalid_utf8("\xED\xA0\x80\xF8")));

  // Newline, tab and valid multi-byte characters pass through unchanged.
  EXPECT_EQ(escape_for_terminal("line\n\tnext \xC3\xA9"), "line\n\tnext \xC3\xA9");
  // ESC and BEL become the literal text \x1B and \x07, with the hex in upper case, so an escape
  // sequence cannot reach the terminal.
  EXPECT_EQ(escape_for_terminal("\x1B]0;owned\x07"), "\\x1B]0;owned\\x07");
  EXPECT_EQ(escape_for_terminal("\x1B[2J\x7F"), "\\x1B[2J\\x7F");
  EXPECT_EQ(escape_for_terminal("\xC2\x9B"
                                "31m"),
            "\\xC2\\x9B31m");  // C1 CSI as a character
  EXPECT_EQ(escape_for_terminal("\x9B"
                                "31m\xFF"),
            "\\x9B31m\\xFF");  // as a lone byte
  // Carriage return is escaped, unlike newline and tab.
  EXPECT_EQ(escape_for_terminal("\r"), "\\x0D");
}

}  // namespace
