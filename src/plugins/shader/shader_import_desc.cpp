/*
 * Implements the shader importer's descriptor, which makes empty importers and names the OpenGL
 * device as the one device they need.
 */
#include "plugins/shader/shader_import_desc.h"

#include <new>

#include "plugins/shader/shader_import.h"

namespace ShaderPlugin {

// Null when allocation fails.
Edit::DataBlockI* ShaderImportDescC::create() { return new (std::nothrow) ShaderImportC; }

const PluginClass::ClassIdC* ShaderImportDescC::get_required_device(int index) {
  return index == 0 ? &PluginClass::CLASS_OPENGL_DEVICE : PluginClass::ClassDescC::get_required_device(index);
}

ShaderImportDescC* ShaderImportDescC::instance() {
  static ShaderImportDescC desc;
  return &desc;
}

}  // namespace ShaderPlugin
