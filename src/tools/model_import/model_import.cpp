#include "tools/model_import/model_import.h"

#include <cctype>
#include <exception>

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "engine/scene.h"
#include "tools/model_import/model_converter.h"
#include "tools/model_import/model_source.h"

namespace Tools {

namespace {

// The model library's conversions: triangles only (points and lines land
// in meshes of their own, which are left out), shared vertices merged,
// normals made where the file has none, and the data checked for indexes
// out of range before anything here reads it.
constexpr unsigned POST_PROCESS = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                                  aiProcess_SortByPType | aiProcess_ValidateDataStructure;

std::string name_of(const aiString& s) { return std::string(s.C_Str(), s.length); }

}  // namespace

struct ModelImportC::StateS {
  ModelSourceC source;
  const aiScene* scene = nullptr;
  bool gltf = false;
  // Where the model's own picture files are found.
  std::filesystem::path folder;
  std::vector<ModelPictureS> pictures;
  std::vector<std::string> notes;
};

ModelImportC::ModelImportC() : state_(std::make_unique<StateS>()) {}
ModelImportC::~ModelImportC() = default;

bool ModelImportC::read(const std::filesystem::path& path, std::string& error) {
  state_->scene = nullptr;
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  state_->gltf = extension == ".gltf" || extension == ".glb";
  state_->folder = path.parent_path();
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

std::unique_ptr<DemoEngine::Scene> ModelImportC::convert(const ModelImportOptionsS& options, std::string& error) const {
  if (!state_->scene) {
    error = "no model has been read";
    return nullptr;
  }
  auto scene = std::make_unique<DemoEngine::Scene>();
  ModelConverterC converter(*state_->scene, options, state_->gltf, *scene);
  try {
    if (!converter.run(error)) return nullptr;
  } catch (const std::exception& e) {
    error = std::string("cannot convert the model: ") + e.what();
    return nullptr;
  }
  state_->pictures = converter.pictures();
  for (ModelPictureS& picture : state_->pictures)
    if (!picture.file.empty()) picture.file = state_->folder / picture.file;
  state_->notes = converter.notes();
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

std::vector<std::string> ModelImportC::get_texture_paths() const {
  std::vector<std::string> paths;
  for (const ModelPictureS& picture : state_->pictures) paths.push_back(picture.source);
  return paths;
}

const std::vector<ModelPictureS>& ModelImportC::get_pictures() const { return state_->pictures; }

const std::vector<std::string>& ModelImportC::get_notes() const { return state_->notes; }

}  // namespace Tools
