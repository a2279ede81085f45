/*
 * Describes the PNG importer to the plugin system: create() gives null instead of throwing when
 * allocation fails, index 0 requires the OpenGL device, and instance() returns one function-local
 * object.
 */
#include "plugins/png/png_import_desc.h"

#include <new>

#include "plugins/png/png_import.h"

namespace PNGPlugin {

Edit::DataBlockI* PNGImportDescC::create() { return new (std::nothrow) PNGImportC; }

const PluginClass::ClassIdC* PNGImportDescC::get_required_device(int index) {
  return index == 0 ? &PluginClass::CLASS_OPENGL_DEVICE : PluginClass::ClassDescC::get_required_device(index);
}

PNGImportDescC* PNGImportDescC::instance() {
  static PNGImportDescC desc;
  return &desc;
}

}  // namespace PNGPlugin
