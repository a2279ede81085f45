#pragma once
// Descriptor of the PNG image importer.
#include "foundation/plugin_class/class_desc.h"

namespace PNGPlugin {

class PNGImportDescC : public PluginClass::ClassDescC {
public:
  // A new, empty PNGImportC owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_FILEIMPORT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_PNG_IMPORT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  const char* get_name() override { return "PNG Image"; }
  const char* get_description() override { return "Importer for Portable Network Graphics (PNG) images"; }
  const char* get_help_name() override { return "res://PNGhelp.html"; }
  int get_extension_count() override { return 1; }
  const char* get_extension(int index) override { return index == 0 ? "PNG" : nullptr; }
  int get_required_device_count() override { return 1; }
  // The OpenGL device for index 0, the null id otherwise.
  const PluginClass::ClassIdC* get_required_device(int index) override;

  // The one descriptor object of the program; never deleted.
  static PNGImportDescC* instance();
};

}  // namespace PNGPlugin
