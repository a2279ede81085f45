#include "platform/video/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/utf8_text.h"

namespace Platform {
namespace {

std::atomic<bool> g_dialogs_enabled{true};

void write_to_stderr(std::string_view caption, std::string_view text) {
  // Texts often carry names from a document: shown, never obeyed.
  std::string line = Foundation::escape_for_terminal(caption);
  line.append(": ").append(Foundation::escape_for_terminal(text));
  if (line.back() != '\n') {
    line.push_back('\n');
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Uint32 sdl_flags(Foundation::MessageKindE kind) {
  switch (kind) {
    case Foundation::MESSAGE_ERROR: return SDL_MESSAGEBOX_ERROR;
    case Foundation::MESSAGE_WARNING: return SDL_MESSAGEBOX_WARNING;
    case Foundation::MESSAGE_INFO: break;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

}  // namespace

void set_dialogs_enabled(bool enabled) { g_dialogs_enabled.store(enabled); }

bool dialogs_enabled() { return g_dialogs_enabled.load(); }

void install_dialog_messages() {
  Foundation::set_message_handler([](const std::string& caption, const std::string& text,
                                     Foundation::MessageKindE kind) { show_dialog(caption, text, kind); });
}

void show_dialog(std::string_view caption, std::string_view text, Foundation::MessageKindE kind) {
  if (!dialogs_enabled() || std::getenv("KELVANTO_NO_DIALOGS") != nullptr) {
    write_to_stderr(caption, text);
    return;
  }
  // The dialog needs UTF-8; a document's bytes need not be.
  const std::string caption_z = Foundation::replace_invalid_utf8(caption);
  const std::string text_z = Foundation::replace_invalid_utf8(text);
  if (SDL_ShowSimpleMessageBox(sdl_flags(kind), caption_z.c_str(), text_z.c_str(), nullptr) != 0) {
    // No display to show it on: the message must still reach someone.
    write_to_stderr(caption, text);
  }
}

}  // namespace Platform
