// `kelvanto export DOCUMENT -o DIRECTORY`: writes a document back out as a
// demo description plus the files it holds, then checks that building the
// description gives the document again.
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "foundation/utf8_text.h"
#include "platform/video/message_box.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/description/description_exporter.h"
#include "tools/music_analysis/music_analysis.h"
#include "tools/render/program_context.h"

namespace Tools {

void add_export_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string document;
    std::string directory;
  };
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("export", "Write a document as a demo description and its files");
  cmd->add_option("DOCUMENT", o->document, "Document file")->required();
  cmd->add_option("-o,--output", o->directory, "Directory to write into (created when missing)")->required();
  commands.push_back({cmd, [o]() {
                        Platform::set_dialogs_enabled(false);
                        // Shader programs are compiled only when an effect uses
                        // one; the context outlives the document.
                        OffscreenProgramContextC programs;
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        Document::DocumentC document(&factory);
                        document.set_detailed_messages(true);
                        if (document.load_from_file(o->document) != 0) {
                          std::cerr << "export: " << o->document << ": the document does not load\n";
                          return 1;
                        }
                        DescriptionExporterC exporter(document);
                        exporter.set_program_context(&programs);
                        exporter.set_analysis(analysis_matches, analyse_music_hook);
                        exporter.set_document_path(o->document);
                        if (!exporter.export_to(o->directory, {o->document})) {
                          std::cerr << "export: " << Foundation::escape_for_terminal(exporter.get_error()) << "\n";
                          return 1;
                        }
                        // Documents written elsewhere may differ in details the
                        // description does not state; say so rather than fail.
                        const std::string difference = exporter.verify(o->directory);
                        if (!difference.empty())
                          std::cerr << "export: warning: building the description does not reproduce the document "
                                       "byte for byte: "
                                    << difference << "\n";
                        return 0;
                      }});
}

}  // namespace Tools
