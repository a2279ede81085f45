#pragma once
// Modal message boxes for the user, with a quiet fallback for tools and
// headless runs.

#include <string_view>

namespace Platform {

enum class MessageKindE { kError, kWarning, kInformation };

// Shows a modal box with an OK button and no owner window and returns when
// the user closes it. The text goes to standard error as "CAPTION: TEXT"
// instead, without waiting, when dialogs are disabled (see below), when the
// environment variable KELVANTO_NO_DIALOGS is set, or when no dialog can be
// shown (no display). Works whether or not the window system is started.
void show_message_box(std::string_view caption, std::string_view text, MessageKindE kind);

// Process-wide switch, on at start. A command-line program turns dialogs off
// so that a failure never waits for a click nobody can give.
void set_dialogs_enabled(bool enabled);
bool dialogs_enabled();

}  // namespace Platform
