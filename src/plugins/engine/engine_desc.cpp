/*
 * Creates engine effects for the factory and declares the OpenGL device as the single device each
 * one requires.
 */
#include "plugins/engine/engine_desc.h"

#include <new>

#include "plugins/engine/engine_effect.h"

namespace EnginePlugin {

Edit::DataBlockI* EngineDescC::create() { return new (std::nothrow) EngineEffectC; }

const PluginClass::ClassIdC* EngineDescC::get_required_device(int index) {
  // Any other index falls back to the base descriptor's answer.
  return index == 0 ? &PluginClass::CLASS_OPENGL_DEVICE : PluginClass::ClassDescC::get_required_device(index);
}

EngineDescC* EngineDescC::instance() {
  static EngineDescC desc;
  return &desc;
}

}  // namespace EnginePlugin
