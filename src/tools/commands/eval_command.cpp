/*
 * Registers the `eval` subcommand. It loads a document, turns each TIME argument into ticks and
 * hands the filled request to evaluate, whose return value becomes the exit status. CLI11 writes
 * the layer, effect, gizmo path and optional file index straight into the request. Only the times
 * are converted after loading, because seconds and bar:beat need the tempo of the loaded scene.
 */
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "document/document.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/description/time_notation.h"
#include "tools/inspect/param_eval.h"
#include "tools/play/play_source.h"

namespace Tools {

void add_eval_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string path;
    // Filled by the parser except for its times, which are appended from the strings in times once
    // the document has loaded.
    EvalRequestS request;
    std::vector<std::string> times;
  };
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("eval", "Print a parameter's value at local effect times");
  cmd->add_option("DOCUMENT", o->path, "Document file")->required();
  cmd->add_option("--file", o->request.file,
                  "Index of a scene file in the file list: LAYER and EFFECT are those of its scene")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("LAYER", o->request.layer, "Layer index")->required();
  cmd->add_option("EFFECT", o->request.effect, "Effect index within the layer (0 is drawn on top)")->required();
  cmd->add_option("GIZMO/PARAM", o->request.path, "Gizmo name and parameter name, e.g. Transform/Position")->required();
  cmd->add_option("TIME", o->times,
                  "Local times: ticks (4096), seconds (\"2s\") or bar:beat (\"2:1\"), with the document's tempo")
      ->required();
  commands.push_back({cmd, [o]() {
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        Document::DocumentC document(&factory);
                        document.set_detailed_messages(true);
                        if (load_source_document(document, o->path) != 0) return 1;
                        // Seconds and bars need the document's tempo.
                        const TimeNotationC notation = TimeNotationC::for_scene(*document.get_scene());
                        // Times are appended in command-line order. The first one that does not
                        // parse stops the command with status 2, before anything is evaluated.
                        for (const std::string& t : o->times) {
                          std::int32_t ticks = 0;
                          std::string error;
                          if (!notation.parse_text(t, ticks, error)) {
                            std::cerr << "eval: TIME: " << error << "\n";
                            return 2;
                          }
                          o->request.times.push_back(ticks);
                        }
                        return evaluate(document, o->request, std::cout, std::cerr);
                      }});
}

}  // namespace Tools
