#pragma once
// Writes a scene as the content of a scene chunk, the exact mirror of
// SceneReader at the scene's own version: a scene read and written back
// unchanged gives the same bytes. Compressed arrays that were not changed
// are written as they were stored.
//
// A node without a transform gizmo, or a light or camera without its
// attributes gizmo, gets an empty gizmo record under the name attaching
// would give it, since the layout has a record in that place.
namespace FileIO {
class SaveC;
}

namespace DemoEngine {

class Scene;

class SceneWriter {
public:
  // The caller opens and closes the scene chunk (version = the scene's).
  static int write(FileIO::SaveC* save, Scene& scene);
};

}  // namespace DemoEngine
