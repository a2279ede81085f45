// `kelvanto build DESCRIPTION -o DOCUMENT`: turns a demo description into a
// document (format: docs/description-format.md). Nothing is written when the
// description has an error; the message names the place in it.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "foundation/utf8_text.h"
#include "platform/video/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/description/description_builder.h"
#include "tools/music_analysis/music_analysis.h"
#include "tools/render/program_context.h"

namespace Tools {

void add_build_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string description;
    std::string output;
  };
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("build", "Build a document from a demo description (JSON)");
  cmd->add_option("DESCRIPTION", o->description, "Description file")->required();
  cmd->add_option("-o,--output", o->output, "Document to write")->required();
  commands.push_back({cmd, [o]() {
                        // Nobody is there to click a dialog of the graphics device.
                        Platform::set_dialogs_enabled(false);
                        // Programs are compiled off-screen when the description has shaders;
                        // the context outlives the document built in it.
                        OffscreenProgramContextC programs;
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        std::string error;
                        if (!DescriptionBuilderC::build_to_file(factory, o->description, o->output, analyse_music_hook,
                                                                error, &programs)) {
                          // Messages quote the description, whose texts may hold escapes.
                          std::cerr << "build: " << Foundation::escape_for_terminal(error) << "\n";
                          return 1;
                        }
                        return 0;
                      }});
}

}  // namespace Tools
