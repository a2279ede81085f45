/*
 * Class-checked downcast: the class id must be CLASS_SCENE_TO_IMAGE_IMPORT before the static cast,
 * otherwise null.
 */
#include "composition/import/scene_picture.h"

namespace Import {

ScenePictureI* ScenePictureI::as_scene_picture(ImportableI* importable) {
  if (!importable || importable->get_class_id() != PluginClass::CLASS_SCENE_TO_IMAGE_IMPORT) return nullptr;
  return static_cast<ScenePictureI*>(importable);
}

}  // namespace Import
