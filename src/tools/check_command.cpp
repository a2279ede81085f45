/*
 * Registers the check subcommand. Its action turns dialogs off, lets DeviceCheckC::run fill a text
 * report, prints that report to standard output and returns the check's status as the exit code.
 */
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/video/message_box.h"
#include "tools/command.h"
#include "tools/device_check.h"

namespace Tools {

void add_check_command(CLI::App& app, std::vector<CommandS>& commands) {
  CLI::App* cmd = app.add_subcommand(
      "check", "Print the graphics driver's information and whether every extension group effects need is present");
  commands.push_back({cmd, []() {
                        Platform::set_dialogs_enabled(false);
                        std::string report;
                        const int status = DeviceCheckC::run(report);
                        std::fputs(report.c_str(), stdout);
                        return status;
                      }});
}

}  // namespace Tools
