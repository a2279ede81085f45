#pragma once
// The player's command line. Without arguments the setup dialog asks; with
// --play (or KELVANTO_AUTOPLAY=1 in the environment, for automated runs) the
// production starts at once, windowed at its layout size; --window and
// --fullscreen choose otherwise and start at once as well.
//
//   kelvanto-player [--play] [--window WxH | --fullscreen [WxH]] [--memory-budget SIZE] [--help]
//
// Nothing but a terminal passes arguments to a demo, and a desktop launcher
// may pass its own (a file or URL placeholder): arguments the player does not
// know are collected and ignored. A malformed value of a known option is an
// error.
//
// Pure parsing; the caller acts on the result.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/production.h"

namespace Player {

struct LaunchOptionsS {
  bool play = false;  // skip the dialog
  bool help = false;
  bool size_given = false;           // --window or --fullscreen was given
  std::uint64_t memory_budget = 0;   // --memory-budget in bytes; 0: not given
  LaunchChoiceS choice;              // meaningful when size_given
  std::vector<std::string> ignored;  // arguments the player does not know, in order
};

// "WxH" (or "WXH") with both sides 1..16384.
std::optional<std::pair<int, int>> parse_window_size(const std::string& text);

// Fills `options` from the arguments after the program name. Returns false
// with a message for the user in `error` when a known option is misused;
// unknown arguments go to `options.ignored`.
bool parse_launch_options(const std::vector<std::string>& args, LaunchOptionsS& options, std::string& error);

// The usage text, one option per line.
std::string launch_usage(const std::string& program);

}  // namespace Player
