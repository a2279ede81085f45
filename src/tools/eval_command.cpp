/*
 * Registers the "eval" subcommand. CLI11 fills a shared options struct during parsing, and the
 * action queued in `commands` runs afterwards. The action converts each TIME to int32 ticks, loads
 * the document with the built-in classes registered, and passes the request to evaluate. It exits
 * with 2 for a bad time, 1 when loading fails, and otherwise with evaluate's result.
 */
#include <climits>
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "fileio/document.h"
#include "plugins/builtin_classes.h"
#include "tools/command.h"
#include "tools/param_eval.h"

namespace Tools {

void add_eval_command(CLI::App& app, std::vector<CommandS>& commands) {
  struct OptionsS {
    std::string path;
    EvalRequestS request;
    std::vector<std::string> times;
  };
  // The options live in a shared_ptr because CLI11 writes into them after this function returns,
  // and the queued lambda captures that pointer.
  auto o = std::make_shared<OptionsS>();
  CLI::App* cmd = app.add_subcommand("eval", "Print a parameter's value at local effect times (ticks)");
  cmd->add_option("DOCUMENT", o->path, "Document file")->required();
  cmd->add_option("LAYER", o->request.layer, "Layer index")->required();
  cmd->add_option("EFFECT", o->request.effect, "Effect index within the layer (0 is drawn on top)")->required();
  cmd->add_option("GIZMO/PARAM", o->request.path, "Gizmo name and parameter name, e.g. Transform/Position")->required();
  cmd->add_option("TIME", o->times, "Local times in ticks")->required();
  commands.push_back({cmd, [o]() {
                        for (const std::string& t : o->times) {
                          try {
                            size_t used = 0;
                            // stoll throws on non-numeric text; the `used` test catches trailing
                            // characters such as "12x", and values outside int32 are rethrown, so
                            // every bad TIME gets the same message.
                            const long long v = std::stoll(t, &used);
                            if (used != t.size() || v < INT_MIN || v > INT_MAX) throw std::out_of_range(t);
                            o->request.times.push_back(static_cast<std::int32_t>(v));
                          } catch (const std::exception&) {
                            std::cerr << "eval: TIME must be a whole number of ticks, got \"" << t << "\"\n";
                            return 2;
                          }
                        }
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        FileIO::DocumentC document(&factory);
                        document.set_detailed_messages(true);
                        // Any non-zero result from load_from_file exits with 1; detailed messages
                        // were switched on just before.
                        if (document.load_from_file(o->path) != 0) return 1;
                        return evaluate(document, o->request, std::cout, std::cerr);
                      }});
}

}  // namespace Tools
