/*
 * Reads the arguments after the program name into LaunchOptionsS in one pass from left to right,
 * and builds the usage text. Options that take a value consume the following argument. A repeated
 * --memory-budget overwrites the earlier one, while a second --window or --fullscreen is refused.
 */
#include "player/launch_options.h"

#include "fileio/decode_budget.h"

namespace Player {

std::optional<std::pair<int, int>> parse_window_size(const std::string& text) {
  // Splits at the first x or X: "1280x720" gives "1280" and "720".
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  for (const std::string* s : {&w, &h})
    if (s->empty() || s->size() > 5 || s->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int width = std::stoi(w), height = std::stoi(h);
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return std::nullopt;
  return std::make_pair(width, height);
}

bool parse_launch_options(const std::vector<std::string>& args, LaunchOptionsS& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--play") {
      options.play = true;
    } else if (a == "--memory-budget") {
      // A missing value and an unparsable size give the same message.
      if (i + 1 >= args.size() || !FileIO::DecodeBudgetC::parse_size(args[i + 1], options.memory_budget)) {
        error = "--memory-budget needs a size such as 2G or 512M";
        return false;
      }
      ++i;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--window" || a == "--fullscreen") {
      if (options.size_given) {
        error = "give only one of --window and --fullscreen";
        return false;
      }
      const bool fullscreen = a == "--fullscreen";
      // The next argument is taken as a size unless it starts with "--": "--fullscreen --play" has
      // no size, but "--fullscreen foo" consumes foo and then fails as not a size.
      const bool has_size = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
      options.size_given = true;
      // Starts from a default choice, so nothing from the defaults of an earlier parse carries
      // over.
      options.choice = LaunchChoiceS{};
      options.choice.fullscreen = fullscreen;
      if (fullscreen) options.choice.height = 0;  // 0 x 0: the layout size
      if (!has_size) {
        if (!fullscreen) {
          error = "--window needs a size such as 1280x720";
          return false;
        }
        // Full screen without a size keeps the layout-size choice and goes on to the next
        // argument.
        continue;
      }
      const auto size = parse_window_size(args[++i]);
      if (!size) {
        error = "'" + args[i] + "' is not a size such as 1280x720";
        return false;
      }
      options.choice.width = size->first;
      options.choice.height = size->second;
    } else {
      // Everything else is kept in order, including arguments that look like options.
      options.ignored.push_back(a);
    }
  }
  return true;
}

std::string launch_usage(const std::string& program) {
  return "usage: " + program +
         " [--play] [--window WxH | --fullscreen [WxH]] [--memory-budget SIZE]\n"
         "  (no arguments)      choose full screen or a window size in the setup dialog\n"
         "  --play              start at once without the dialog (also KELVANTO_AUTOPLAY=1)\n"
         "  --window WxH        play in a window of that size\n"
         "  --fullscreen [WxH]  play full screen, in that display mode or at the layout size\n"
         "  --memory-budget SIZE  decoded pictures and data may take this much (2G, 512M; also\n"
         "                    KELVANTO_MEMORY_BUDGET); by default up to half the memory, 8 GiB at most\n"
         "While it plays, Escape or closing the window ends the demo.\n"
         "Exit status: 0 played to the end, ended by the viewer or Exit chosen; 1 something failed (a message\n"
         "says what); 2 bad usage.\n";
}

}  // namespace Player
