/*
 * Makes new scene-to-image importables on request and keeps the single descriptor as a static
 * built on first use.
 */
#include "plugins/scene/scene_to_image_import_desc.h"

#include <new>

#include "plugins/scene/scene_to_image_import.h"

namespace ScenePlugin {

Edit::DataBlockI* SceneToImageImportDescC::create() { return new (std::nothrow) SceneToImageImportC; }

SceneToImageImportDescC* SceneToImageImportDescC::instance() {
  static SceneToImageImportDescC desc;
  return &desc;
}

}  // namespace ScenePlugin
