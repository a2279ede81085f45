/*
 * Validates, truncates, repairs and escapes byte strings as UTF-8 by walking the text one
 * character at a time with character_length, which reports 0 for any byte that does not start a
 * well-formed character. Each public function advances by that length, or by one byte when it is
 * 0, so invalid bytes are handled one at a time and every walk ends exactly at the text's size.
 */
#include "foundation/utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace Foundation {

namespace {

// Length of the well-formed character starting at `at`, or 0 when the
// bytes there are not one (the ranges of RFC 3629).
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a character cut off by the end of the text
  // yields 0 and nothing past the end is read.
  if (text.size() - at < length) return 0;
  // Only the second byte's range depends on the lead. Example: E0 9F 80 fails here because 9F is
  // below A0.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

void append_hex(std::string& out, std::uint8_t b) {
  char text[5];
  // Five bytes hold the four characters of \xNN plus the terminator; byte 0x1B becomes \x1B.
  std::snprintf(text, sizeof text, "\\x%02X", b);
  out += text;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = character_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t end = 0;
  while (end < max_bytes) {
    const std::size_t n = character_length(text, end);
    // An invalid byte counts as a one-byte character, so it never stops the walk, but a valid
    // character crossing max_bytes does. Example: "a\xC3\xA9" with max_bytes 2 gives 1.
    const std::size_t step = n == 0 ? 1 : n;
    if (end + step > max_bytes) break;
    end += step;
  }
  return end;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = character_length(text, i);
    if (n == 0) {
      // Each invalid byte gets its own U+FFFD, so two bad bytes in a row give two replacement
      // characters.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

std::string escape(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = character_length(text, i);
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (n == 0) {
      append_hex(out, lead);
      ++i;
      continue;
    }
    // With keep_line_breaks, newline and tab pass but carriage return is still escaped.
    const bool c0 = n == 1 && (lead < 0x20 || lead == 0x7F) && !(keep_line_breaks && (lead == '\n' || lead == '\t'));
    // U+0080..U+009F: some terminals act on them as they do on ESC [.
    const bool c1 = n == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0;
    if (c0 || c1) {
      // Every byte of the character is escaped, so C2 9B becomes \xC2\x9B.
      for (std::size_t k = 0; k < n; ++k) append_hex(out, static_cast<std::uint8_t>(text[i + k]));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) { return escape(text, true); }

std::string escape_for_one_line(std::string_view text) { return escape(text, false); }

}  // namespace Foundation
