#pragma once
// Descriptor of the 3D scene importer.
#include "foundation/plugin_class/class_desc.h"

namespace EnginePlugin {

class RMDImportDescC : public PluginClass::ClassDescC {
public:
  // A new, empty RMDImportC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_FILEIMPORT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_RMD_IMPORT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMPORT; }
  const char* get_name() override { return ""; }
  const char* get_description() override { return ""; }
  const char* get_author() override { return ""; }
  const char* get_legal_notice() override { return ""; }
  int get_extension_count() override { return 2; }
  const char* get_extension(int index) override;
  int get_required_device_count() override { return 1; }
  // The OpenGL device for index 0, the null id otherwise.
  const PluginClass::ClassIdC* get_required_device(int index) override;

  // The one descriptor object of the program; never deleted.
  static RMDImportDescC* instance();
};

}  // namespace EnginePlugin
