#pragma once
// Collects the message boxes shown while it lives, as "CAPTION: TEXT", and
// puts the previous handler back afterwards.
#include <string>
#include <vector>

#include "foundation/message_box.h"

namespace TestSupport {

class MessageCapture {
public:
  MessageCapture() {
    previous_ =
        Foundation::set_message_handler([this](const std::string& caption, const std::string& text,
                                               Foundation::MessageKindE) { shown.push_back(caption + ": " + text); });
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  ~MessageCapture() { Foundation::set_message_handler(previous_); }

  std::vector<std::string> shown;

private:
  Foundation::MessageHandlerF previous_;
};

}  // namespace TestSupport
