// kelvanto: inspect, evaluate, render and build demo documents from the
// command line. Exit status: 0 success, 1 the work failed, 2 bad usage.
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/command.h"

int main(int argc, char** argv) {
  CLI::App app{"kelvanto: tools for demo documents"};
  app.require_subcommand(1);
  std::vector<Tools::CommandS> commands;
  Tools::add_info_command(app, commands);
  Tools::add_eval_command(app, commands);
  Tools::add_render_command(app, commands);
  Tools::add_check_command(app, commands);
  Tools::add_analyse_command(app, commands);
  Tools::add_build_command(app, commands);
  Tools::add_export_command(app, commands);
  Tools::add_play_command(app, commands);
  Tools::add_pack_command(app, commands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  for (const Tools::CommandS& c : commands)
    if (c.app->parsed()) return c.run();
  return 2;
}
