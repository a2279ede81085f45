/*
 * Implements the image effect's descriptor: a nothrow factory for ImageEffectC, the OpenGL device
 * requirement at index 0, and a function-local static single instance.
 */
#include "plugins/image/image_desc.h"

#include <new>

#include "plugins/image/image_effect.h"

namespace ImagePlugin {

Edit::DataBlockI* ImageDescC::create() { return new (std::nothrow) ImageEffectC; }

const PluginClass::ClassIdC* ImageDescC::get_required_device(int index) {
  return index == 0 ? &PluginClass::CLASS_OPENGL_DEVICE : PluginClass::ClassDescC::get_required_device(index);
}

ImageDescC* ImageDescC::instance() {
  static ImageDescC desc;
  return &desc;
}

}  // namespace ImagePlugin
