#pragma once
// Modal dialogs for the messages of Foundation::show_message_box, with a
// quiet fallback for tools and headless runs. The message API itself lives
// in foundation/message_box.h; this is only the window system's way of
// showing a message.

#include <string_view>

#include "foundation/message_box.h"

namespace Platform {

// Routes every later Foundation::show_message_box through show_dialog. The
// player does this at start; tools keep the standard-error default.
void install_dialog_messages();

// Shows a modal box with an OK button and no owner window and returns when
// the user closes it. The text goes to standard error as "CAPTION: TEXT"
// instead, without waiting, when dialogs are disabled (see below), when the
// environment variable KELVANTO_NO_DIALOGS is set, or when no dialog can be
// shown (no display). Works whether or not the window system is started.
void show_dialog(std::string_view caption, std::string_view text, Foundation::MessageKindE kind);

// Process-wide switch, on at start. A command-line program turns dialogs off
// so that a failure never waits for a click nobody can give.
void set_dialogs_enabled(bool enabled);
bool dialogs_enabled();

}  // namespace Platform
