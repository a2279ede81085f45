#pragma once
// Class descriptor of the OpenGL device driver, registered first among the
// built-in classes. Creating a device touches no GL.
#include "foundation/plugin_class/class_desc.h"

namespace TivaSystem {

class OpenGLDeviceDescC : public PluginClass::ClassDescC {
public:
  Edit::DataBlockI* create() override;
  int get_class_type() override { return PluginClass::CLASS_TYPE_GRAPHICSDEVICE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_OPENGL_DEVICE; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSDEVICE; }
  const char* get_name() override { return "OpenGL Device Driver"; }
  const char* get_description() override { return "OpenGL Device Driver"; }
  const char* get_help_name() override { return "res://OpenGLDeviceHelp.html"; }
};

}  // namespace TivaSystem
