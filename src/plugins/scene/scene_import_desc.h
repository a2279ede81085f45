#pragma once
// Descriptor of the scene importable (a scene file).
#include "foundation/plugin_class/class_desc.h"

namespace ScenePlugin {

class SceneImportDescC : public PluginClass::ClassDescC {
public:
  // A new SceneImportC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_OTHER; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SCENE_IMPORT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMPORT; }
  const char* get_name() override { return "Scene"; }
  const char* get_description() override { return "Scene"; }
  const char* get_help_name() override { return "help://create_scene.html"; }

  // The one descriptor object of the program; never deleted.
  static SceneImportDescC* instance();
};

}  // namespace ScenePlugin
