/*
 * Supplies the scene importable's single descriptor, whose create returns a new scene file or null
 * when allocation fails.
 */
#include "plugins/scene/scene_import_desc.h"

#include <new>

#include "plugins/scene/scene_import.h"

namespace ScenePlugin {

Edit::DataBlockI* SceneImportDescC::create() { return new (std::nothrow) SceneImportC; }

SceneImportDescC* SceneImportDescC::instance() {
  static SceneImportDescC desc;
  return &desc;
}

}  // namespace ScenePlugin
