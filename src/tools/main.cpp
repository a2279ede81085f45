// kelvanto: inspect, evaluate, render and build demo documents from the
// command line. Exit status: 0 success, 1 the work failed, 2 bad usage.
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

#include <CLI/CLI.hpp>

#include "foundation/utf8_text.h"
#include "tools/command.h"

namespace {

int run(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
  // Commands turn the failures they expect into messages; whatever else
  // escapes (a library's exception, memory running out) still ends in a
  // message and status 1, never in an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("kelvanto: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvanto: %s\n", TivaSystem::escape_for_terminal(e.what()).c_str());
  } catch (...) {
    std::fputs("kelvanto: failed with an unknown error\n", stderr);
  }
  return 1;
}
