#pragma once
// Descriptor of the scene-to-image importable.
#include "foundation/plugin_class/class_desc.h"

namespace ScenePlugin {

class SceneToImageImportDescC : public PluginClass::ClassDescC {
public:
  // A new SceneToImageImportC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_GENERATED_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SCENE_TO_IMAGE_IMPORT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  const char* get_name() override { return "Scene to Image"; }
  const char* get_description() override { return "Scene to Image"; }
  const char* get_help_name() override { return "help://scene_to_image.html"; }

  // The one descriptor object of the program; never deleted.
  static SceneToImageImportDescC* instance();
};

}  // namespace ScenePlugin
