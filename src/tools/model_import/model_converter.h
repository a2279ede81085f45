#pragma once
// The conversion of a model the model library has read (an aiScene) into an
// engine scene: the work behind ModelImportC::convert, whose header says
// what comes across. Private to model_import*.cpp and its own sources,
// which are the only ones that include the model library's headers.
//
// Facets: model_converter.cpp (hierarchy, nodes, mesh parts),
// model_converter_animation.cpp (transform tracks of every clip, morph
// targets), model_converter_objects.cpp (cameras, lights, the framing
// camera), model_converter_materials.cpp (materials and their pictures).
//
// One converter converts once: run() fills the scene given to the
// constructor. Nothing here throws on purpose; what the model library may
// throw is caught by the caller. The aiScene, the options and the scene
// must outlive the converter.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "foundation/tiva_types/math_types.h"
#include "tools/model_import/model_import.h"

namespace DemoEngine {
class Scene;
class Node;
class Mesh;
}  // namespace DemoEngine

namespace Tools {

class ModelConverterC {
public:
  ModelConverterC(const aiScene& source, const ModelImportOptionsS& options, bool gltf, DemoEngine::Scene& scene)
      : ai_(source), options_(options), gltf_(gltf), scene_(scene) {}

  // False with `error` when the model cannot become a scene.
  bool run(std::string& error);

  // By texture index of the scene.
  const std::vector<ModelPictureS>& pictures() const { return pictures_; }
  // What the author should know about the conversion (clips that clash,
  // skins, lights the engine cannot show as they are), one line each.
  const std::vector<std::string>& notes() const { return notes_; }

private:
  // A clip's channel for one node, with the clip's tick rate.
  struct ChannelS {
    const aiNodeAnim* anim = nullptr;
    double ticks_per_second = 25.0;
  };
  struct MorphChannelS {
    const aiMeshMorphAnim* anim = nullptr;
    double ticks_per_second = 25.0;
  };
  // Model-space bounds of the meshes at the first frame.
  struct BoundsS {
    TivaTypes::Vector3C min{0, 0, 0};
    TivaTypes::Vector3C max{0, 0, 0};
    bool empty = true;
  };

  // model_converter.cpp
  bool convert_children(const aiNode& source, DemoEngine::Node* target, std::string& error);
  void convert_node(const aiNode& source, DemoEngine::Node& target);
  std::int32_t make_mesh(const aiNode& source);
  // `positions` and `normals`, when given, replace the source's vertices
  // (by source vertex), for the meshes of morph keys.
  void add_parts(DemoEngine::Mesh& mesh, const aiMesh& source, const std::vector<aiVector3D>* positions,
                 const std::vector<aiVector3D>* normals) const;
  // The bounds of the meshes and the places of lights and cameras in the
  // rest pose.
  void measure(const aiNode& source, const aiMatrix4x4& parent);

  // model_converter_animation.cpp
  void collect_channels();
  // The source's positions and normals with its morph targets blended by
  // `weights` (by target).
  static void blend_targets(const aiMesh& source, const std::vector<float>& weights, std::vector<aiVector3D>& positions,
                            std::vector<aiVector3D>& normals);
  void set_tracks(const aiNode& source, DemoEngine::Node& target) const;
  // Meshes of the node's morph keys: one mesh per key, its vertices the
  // targets blended by the key's weights. False when the node is not
  // morphed (no morph channel or no target).
  bool make_morph(const aiNode& source, DemoEngine::Node& target, std::int32_t base_mesh);

  // model_converter_objects.cpp
  void attach_light(DemoEngine::Node& node, const aiLight& light, const std::string& owner);
  void attach_camera(DemoEngine::Node& node, const aiCamera& camera, const std::string& owner);
  void link_targets();
  // Where the camera sits in its node. A glTF camera sits at its node's
  // origin; the model library hands its node's translation over as the
  // camera's position as well, which would count it twice.
  aiVector3D camera_offset(const aiCamera& camera) const { return gltf_ ? aiVector3D() : camera.mPosition; }
  void scale_lights();
  void add_framing_camera();

  // model_converter_materials.cpp
  void convert_materials();
  std::int32_t texture_for(const aiMaterial& material, aiTextureType type);

  const aiScene& ai_;
  const ModelImportOptionsS& options_;
  bool gltf_;
  DemoEngine::Scene& scene_;
  std::map<std::string, ChannelS> channels_;
  std::map<std::string, MorphChannelS> morph_channels_;
  std::map<std::string, const aiLight*> lights_;
  std::map<std::string, const aiCamera*> cameras_;
  std::vector<ModelPictureS> pictures_;
  // Texture index by the path a material names: a model of many materials
  // must not cost materials x pictures.
  std::map<std::string, std::int32_t> picture_index_;
  std::vector<std::string> notes_;
  // Each camera's node and the name of the model's node it came from,
  // whose ".Target" node it looks at.
  std::vector<std::pair<DemoEngine::Node*, std::string>> camera_nodes_;
  // Each light's node, object and its source's intensity at one unit's
  // distance (or illuminance, for a directional light), by the light's
  // kind, for scale_lights().
  struct LightS {
    std::int32_t object = -1;
    const aiLight* source = nullptr;
    std::string owner;
  };
  std::vector<LightS> light_records_;
  BoundsS bounds_;
  // Rest-pose places of the lights and cameras, by the name of their node.
  std::map<std::string, aiVector3D> light_places_;
  std::map<std::string, aiVector3D> camera_places_;
};

// Helpers shared by the converter's sources.
namespace ModelConvert {

inline TivaTypes::Vector3C vec(const aiVector3D& v) { return {v.x, v.y, v.z}; }
inline TivaTypes::QuatC quat(const aiQuaternion& q) { return TivaTypes::QuatC(q.x, q.y, q.z, q.w); }
inline std::string name_of(const aiString& s) { return std::string(s.C_Str(), s.length); }

}  // namespace ModelConvert

}  // namespace Tools
