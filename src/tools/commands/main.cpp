// kelvanto: inspect, evaluate, render and build demo documents from the
// command line. Exit status: 0 success, 1 the work failed, 2 bad usage.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "fileio/decode_budget.h"
#include "foundation/memory_policy.h"
#include "foundation/utf8_text.h"
#include "tools/commands/command.h"
#include "tools/commands/memory_budget_option.h"

namespace {

int run(int argc, char** argv) {
  CLI::App app{"kelvanto: tools for demo documents"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("kelvanto ") + KELVANTO_VERSION);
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
  // Every command that loads a document takes its decoded-data budget.
  for (const Tools::CommandS& c : commands)
    if (c.app->get_name() != "classes" && c.app->get_name() != "analyse") Tools::add_memory_budget_option(c.app);

  // A misspelt command would otherwise be reported as an argument nobody
  // expected.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    std::string names;
    for (const Tools::CommandS& c : commands) {
      known = known || c.app->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + c.app->get_name();
    }
    if (!known) {
      std::fprintf(stderr, "kelvanto: unknown command '%s' (commands: %s); see kelvanto --help\n",
                   Foundation::escape_for_terminal(argv[1]).c_str(), names.c_str());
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
  if (std::string error; !FileIO::DecodeBudgetC::check_environment(error)) {
    std::fprintf(stderr, "kelvanto: %s\n", error.c_str());
    return 2;
  }
  for (const Tools::CommandS& c : commands)
    if (c.app->parsed()) return c.run();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Foundation::MemoryPolicyC::apply();
  // Commands turn the failures they expect into messages; whatever else
  // escapes (a library's exception, memory running out) still ends in a
  // message and status 1, never in an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("kelvanto: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvanto: %s\n", Foundation::escape_for_terminal(e.what()).c_str());
  } catch (...) {
    std::fputs("kelvanto: failed with an unknown error\n", stderr);
  }
  return 1;
}
