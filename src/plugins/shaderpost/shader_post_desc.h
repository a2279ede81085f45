#pragma once
// Descriptor of the shader post-process effect.
#include "foundation/plugin_class/class_desc.h"

namespace ShaderPostPlugin {

class ShaderPostDescC : public PluginClass::ClassDescC {
public:
  // A new ShaderPostEffectC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_EFFECT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SHADERPOST_EFFECT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_EFFECT_POSTPROCESS; }
  const char* get_name() override { return "ShaderPost"; }
  const char* get_description() override { return "ShaderPost Effect"; }
  const char* get_help_name() override { return "res://ShaderPostHelp.html"; }
  int get_required_device_count() override { return 1; }
  // The OpenGL device for index 0, the null id otherwise.
  const PluginClass::ClassIdC* get_required_device(int index) override;

  // The one descriptor object of the program; never deleted.
  static ShaderPostDescC* instance();
};

}  // namespace ShaderPostPlugin
