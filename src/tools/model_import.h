#pragma once
// Converts a 3D model file (glTF 2.0, OBJ and the other formats the model
// library reads) into an engine scene, the form the player draws.
//
// What comes across:
// - meshes, triangulated, with normals (computed when the file has none)
//   and the first set of texture coordinates, as parts of interleaved
//   vertices (texture coordinate, normal, position: 32 bytes, format
//   0x8000000F) with 16-bit indices; a part holds at most MAX_PART_VERTICES
//   vertices, so its vertex array fits one 1 MiB buffer of the player's
//   pools. Points and lines are left out.
// - the node hierarchy with names and transforms: every node gets position,
//   rotation and scale tracks, one key at tick 0 for a still transform,
//   the selected animation's keys (converted to scene ticks, rounded to the
//   nearest) where it animates the node.
// - cameras: field of view across the width, near and far; the camera's
//   own offset and orientation inside its node become the node's pivot. A
//   node named "<camera node>.Target" becomes the camera's target.
// - point lights (omni), spot lights and directional lights (an omni light
//   placed 10000 units against the direction): colour scaled so that its
//   largest component is 1, that factor as the multiplier.
// - materials: diffuse and specular colour, shine (the file's exponent /
//   100, at most 1, so the "Shine" uniform is the exponent), shine strength,
//   and the model's texture paths in the six slots. Programs and texture
//   files are the caller's to set: the model does not know the document.
//
// Skins, morph targets and embedded pictures are not converted.
//
// The model library is contained here: no header of it leaks, and nothing
// it throws leaves this class. What a model file may name, and what the
// library may spend on it, is ModelSourceC's. Cost: the model is read once and held until
// the object is destroyed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/model_source.h"

namespace DemoEngine {
class Scene;
}

namespace Tools {

struct ModelImportOptionsS {
  // The scene's time base: 30 frames of 160 ticks, 4800 ticks per second,
  // so a key lands within a ten-thousandth of a second of its source time.
  std::int32_t ticks_per_frame = 160;
  std::int32_t frames_per_second = 30;
  // The animation whose tracks the nodes get; -1 for none.
  int animation = 0;
};

class ModelImportC {
public:
  static constexpr std::uint32_t VERTEX_FORMAT = 0x8000000F;
  static constexpr std::uint32_t VERTEX_SIZE = 32;
  static constexpr std::uint32_t MAX_PART_VERTICES = 32768;
  // A new engine scene is written at this chunk version.
  static constexpr std::uint32_t SCENE_VERSION = 12;

  ModelImportC();
  ModelImportC(const ModelImportC&) = delete;
  ModelImportC& operator=(const ModelImportC&) = delete;
  ~ModelImportC();

  // Reads the file. False with the reason (the model library's text, which
  // names the line or element where it can) when it cannot be read. The
  // library runs in a child process under a budget unless `isolated` is
  // false (ModelSourceC says why and at what cost).
  bool read(const std::filesystem::path& path, std::string& error);
  void set_isolated(bool isolated, double child_seconds = ModelSourceC::CHILD_SECONDS);

  int get_animation_count() const;
  std::string get_animation_name(int index) const;

  // The scene of the model read last; null with `error` set when the model
  // cannot become one (a hierarchy deeper than the engine allows).
  std::unique_ptr<DemoEngine::Scene> convert(const ModelImportOptionsS& options, std::string& error) const;
  // By material index of the converted scene.
  std::vector<std::string> get_material_names() const;
  // The texture paths as the model names them, by texture index of the
  // converted scene.
  std::vector<std::string> get_texture_paths() const;

private:
  struct StateS;
  std::unique_ptr<StateS> state_;
};

}  // namespace Tools
