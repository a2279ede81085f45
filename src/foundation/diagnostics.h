#pragma once
// The diagnostics channels: texts meant for a developer, never for the
// viewer in a dialog.

#include <string_view>

namespace Foundation {

// Writes `text` to standard error when the environment variable
// KELVANTO_DEBUG is set (to anything); otherwise does nothing. A missing
// final newline is added so that consecutive texts stay on their own lines.
// The variable is read at every call, so it can be switched while running.
void debug_output(std::string_view text);

// Problems of a production that do not stop it (a shader that does not
// build): written to standard error always, because its author has to see
// them and the demo goes on regardless. Same line handling as debug_output.
// A ProblemCaptureC alive on the calling thread keeps the text instead.
void problem_output(std::string_view text);

}  // namespace Foundation
