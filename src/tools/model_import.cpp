#include "tools/model_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <map>

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "engine/camera.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/omni_light.h"
#include "engine/scene.h"
#include "engine/spot_light.h"
#include "engine/texture.h"
#include "tools/model_source.h"

namespace Tools {

namespace {

using namespace DemoEngine;
using TivaTypes::QuatC;
using TivaTypes::Vector3C;

// The model library's conversions: triangles only (points and lines land
// in meshes of their own, which are left out), shared vertices merged,
// normals made where the file has none, and the data checked for indexes
// out of range before anything here reads it.
constexpr unsigned POST_PROCESS = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                                  aiProcess_SortByPType | aiProcess_ValidateDataStructure;

// Where a directional light is put: far enough that its rays are nearly
// parallel over any scene of sensible size.
constexpr float DIRECTIONAL_DISTANCE = 10000.0f;
constexpr float PI = 3.14159265358979f;

// A node of this name after a camera's is what the camera looks at.
const char* const TARGET_SUFFIX = ".Target";

Vector3C vec(const aiVector3D& v) { return {v.x, v.y, v.z}; }
QuatC quat(const aiQuaternion& q) { return QuatC(q.x, q.y, q.z, q.w); }

std::string name_of(const aiString& s) { return std::string(s.C_Str(), s.length); }

// Seconds of the source times the scene's ticks, rounded, kept inside int32.
std::int32_t to_ticks(double time, double source_ticks_per_second, double scene_ticks_per_second) {
  const double ticks = std::round(time / source_ticks_per_second * scene_ticks_per_second);
  if (!(ticks > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (ticks >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(ticks);
}

// Keys that round to the same tick would make a step of zero length; the
// later one wins, as it would at that tick in the source.
template <typename KeyT>
void add_key(std::vector<KeyT>& track, const KeyT& key) {
  if (!track.empty() && track.back().time == key.time)
    track.back() = key;
  else
    track.push_back(key);
}

class ConverterC {
public:
  ConverterC(const aiScene& source, const ModelImportOptionsS& options, bool gltf, Scene& scene)
      : ai_(source), options_(options), gltf_(gltf), scene_(scene) {}

  bool run(std::string& error);
  const std::vector<std::string>& texture_paths() const { return texture_paths_; }

private:
  void convert_materials();
  std::int32_t texture_for(const aiMaterial& material, aiTextureType type);
  bool convert_children(const aiNode& source, Node* target, std::string& error);
  void convert_node(const aiNode& source, Node& target);
  void set_tracks(const aiNode& source, Node& target) const;
  std::int32_t make_mesh(const aiNode& source);
  void add_parts(Mesh& mesh, const aiMesh& source) const;
  void attach_light(Node& node, const aiLight& light);
  void attach_camera(Node& node, const aiCamera& camera, const std::string& owner);
  void link_targets();

  const aiScene& ai_;
  const ModelImportOptionsS& options_;
  bool gltf_;
  Scene& scene_;
  const aiAnimation* animation_ = nullptr;
  std::map<std::string, const aiNodeAnim*> channels_;
  std::map<std::string, const aiLight*> lights_;
  std::map<std::string, const aiCamera*> cameras_;
  std::vector<std::string> texture_paths_;
  // Texture index by path: a model of many materials must not cost
  // materials x textures.
  std::map<std::string, std::int32_t> texture_index_;
  // Each camera's node and the name of the model's node it came from,
  // whose ".Target" node it looks at.
  std::vector<std::pair<Node*, std::string>> camera_nodes_;
};

bool ConverterC::run(std::string& error) {
  scene_.set_version(ModelImportC::SCENE_VERSION);
  scene_.set_time_base(options_.ticks_per_frame, options_.frames_per_second);
  // The model library hands every format over with Y up.
  scene_.set_up_vector({0, 1, 0});

  if (options_.animation >= 0 && static_cast<unsigned>(options_.animation) < ai_.mNumAnimations)
    animation_ = ai_.mAnimations[options_.animation];
  if (animation_)
    for (unsigned i = 0; i < animation_->mNumChannels; ++i)
      channels_.try_emplace(name_of(animation_->mChannels[i]->mNodeName), animation_->mChannels[i]);
  for (unsigned i = 0; i < ai_.mNumLights; ++i) lights_.try_emplace(name_of(ai_.mLights[i]->mName), ai_.mLights[i]);
  for (unsigned i = 0; i < ai_.mNumCameras; ++i) cameras_.try_emplace(name_of(ai_.mCameras[i]->mName), ai_.mCameras[i]);

  convert_materials();

  // The engine never evaluates its root, so the model's root may stand in
  // for it only when it carries nothing of its own.
  const aiNode* root = ai_.mRootNode;
  if (!root) {
    error = "the model has no node hierarchy";
    return false;
  }
  const std::string root_name = name_of(root->mName);
  const bool plain_root = root->mTransformation.IsIdentity() && root->mNumMeshes == 0 && !channels_.count(root_name) &&
                          !lights_.count(root_name) && !cameras_.count(root_name);
  Node* engine_root = scene_.get_root();
  if (plain_root) {
    engine_root->set_name(root_name);
    if (!convert_children(*root, engine_root, error)) return false;
  } else {
    engine_root->set_name("Root");
    Node* node = scene_.add_node(engine_root, root_name);
    convert_node(*root, *node);
    if (!convert_children(*root, node, error)) return false;
  }
  link_targets();
  scene_.link_objects();
  return true;
}

void ConverterC::convert_materials() {
  for (unsigned i = 0; i < ai_.mNumMaterials; ++i) {
    const aiMaterial& m = *ai_.mMaterials[i];
    Shader* material = scene_.add_material();
    aiColor3D diffuse(1, 1, 1), specular(0, 0, 0);
    if (m.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS) m.Get(AI_MATKEY_BASE_COLOR, diffuse);
    if (m.Get(AI_MATKEY_COLOR_SPECULAR, specular) != AI_SUCCESS) {
      // Metal and roughness materials (glTF) have no specular colour: a
      // smooth surface gets a highlight, white on a dielectric, the base
      // colour on a metal, fading out as the surface gets rough.
      float metallic = 0.0f, roughness = 1.0f;
      if (m.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS) {
        m.Get(AI_MATKEY_METALLIC_FACTOR, metallic);
        const float gloss = std::clamp(1.0f - roughness, 0.0f, 1.0f);
        const float metal = std::clamp(metallic, 0.0f, 1.0f);
        specular = aiColor3D((1.0f - metal + metal * diffuse.r) * gloss, (1.0f - metal + metal * diffuse.g) * gloss,
                             (1.0f - metal + metal * diffuse.b) * gloss);
      }
    }
    float shininess = 0.0f, strength = 1.0f;
    m.Get(AI_MATKEY_SHININESS, shininess);
    m.Get(AI_MATKEY_SHININESS_STRENGTH, strength);
    material->set_diffuse({diffuse.r, diffuse.g, diffuse.b});
    material->set_specular({specular.r, specular.g, specular.b});
    material->set_shine(std::clamp(shininess / 100.0f, 0.0f, 1.0f));
    material->set_shine_strength(strength);

    std::int32_t diffuse_map = texture_for(m, aiTextureType_DIFFUSE);
    if (diffuse_map < 0) diffuse_map = texture_for(m, aiTextureType_BASE_COLOR);
    std::int32_t bump_map = texture_for(m, aiTextureType_NORMALS);
    if (bump_map < 0) bump_map = texture_for(m, aiTextureType_HEIGHT);
    material->set_map(MAP_DIFFUSE, diffuse_map);
    material->set_map(MAP_SPECULAR, texture_for(m, aiTextureType_SPECULAR));
    material->set_map(MAP_SHINE, texture_for(m, aiTextureType_SHININESS));
    material->set_map(MAP_BUMP, bump_map);
    material->set_map(MAP_OPACITY, texture_for(m, aiTextureType_OPACITY));
    material->set_map(MAP_REFLECTION, texture_for(m, aiTextureType_REFLECTION));
  }
}

std::int32_t ConverterC::texture_for(const aiMaterial& material, aiTextureType type) {
  aiString path;
  if (material.GetTextureCount(type) == 0 || material.GetTexture(type, 0, &path) != AI_SUCCESS) return -1;
  const std::string text = name_of(path);
  // Pictures inside the model file ("*0") are not converted.
  if (text.empty() || text[0] == '*') return -1;
  const auto found = texture_index_.find(text);
  if (found != texture_index_.end()) return found->second;
  texture_paths_.push_back(text);
  const std::int32_t index = scene_.add_texture()->get_index();
  texture_index_.emplace(text, index);
  return index;
}

bool ConverterC::convert_children(const aiNode& source, Node* target, std::string& error) {
  for (unsigned i = 0; i < source.mNumChildren; ++i) {
    const aiNode& child = *source.mChildren[i];
    Node* node = scene_.add_node(target, name_of(child.mName));
    if (!node) {
      error = "the node hierarchy is deeper than the engine's " + std::to_string(Scene::MAX_NODE_DEPTH) +
              " levels (at node \"" + name_of(child.mName) + "\")";
      return false;
    }
    convert_node(child, *node);
    if (!convert_children(child, node, error)) return false;
  }
  return true;
}

void ConverterC::convert_node(const aiNode& source, Node& target) {
  set_tracks(source, target);
  const std::string name = target.get_name();
  const auto light = lights_.find(name);
  const auto camera = cameras_.find(name);
  const std::int32_t mesh = make_mesh(source);
  // An engine node carries one object; a mesh node's light or camera moves
  // to a child named after it, so the name's prefix (glow, parti) stays.
  const auto object_node = [&](const char* suffix) -> Node* {
    if (mesh < 0 && !target.get_object_type()) return &target;
    Node* child = scene_.add_node(&target, name + suffix);
    if (child) set_tracks(aiNode(), *child);
    return child;
  };
  if (mesh >= 0) target.set_object_reference(mesh, OBJECT_MESH);
  if (light != lights_.end())
    if (Node* n = object_node(".Light")) attach_light(*n, *light->second);
  if (camera != cameras_.end())
    if (Node* n = object_node(".Camera")) attach_camera(*n, *camera->second, name);
}

void ConverterC::set_tracks(const aiNode& source, Node& target) const {
  aiVector3D scaling, position;
  aiQuaternion rotation;
  source.mTransformation.Decompose(scaling, rotation, position);
  target.set_transform(vec(position), quat(rotation), vec(scaling), 0.0f);

  NodeTracks& tracks = target.tracks();
  tracks = NodeTracks();
  const auto channel = channels_.find(name_of(source.mName));
  const aiNodeAnim* anim = channel != channels_.end() && source.mName.length ? channel->second : nullptr;
  const double source_rate = animation_ && animation_->mTicksPerSecond > 0 ? animation_->mTicksPerSecond : 25.0;
  const double scene_rate = scene_.get_time_base();
  const auto ticks = [&](double t) { return to_ticks(t, source_rate, scene_rate); };

  if (anim && anim->mNumPositionKeys > 0) {
    for (unsigned k = 0; k < anim->mNumPositionKeys; ++k)
      add_key(tracks.position, {ticks(anim->mPositionKeys[k].mTime), vec(anim->mPositionKeys[k].mValue)});
  } else {
    tracks.position.push_back({0, vec(position)});
  }
  if (anim && anim->mNumRotationKeys > 0) {
    for (unsigned k = 0; k < anim->mNumRotationKeys; ++k)
      add_key(tracks.rotation, {ticks(anim->mRotationKeys[k].mTime), quat(anim->mRotationKeys[k].mValue)});
  } else {
    tracks.rotation.push_back({0, quat(rotation)});
  }
  if (anim && anim->mNumScalingKeys > 0) {
    for (unsigned k = 0; k < anim->mNumScalingKeys; ++k)
      add_key(tracks.scale, {ticks(anim->mScalingKeys[k].mTime), vec(anim->mScalingKeys[k].mValue)});
  } else {
    tracks.scale.push_back({0, vec(scaling)});
  }
}

std::int32_t ConverterC::make_mesh(const aiNode& source) {
  auto mesh = std::make_unique<Mesh>(&scene_);
  for (unsigned i = 0; i < source.mNumMeshes; ++i)
    if (source.mMeshes[i] < ai_.mNumMeshes) add_parts(*mesh, *ai_.mMeshes[source.mMeshes[i]]);
  if (mesh->get_part_count() == 0) return -1;
  return scene_.add_object(std::move(mesh))->get_index();
}

void ConverterC::add_parts(Mesh& mesh, const aiMesh& source) const {
  if (!(source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || !source.HasPositions()) return;
  const aiVector3D* uv = source.HasTextureCoords(0) ? source.mTextureCoords[0] : nullptr;
  const aiVector3D* normals = source.HasNormals() ? source.mNormals : nullptr;

  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  // Source vertex -> index in the part being filled.
  std::map<unsigned, std::uint16_t> used;
  const auto flush = [&]() {
    if (indices.empty()) return;
    MeshPart* part = mesh.add_part();
    part->set_material_index(static_cast<std::int32_t>(source.mMaterialIndex));
    part->set_deferred(false);
    const auto count = static_cast<std::uint32_t>(used.size());
    part->set_geometry(ModelImportC::VERTEX_FORMAT, ModelImportC::VERTEX_SIZE, count, std::move(vertices),
                       std::move(indices));
    vertices = {};
    indices = {};
    used.clear();
  };
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;
    unsigned fresh = 0;
    for (unsigned k = 0; k < 3; ++k) fresh += used.count(face.mIndices[k]) ? 0 : 1;
    if (used.size() + fresh > ModelImportC::MAX_PART_VERTICES) flush();
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned v = face.mIndices[k];
      auto [it, inserted] = used.try_emplace(v, static_cast<std::uint16_t>(used.size()));
      if (inserted) {
        const aiVector3D t = uv ? uv[v] : aiVector3D();
        const aiVector3D n = normals ? normals[v] : aiVector3D();
        const aiVector3D& p = source.mVertices[v];
        const float vertex[8] = {t.x, t.y, n.x, n.y, n.z, p.x, p.y, p.z};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(vertex);
        vertices.insert(vertices.end(), bytes, bytes + sizeof vertex);
      }
      indices.push_back(it->second);
    }
  }
  flush();
}

void ConverterC::attach_light(Node& node, const aiLight& light) {
  std::unique_ptr<Light> object;
  Vector3C offset = vec(light.mPosition);
  switch (light.mType) {
    case aiLightSource_POINT: object = std::make_unique<OmniLight>(&scene_); break;
    case aiLightSource_SPOT: object = std::make_unique<SpotLight>(&scene_); break;
    case aiLightSource_DIRECTIONAL: {
      object = std::make_unique<OmniLight>(&scene_);
      aiVector3D direction = light.mDirection;
      if (direction.SquareLength() > 0) direction.Normalize();
      offset = vec(direction * -DIRECTIONAL_DISTANCE);
      break;
    }
    default: return;  // ambient and area lights have no engine form
  }
  const aiColor3D& c = light.mColorDiffuse;
  const float scale = std::max({c.r, c.g, c.b});
  if (scale > 0.0f) {
    object->set_color({c.r / scale, c.g / scale, c.b / scale, 1.0f});
    object->set_multiplier(scale);
  } else {
    object->set_color({0, 0, 0, 1});
    object->set_multiplier(1.0f);
  }
  node.set_pivot(offset, QuatC(), {1, 1, 1});
  const std::uint32_t type = static_cast<std::uint32_t>(object->get_type());
  node.set_object_reference(scene_.add_object(std::move(object))->get_index(), type);
}

void ConverterC::attach_camera(Node& node, const aiCamera& camera, const std::string& owner) {
  auto object = std::make_unique<Camera>(&scene_);
  // The library's angle is half the horizontal one, except that from glTF
  // it hands over the vertical angle times the aspect ratio.
  float fov = camera.mHorizontalFOV * 2.0f;
  if (gltf_)
    fov = camera.mAspect > 0.0f
              ? 2.0f * std::atan(std::tan(camera.mHorizontalFOV / camera.mAspect / 2.0f) * camera.mAspect)
              : camera.mHorizontalFOV;
  fov *= 180.0f / PI;
  object->set_lens(fov, camera.mClipPlaneNear, camera.mClipPlaneFar);

  // The pivot turns the engine's camera axes (looking along -Y, -Z up) onto
  // the model's look and up directions.
  aiVector3D look = camera.mLookAt, up = camera.mUp;
  if (look.SquareLength() == 0) look = {0, 0, -1};
  look.Normalize();
  up -= look * (up * look);
  if (up.SquareLength() < 1e-12f) up = std::fabs(look.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(0, 0, 1);
  up -= look * (up * look);
  up.Normalize();
  const aiVector3D right = look ^ up;
  aiMatrix3x3 axes(right.x, -look.x, -up.x, right.y, -look.y, -up.y, right.z, -look.z, -up.z);
  node.set_pivot(vec(camera.mPosition), quat(aiQuaternion(axes)), {1, 1, 1});
  node.set_object_reference(scene_.add_object(std::move(object))->get_index(), OBJECT_CAMERA);
  camera_nodes_.emplace_back(&node, owner);
}

void ConverterC::link_targets() {
  if (camera_nodes_.empty()) return;
  // By name, the first node of each: a model of many cameras and many nodes
  // must not cost their product.
  std::map<std::string, int> first_of;
  for (int i = 0; i < scene_.get_node_count(); ++i) first_of.try_emplace(scene_.get_node(i)->get_name(), i);
  for (const auto& [node, owner] : camera_nodes_) {
    const auto target = first_of.find(owner + TARGET_SUFFIX);
    if (target != first_of.end())
      static_cast<Camera*>(scene_.get_object(node->get_object_index()))->set_target_index(target->second);
  }
}

}  // namespace

struct ModelImportC::StateS {
  ModelSourceC source;
  const aiScene* scene = nullptr;
  bool gltf = false;
  mutable std::vector<std::string> texture_paths;
};

ModelImportC::ModelImportC() : state_(std::make_unique<StateS>()) {}
ModelImportC::~ModelImportC() = default;

bool ModelImportC::read(const std::filesystem::path& path, std::string& error) {
  state_->scene = nullptr;
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  state_->gltf = extension == ".gltf" || extension == ".glb";
  // Only triangles are kept, so the other primitive kinds are dropped by
  // the library instead of reaching the converter.
  state_->source.importer().SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  std::string why;
  state_->scene = state_->source.read(path, POST_PROCESS, why);
  if (!state_->scene) {
    error = "cannot read the model: " + why;
    // The library recognises a file by looking into it, so a damaged one
    // is reported as of no known format.
    if (error.find("No suitable reader") != std::string::npos)
      error += " (not a model file of a known format, or damaged)";
    return false;
  }
  if (state_->scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) {
    error = "cannot read the model: the file is incomplete";
    state_->scene = nullptr;
    return false;
  }
  return true;
}

void ModelImportC::set_isolated(bool isolated, double child_seconds) {
  state_->source.set_isolated(isolated);
  state_->source.set_child_seconds(child_seconds);
}

int ModelImportC::get_animation_count() const {
  return state_->scene ? static_cast<int>(state_->scene->mNumAnimations) : 0;
}

std::string ModelImportC::get_animation_name(int index) const {
  if (index < 0 || index >= get_animation_count()) return {};
  return name_of(state_->scene->mAnimations[index]->mName);
}

std::unique_ptr<Scene> ModelImportC::convert(const ModelImportOptionsS& options, std::string& error) const {
  if (!state_->scene) {
    error = "no model has been read";
    return nullptr;
  }
  auto scene = std::make_unique<Scene>();
  ConverterC converter(*state_->scene, options, state_->gltf, *scene);
  try {
    if (!converter.run(error)) return nullptr;
  } catch (const std::exception& e) {
    error = std::string("cannot convert the model: ") + e.what();
    return nullptr;
  }
  state_->texture_paths = converter.texture_paths();
  return scene;
}

std::vector<std::string> ModelImportC::get_material_names() const {
  std::vector<std::string> names;
  if (!state_->scene) return names;
  for (unsigned i = 0; i < state_->scene->mNumMaterials; ++i) {
    aiString name;
    state_->scene->mMaterials[i]->Get(AI_MATKEY_NAME, name);
    names.push_back(name_of(name));
  }
  return names;
}

std::vector<std::string> ModelImportC::get_texture_paths() const { return state_->texture_paths; }

}  // namespace Tools
