#include "foundation/message_box.h"

#include <cstdio>

namespace TivaSystem {

namespace {
MessageHandlerF& handler() {
  static MessageHandlerF h;
  return h;
}
}  // namespace

void show_message_box(const std::string& caption, const std::string& text, MessageKindE kind) {
  if (handler()) {
    handler()(caption, text, kind);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

MessageHandlerF set_message_handler(MessageHandlerF h) {
  MessageHandlerF previous = std::move(handler());
  handler() = std::move(h);
  return previous;
}

}  // namespace TivaSystem
