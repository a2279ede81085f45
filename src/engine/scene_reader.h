#pragma once
// Reads the content of a scene chunk (version 7 and later) into a scene:
// the node hierarchy, time base and header, textures, materials, objects
// and gizmo records, with every version switch of the format.
//
// The data is not trusted: every count is checked against the bytes left
// in the chunk before anything is allocated for it, the hierarchy may be at
// most Scene::MAX_NODE_DEPTH deep, unknown object and parameter type codes
// and damaged compressed arrays fail the read with a message on the reader,
// and indexes outside their lists resolve to nothing. A read that fails
// leaves the scene partly filled; the caller drops it.
//
// Texture and material program handles are registered as file patches on
// the reader only when the whole chunk was read, so a dropped scene leaves
// no patch behind (gizmo parameters register their own as they load).
#include <cstdint>
#include <string>

namespace FileIO {
class LoadC;
}

namespace DemoEngine {

class Scene;

class SceneReader {
public:
  // `load` is positioned at the start of the scene chunk's content.
  // `context` prefixes messages ("- RMD name"). Returns FileIO::IO_OK or
  // the failure (IO_READ_ERROR for a chunk that ends early or damage).
  static int read(FileIO::LoadC* load, Scene& scene, std::uint32_t version, const std::string& context);
};

}  // namespace DemoEngine
