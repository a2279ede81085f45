#pragma once
// What a scene-to-image importable (a scene rendered into a picture) offers
// the code that states or reports documents (`kelvanto build`, `export`):
// the scene file it renders, the shared buffer file it may render into, and
// the time offset added to every requested time. The scene plug-in
// implements it.
//
// Users go through as_scene_picture, which checks the class before the cast.
#include <cstdint>

#include "composition/import/importable.h"

namespace Import {

class ScenePictureI : public ImportableImageI {
public:
  ScenePictureI() = default;
  explicit ScenePictureI(Edit::EditableI* snapshot_source) : ImportableImageI(snapshot_source) {}

  // The files are the file list's, never owned; either may be null.
  virtual FileHandleC* get_scene_file() const = 0;
  virtual void set_scene_file(FileHandleC* file) = 0;
  // A shared buffer to render into instead of a buffer of its own.
  virtual FileHandleC* get_target_file() const = 0;
  virtual void set_target_file(FileHandleC* file) = 0;
  // Ticks added to every requested time.
  virtual std::int32_t get_time_offset() const = 0;
  virtual void set_time_offset(std::int32_t ticks) = 0;

  // The importable as a scene picture when it is of that class; null for
  // null and for every other class.
  static ScenePictureI* as_scene_picture(ImportableI* importable);
};

}  // namespace Import
