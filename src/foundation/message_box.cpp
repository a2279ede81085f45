/*
 * Routes user messages to the installed handler, or else writes one escaped line to standard
 * error; set_message_handler swaps that handler.
 */
#include "foundation/message_box.h"

#include <cstdio>

#include "foundation/utf8_text.h"

namespace Foundation {

namespace {
MessageHandlerF& handler() {
  // Empty until a handler is set, and empty again after an empty function is set, which brings
  // back the standard-error path.
  static MessageHandlerF h;
  return h;
}
}  // namespace

void show_message_box(const std::string& caption, const std::string& text, MessageKindE kind) {
  if (handler()) {
    handler()(caption, text, kind);
    return;
  }
  // Texts often carry names from a document: shown, never obeyed.
  const std::string line = escape_for_terminal(caption) + ": " + escape_for_terminal(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

MessageHandlerF set_message_handler(MessageHandlerF h) {
  MessageHandlerF previous = std::move(handler());
  handler() = std::move(h);
  return previous;
}

}  // namespace Foundation
