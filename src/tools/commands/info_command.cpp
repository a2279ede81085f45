/*
 * Registers the `info` subcommand. It loads a document as the player does, with detailed messages,
 * and prints either one JSON object or a text summary. The JSON is written even when loading
 * failed and is given the load result. The text summary appears only when the document was opened
 * at all.
 */
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/inspect/document_info.h"
#include "tools/play/play_source.h"

namespace Tools {

void add_info_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string path;
    bool json = false;
  };
  auto options = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("info", "Load a document as the player does and summarise it");
  cmd->add_option("DOCUMENT", options->path, "Document file")->required();
  cmd->add_flag("--json", options->json, "Print one JSON object instead of the summary");
  commands.push_back({cmd, [options]() {
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        Document::DocumentC document(&factory);
                        document.set_detailed_messages(true);
                        const int result = load_source_document(document, options->path);
                        if (options->json) {
                          write_document_json(std::cout, document, result);
                          std::cout << "\n";
                        } else if (document.was_opened())
                          std::cout << document_summary(document, result);
                        // Any nonzero load result gives exit status 1, even when a summary or JSON
                        // was printed.
                        return result == 0 ? 0 : 1;
                      }});
}

}  // namespace Tools
