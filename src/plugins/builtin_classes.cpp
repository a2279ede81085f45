#include "plugins/builtin_classes.h"

#include "foundation/factory.h"

namespace Plugins {

// Each plug-in's descriptor joins its group here as the plug-in lands; a
// document naming a class that is not yet built reports it as missing.
void register_first_group(PluginClass::FactoryC&) {}

void register_second_group(PluginClass::FactoryC&) {}

void register_builtin_classes(PluginClass::FactoryC& factory) {
  register_first_group(factory);
  register_second_group(factory);
}

}  // namespace Plugins
