#pragma once
// Descriptor of the image effect.
#include "foundation/plugin_class/class_desc.h"

namespace ImagePlugin {

class ImageDescC : public PluginClass::ClassDescC {
public:
  // A new ImageEffectC with its constructor parameters, owned by the caller.
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_EFFECT; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_IMAGE_EFFECT; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_EFFECT; }
  const char* get_name() override { return "Image"; }
  const char* get_description() override { return "Image Effect"; }
  const char* get_help_name() override { return "res://ImageHelp.html"; }
  int get_required_device_count() override { return 1; }
  // The OpenGL device for index 0, the null id otherwise.
  const PluginClass::ClassIdC* get_required_device(int index) override;

  // The one descriptor object of the program; never deleted.
  static ImageDescC* instance();
};

}  // namespace ImagePlugin
