#pragma once
// Descriptor of the scene effect.
#include "foundation/plugin_class/class_desc.h"

namespace ScenePlugin {

class SceneEffectDescC : public PluginClass::ClassDescC {
public:
  // A new SceneEffectC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_EFFECT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SCENE_EFFECT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_EFFECT; }
  const char* get_name() override { return "Scene Effect"; }
  const char* get_description() override { return "Scene Effect"; }
  const char* get_help_name() override { return "int://SceneEffect.html"; }

  // The one descriptor object of the program; never deleted.
  static SceneEffectDescC* instance();
};

}  // namespace ScenePlugin
