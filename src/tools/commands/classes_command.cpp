// `kelvanto classes [--json]`: the reference of every class the tools and
// the player know, with every effect parameter's type, range, default,
// labels and unit.
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "foundation/plugin_class/factory.h"
#include "plugins/builtin_classes.h"
#include "tools/commands/command.h"
#include "tools/inspect/class_reference.h"

namespace Tools {

void add_classes_command(CLI::App& app, std::vector<CommandS>& commands) {
  auto json_output = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand(
      "classes", "List every registered class with its gizmos and parameters (type, range, default, labels, unit)");
  cmd->add_flag("--json", *json_output, "Print the reference as JSON");
  commands.push_back({cmd, [json_output]() {
                        PluginClass::FactoryC factory;
                        Plugins::register_builtin_classes(factory);
                        const nlohmann::ordered_json reference = ClassReferenceC::describe(factory);
                        if (*json_output)
                          std::cout << reference.dump(2) << "\n";
                        else
                          std::cout << ClassReferenceC::to_text(reference);
                        return 0;
                      }});
}

}  // namespace Tools
