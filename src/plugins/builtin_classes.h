#pragma once
// The classes compiled into this player, registered in the order the player
// has always used: the first group (device, importers, effects), then the
// second (nested scenes, shared buffers, the audio device). The command-line
// tools register the same set so they load documents exactly as the player.
namespace PluginClass {
class FactoryC;
}

namespace Plugins {

void register_first_group(PluginClass::FactoryC& factory);
void register_second_group(PluginClass::FactoryC& factory);
// Both groups, in order.
void register_builtin_classes(PluginClass::FactoryC& factory);

}  // namespace Plugins
