#pragma once
// Descriptor of the GLSL shader source importer.
#include "foundation/plugin_class/class_desc.h"

namespace ShaderPlugin {

class ShaderImportDescC : public PluginClass::ClassDescC {
public:
  // A new, empty ShaderImportC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_FILEIMPORT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SHADER_IMPORT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_SHADER; }
  const char* get_name() override { return "Shader"; }
  const char* get_description() override { return "Importer for Shader sources"; }
  int get_extension_count() override { return 1; }
  const char* get_extension(int index) override { return index == 0 ? "shader" : nullptr; }
  int get_required_device_count() override { return 1; }
  // The OpenGL device for index 0, the null id otherwise.
  const PluginClass::ClassIdC* get_required_device(int index) override;

  // The one descriptor object of the program; never deleted.
  static ShaderImportDescC* instance();
};

}  // namespace ShaderPlugin
