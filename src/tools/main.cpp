// kelvanto: inspect, evaluate, render and build demo documents from the
// command line. Exit status: 0 success, 1 the work failed, 2 bad usage.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/command.h"

int main(int argc, char** argv) {
  CLI::App app{"kelvanto: tools for demo documents"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("kelvanto ") + KELVANTO_VERSION);
  // Each add_*_command call registers one subcommand on app and appends its entry here; after
  // parsing, the entry whose app was parsed supplies the run that gives the exit status.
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
  Tools::add_classes_command(app, commands);
  Tools::add_timeline_command(app, commands);

  // A misspelt command would otherwise be reported as an argument nobody
  // expected.
  if (argc > 1 && argv[1][0] != '-') {
    // Only a first argument not starting with '-' is checked, so --help and --version still reach
    // the parser; for "kelvanto infp", known stays false and every command name is listed.
    bool known = false;
    std::string names;
    for (const Tools::CommandS& c : commands) {
      known = known || c.app->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + c.app->get_name();
    }
    if (!known) {
      std::fprintf(stderr, "kelvanto: unknown command '%s' (commands: %s); see kelvanto --help\n", argv[1],
                   names.c_str());
      return 2;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  for (const Tools::CommandS& c : commands)
    if (c.app->parsed()) return c.run();
  // Reached only if no registered subcommand reports being parsed.
  return 2;
}
