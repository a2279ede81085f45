#pragma once
// Each `kelvanto` subcommand lives in its own file and registers itself on
// the application; main() runs the one that was chosen.
#include <functional>
#include <vector>

namespace CLI {
class App;
}

namespace Tools {

// Returns the exit status: 0 success, 1 the work failed, 2 bad usage.
using CommandRunF = std::function<int()>;

struct CommandS {
  CLI::App* app;  // the subcommand, owned by the parent application
  CommandRunF run;
};

void add_info_command(CLI::App& app, std::vector<CommandS>& commands);
void add_eval_command(CLI::App& app, std::vector<CommandS>& commands);
void add_render_command(CLI::App& app, std::vector<CommandS>& commands);
void add_check_command(CLI::App& app, std::vector<CommandS>& commands);
void add_analyse_command(CLI::App& app, std::vector<CommandS>& commands);
void add_build_command(CLI::App& app, std::vector<CommandS>& commands);
void add_export_command(CLI::App& app, std::vector<CommandS>& commands);
void add_play_command(CLI::App& app, std::vector<CommandS>& commands);
void add_pack_command(CLI::App& app, std::vector<CommandS>& commands);
void add_classes_command(CLI::App& app, std::vector<CommandS>& commands);
void add_timeline_command(CLI::App& app, std::vector<CommandS>& commands);

}  // namespace Tools
