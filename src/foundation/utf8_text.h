#pragma once
// Texts read from documents are bytes: any sequence, valid UTF-8 or not,
// with any control characters. These helpers let code that shows such a
// text (JSON, a terminal) or shortens it (names cut when written) do so
// without breaking a character or letting a document drive the terminal.
//
// All are pure functions of their argument; linear in the text's length.
#include <cstddef>
#include <string>
#include <string_view>

namespace Foundation {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Length in bytes of the longest prefix of at most `max_bytes` that does not
// end inside a well-formed multi-byte character. Bytes that are not UTF-8
// are taken as single characters, so a text in another encoding is cut at
// exactly `max_bytes`.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_bytes);

// `text` with every byte that is not part of a well-formed character
// replaced by U+FFFD: always valid UTF-8, and unchanged when it was.
std::string replace_invalid_utf8(std::string_view text);

// `text` made safe to write to a terminal: control characters (C0 except
// newline and tab, DEL, C1) and bytes that are not UTF-8 are written as
// \xNN, so no document can move the cursor, change colours or retitle the
// window. Valid printable characters pass unchanged.
std::string escape_for_terminal(std::string_view text);
// The same for a text that must stay on its line (a name quoted in a
// listing): newline, carriage return and tab are escaped too, so no name
// can forge a line of output.
std::string escape_for_one_line(std::string_view text);

}  // namespace Foundation
