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
//   the animation keys (converted to scene ticks, rounded to the nearest)
//   where it is animated. All clips of the file play together on one
//   timeline, as a tool that writes one clip per object's action means
//   them; a node that several clips animate takes the first one's channel
//   (with a note). `animation` picks one clip instead, or none.
// - morph targets: a node whose mesh has targets with animated weights
//   gets a morph track, one key per weight key (at most MAX_MORPH_KEYS,
//   spread over the clip), each key naming a mesh of its own that holds
//   the targets blended by that key's weights; the engine interpolates
//   linearly between neighbouring keys, which is exact for weights that
//   change linearly. Weights that never change are blended into the mesh.
// - skinned meshes are drawn in their bind pose: their joints' animation
//   does not move them (a note names each one).
// - cameras: field of view across the width (from glTF, the vertical angle
//   at the file's aspect ratio, so a layout of that aspect sees what the
//   author's camera saw), near and far; the camera's own offset and
//   orientation inside its node become the node's pivot. A node named
//   "<camera node>.Target" becomes the camera's target. An orthographic
//   camera becomes the perspective one that sees its width at the scene's
//   centre (with a note).
// - lights: point lights (omni), directional lights (an omni light placed
//   10000 units against the direction) and spot lights, which become omni
//   lights because the engine lights the scene with omni lights only (with
//   a note). The engine's lights do not fall off with distance, so a
//   light's strength is what it gives at the centre of the scene's bounds:
//   intensity / distance² for lights that fall off with the square of the
//   distance (glTF's candela, Blender's exports), the intensity itself for
//   the others. The brightest light gets the multiplier 1, the others
//   theirs in proportion; the colour keeps its hue with its largest
//   component 1.
// - materials: diffuse (or base) colour, specular colour (from metalness
//   and roughness where the file has none), shine (the file's exponent /
//   100, at most 1, so the "Shine" uniform is the exponent), shine
//   strength, and the model's pictures in the six slots (pictures()).
//   Programs are the caller's to set: the model does not know the document.
// - with `frame_camera`, a camera "Auto Camera" as the scene's first camera,
//   framing the bounds of the meshes at tick 0, and an omni light "Auto
//   Light" beside it when the model has no light.
//
// The model library is contained here: no header of it leaks, and nothing
// it throws leaves this class. What a model file may name, and what the
// library may spend on it, is ModelSourceC's. Cost: the model is read once
// and held until the object is destroyed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/model_import/model_source.h"

namespace DemoEngine {
class Scene;
}

namespace Tools {

// One picture the model's materials use, by texture index of the scene.
struct ModelPictureS {
  // The path as the model names it ("*0" for the first embedded one).
  std::string source;
  // A picture file beside the model (resolved against the model's folder),
  // or empty when `bytes` holds the picture (embedded in the model file or
  // a data URI).
  std::filesystem::path file;
  std::vector<std::uint8_t> bytes;
};

struct ModelImportOptionsS {
  static constexpr int ALL_ANIMATIONS = -2;
  static constexpr int NO_ANIMATION = -1;

  // The scene's time base: 30 frames of 160 ticks, 4800 ticks per second,
  // so a key lands within a ten-thousandth of a second of its source time.
  std::int32_t ticks_per_frame = 160;
  std::int32_t frames_per_second = 30;
  // The clip whose tracks the nodes get, ALL_ANIMATIONS or NO_ANIMATION.
  int animation = ALL_ANIMATIONS;
  // Adds a camera that frames the model (and a light when it has none).
  bool frame_camera = false;
};

class ModelImportC {
public:
  static constexpr std::uint32_t VERTEX_FORMAT = 0x8000000F;
  static constexpr std::uint32_t VERTEX_SIZE = 32;
  static constexpr std::uint32_t MAX_PART_VERTICES = 32768;
  // A morph track has at most this many keys, and its meshes together at
  // most MAX_MORPH_BYTES of vertices: past either, the keys are thinned
  // evenly (first and last kept).
  static constexpr std::size_t MAX_MORPH_KEYS = 1024;
  static constexpr std::size_t MAX_MORPH_BYTES = 64u << 20;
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
  // The pictures of the converted scene, by texture index.
  const std::vector<ModelPictureS>& get_pictures() const;
  // What the author should know about the last conversion, one line each.
  const std::vector<std::string>& get_notes() const;

private:
  struct StateS;
  std::unique_ptr<StateS> state_;
};

}  // namespace Tools
