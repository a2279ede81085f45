/*
 * Implements the ShaderPost descriptor: it makes new effects and asks for the OpenGL device at
 * index 0.
 */
#include "plugins/shaderpost/shader_post_desc.h"

#include <new>

#include "plugins/shaderpost/shader_post_effect.h"

namespace ShaderPostPlugin {

Edit::DataBlockI* ShaderPostDescC::create() { return new (std::nothrow) ShaderPostEffectC; }

const PluginClass::ClassIdC* ShaderPostDescC::get_required_device(int index) {
  return index == 0 ? &PluginClass::CLASS_OPENGL_DEVICE : PluginClass::ClassDescC::get_required_device(index);
}

ShaderPostDescC* ShaderPostDescC::instance() {
  // Built on first call, then shared by every caller.
  static ShaderPostDescC desc;
  return &desc;
}

}  // namespace ShaderPostPlugin
