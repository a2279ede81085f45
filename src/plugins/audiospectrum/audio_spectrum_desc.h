#pragma once
// Descriptor of the audio spectrum device, registered by the player and the
// tools so documents that list the device get it from the factory.
#include "foundation/plugin_class/class_desc.h"

namespace AudioSpectrumPlugin {

class AudioSpectrumDescC : public PluginClass::ClassDescC {
public:
  // A new AudioSpectrumC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_OTHER; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_AUDIO_SPECTRUM; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_DEVICEDRIVER; }
  const char* get_name() override { return "Audio Spectrum"; }
  const char* get_description() override { return "Audio Spectrum"; }
  const char* get_help_name() override { return "help://create_scene.html"; }

  // The one descriptor object of the program; never deleted.
  static AudioSpectrumDescC* instance();
};

}  // namespace AudioSpectrumPlugin
