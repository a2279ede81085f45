/*
 * Describes the 3D scene importer to the plugin system: it makes new importers, lists the
 * extensions it takes, and puts the OpenGL device first among the devices it needs.
 */
#include "plugins/engine/rmd_import_desc.h"

#include <new>

#include "plugins/engine/rmd_import.h"

namespace EnginePlugin {

// nothrow makes a failed allocation return null instead of throwing.
Edit::DataBlockI* RMDImportDescC::create() { return new (std::nothrow) RMDImportC; }

const char* RMDImportDescC::get_extension(int index) {
  switch (index) {
    case 0: return "ASE";
    case 1: return "3DS";
    default: return nullptr;
  }
}

const PluginClass::ClassIdC* RMDImportDescC::get_required_device(int index) {
  // Index 0 is the OpenGL device; every other index is answered by the base class.
  return index == 0 ? &PluginClass::CLASS_OPENGL_DEVICE : PluginClass::ClassDescC::get_required_device(index);
}

RMDImportDescC* RMDImportDescC::instance() {
  // A function-local static, so every call returns the same descriptor.
  static RMDImportDescC desc;
  return &desc;
}

}  // namespace EnginePlugin
