/*
 * Class-checked downcasts for nested-scene importables: as_scene_importable compares the class id
 * before the static cast, and scene_of chains it to reach the scene, else null.
 */
#include "composition/import/scene_importable.h"

namespace Import {

SceneImportableI* SceneImportableI::as_scene_importable(ImportableI* importable) {
  if (!importable || importable->get_class_id() != PluginClass::CLASS_SCENE_IMPORT) return nullptr;
  return static_cast<SceneImportableI*>(importable);
}

Composition::SceneC* SceneImportableI::scene_of(ImportableI* importable) {
  SceneImportableI* scenes = as_scene_importable(importable);
  return scenes ? scenes->get_scene() : nullptr;
}

}  // namespace Import
