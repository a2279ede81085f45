#pragma once
// Documents for the limits test that are easiest made with the real
// classes: a built document is loaded, changed the way a hostile or
// careless writer would, and saved again. Each function returns the saved
// bytes, or an empty vector with `error` set when the source did not load
// or lacked what the change needs.
#include <cstdint>
#include <string>
#include <vector>

namespace LimitsCorpus {

using Bytes = std::vector<std::uint8_t>;

enum class EngineChangeE {
  // A light's "ParticleTexture" names the engine scene's own file.
  LIGHT_TEXTURE_IS_OWN_SCENE,
  // The camera's attributes gizmo carries a file parameter naming the
  // engine scene's own file.
  CAMERA_FILE_IS_OWN_SCENE,
  // A mesh part's "KorShaderProgramz" names the engine scene instead of a
  // shader.
  PROGRAM_IS_ENGINE_SCENE,
  // `count` more nodes, each with a particle fountain of its own.
  PARTICLE_OBJECTS,
  // `count` more nodes named "meta..." showing the scene's metaball mesh.
  META_NODES,
};

// `source` holds a document with one engine scene file (with a light, a
// camera, a mesh and a "meta" mesh node).
Bytes change_engine_scene(const Bytes& source, EngineChangeE change, int count, std::string& error);

}  // namespace LimitsCorpus
