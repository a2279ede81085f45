/*
 * Supplies the scene effect's single descriptor, whose create returns a new effect or null when
 * allocation fails.
 */
#include "plugins/scene/scene_effect_desc.h"

#include <new>

#include "plugins/scene/scene_effect.h"

namespace ScenePlugin {

Edit::DataBlockI* SceneEffectDescC::create() { return new (std::nothrow) SceneEffectC; }

SceneEffectDescC* SceneEffectDescC::instance() {
  static SceneEffectDescC desc;
  return &desc;
}

}  // namespace ScenePlugin
