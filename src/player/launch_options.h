#pragma once
// The player's command line. Without arguments the setup dialog asks; with
// --play (or KELVANTO_AUTOPLAY=1 in the environment, for automated runs) the
// production starts at once, windowed at its layout size; --window and
// --fullscreen choose otherwise and start at once as well.
//
//   kelvanto-player [--play] [--window WxH | --fullscreen [WxH]] [--help]
//
// Pure parsing; the caller acts on the result.
#include <optional>
#include <string>
#include <vector>

#include "player/production.h"

namespace Player {

struct LaunchOptionsS {
  bool play = false;  // skip the dialog
  bool help = false;
  bool size_given = false;  // --window or --fullscreen was given
  LaunchChoiceS choice;     // meaningful when size_given
};

// "WxH" (or "WXH") with both sides 1..16384.
std::optional<std::pair<int, int>> parse_window_size(const std::string& text);

// Fills `options` from the arguments after the program name. Returns false
// with a message for the user in `error` on anything it does not know.
bool parse_launch_options(const std::vector<std::string>& args, LaunchOptionsS& options, std::string& error);

// The usage text, one option per line.
std::string launch_usage(const std::string& program);

}  // namespace Player
