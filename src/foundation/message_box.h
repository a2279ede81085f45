#pragma once
// Messages meant for the user in a dialog. Core code calls show_message_box;
// the program decides how they appear: the player installs real dialogs,
// command-line tools keep the default, which writes "CAPTION: TEXT" to
// standard error and never waits for anyone.
#include <functional>
#include <string>

namespace Foundation {

enum MessageKindE { MESSAGE_ERROR, MESSAGE_WARNING, MESSAGE_INFO };

using MessageHandlerF = std::function<void(const std::string& caption, const std::string& text, MessageKindE kind)>;

void show_message_box(const std::string& caption, const std::string& text, MessageKindE kind = MESSAGE_ERROR);
// Replaces the handler; an empty function restores the standard-error one.
// Returns the previous handler.
MessageHandlerF set_message_handler(MessageHandlerF handler);

}  // namespace Foundation
