#pragma once
// Descriptor of the shared render-buffer importable.
#include "foundation/plugin_class/class_desc.h"

namespace ScenePlugin {

class SharedBufferImportDescC : public PluginClass::ClassDescC {
public:
  // A new SharedBufferImportC (no buffer yet) owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_GENERATED_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SHARED_BUFFER_IMPORT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  const char* get_name() override { return "Shared Buffer"; }
  const char* get_description() override { return "Shared Buffer"; }
  const char* get_help_name() override { return "help://shared_buffer.html"; }

  // The one descriptor object of the program; never deleted.
  static SharedBufferImportDescC* instance();
};

}  // namespace ScenePlugin
