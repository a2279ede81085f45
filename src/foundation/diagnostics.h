#pragma once
// The diagnostics channel: texts meant for a developer, never for the user.

#include <string_view>

namespace TivaSystem {

// Writes `text` to standard error when the environment variable
// KELVANTO_DEBUG is set (to anything); otherwise does nothing. A missing
// final newline is added so that consecutive texts stay on their own lines.
// The variable is read at every call, so it can be switched while running.
void debug_output(std::string_view text);

}  // namespace TivaSystem
