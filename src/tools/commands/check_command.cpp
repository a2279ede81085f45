/*
 * Registers the `check` subcommand. Without a document it reports on the graphics driver through
 * DeviceCheckC::run. With a document it loads it, using every builtin class and detailed messages,
 * and has DeviceCheckC::check_programs build its programs. Either way the report text goes to
 * standard output and the check's own status becomes the exit status.
 */
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "platform/video/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/play/play_source.h"
#include "tools/render/device_check.h"

namespace Tools {

void add_check_command(CLI::App& app, std::vector<CommandS>& commands) {
  // Held in a shared pointer so the run closure still reaches the string CLI11 fills after this
  // function has returned.
  auto document_path = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand(
      "check",
      "Print the graphics driver's information and whether every extension group effects need is present; with "
      "a DOCUMENT, build every GLSL program it holds and stop at the first that does not build");
  cmd->add_option("DOCUMENT", *document_path, "Document whose programs to build");
  commands.push_back({cmd, [document_path]() {
                        Platform::set_dialogs_enabled(false);
                        std::string report;
                        int status = 0;
                        // An empty path means the optional DOCUMENT argument was not given.
                        if (document_path->empty()) {
                          status = DeviceCheckC::run(report);
                        } else {
                          PluginClass::FactoryC factory;
                          Plugins::register_builtin_classes(factory);
                          Document::DocumentC document(&factory);
                          document.set_detailed_messages(true);
                          // A document that does not load ends the command with status 1 before
                          // any report is printed.
                          if (load_source_document(document, *document_path) != 0) return 1;
                          status = DeviceCheckC::check_programs(document, report);
                        }
                        std::fputs(report.c_str(), stdout);
                        return status;
                      }});
}

}  // namespace Tools
