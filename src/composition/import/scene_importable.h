#pragma once
// What an importable that holds a whole composition offers the code that
// shows it or reports on it (the scene effect, the scene-to-image picture,
// `kelvanto info` and `eval`): the nested scene itself. The scene plug-in
// implements it; nobody else needs to include the plug-in for it.
//
// Any file may be patched into a parameter, so users go through scene_of,
// which checks the class before the cast.
#include "composition/import/importable.h"

namespace Composition {
class SceneC;
}

namespace Import {

class SceneImportableI : public ImportableI {
public:
  SceneImportableI() = default;
  explicit SceneImportableI(Edit::EditableI* snapshot_source) : ImportableI(snapshot_source) {}

  // The nested scene, owned by the importable; null only for an object that
  // could not make one.
  virtual Composition::SceneC* get_scene() = 0;

  // The importable as a scene importable when it is of that class; null for
  // null and for every other class.
  static SceneImportableI* as_scene_importable(ImportableI* importable);
  // Its scene, or null (no importable, another class, or no scene).
  static Composition::SceneC* scene_of(ImportableI* importable);
};

}  // namespace Import
