#include "tools/model_import/model_source.h"

#include <cctype>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include "tools/model_import/gltf_check.h"
#include "tools/model_import/model_file_guard.h"

namespace Tools {

namespace fs = std::filesystem;

namespace {

// "%20" and the like in a URI, as a file name holds them.
std::string percent_decoded(const std::string& uri) {
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// Any format's hierarchy, as the library made it: what the engine cannot
// hold is refused before anything walks it by recursion (the dump the
// child sends, the conversion).
bool hierarchy_fits(const aiScene& scene, std::string& error) {
  std::vector<std::pair<const aiNode*, std::uint64_t>> open = {{scene.mRootNode, 1}};
  std::uint64_t count = 0;
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    if (!node) continue;
    if (++count > GltfCheckC::MAX_NODE_INSTANCES) {
      error = "the model has more than " + std::to_string(GltfCheckC::MAX_NODE_INSTANCES) + " nodes";
      return false;
    }
    // The library's own root sits above the file's top level.
    if (depth > GltfCheckC::MAX_HIERARCHY_DEPTH + 1) {
      error = "the node hierarchy is deeper than " + std::to_string(GltfCheckC::MAX_HIERARCHY_DEPTH) + " levels";
      return false;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) open.emplace_back(node->mChildren[i], depth + 1);
  }
  return true;
}

}  // namespace

ModelSourceC::ModelSourceC() : importer_(std::make_unique<Assimp::Importer>()), guard_(new ModelFileGuardC()) {
  importer_->SetIOHandler(guard_);
}

ModelSourceC::~ModelSourceC() = default;

const aiScene* ModelSourceC::read(const fs::path& path, unsigned post_process, std::string& error) {
  importer_->FreeScene();
  // The checks are this program's own code, so they run here; only the
  // library's read goes to the child, which gets the files already read.
  if (!check(path, error)) return nullptr;
  const aiScene* scene = isolated_ ? read_in_child(path, post_process, error) : library_read(path, post_process, error);
  guard_->reset();
  return scene;
}

bool ModelSourceC::check(const fs::path& path, std::string& error) {
  guard_->reset();
  const std::string name = path.lexically_normal().string();
  const std::vector<std::uint8_t>* bytes = guard_->load(name);
  if (!bytes) {
    error = guard_->get_refusal().empty() ? name + ": cannot be read" : guard_->get_refusal();
    return false;
  }
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!GltfCheckC::applies(*bytes, extension)) return true;

  const fs::path folder = path.parent_path();
  const auto file_size = [&](const std::string& uri) -> std::optional<std::uint64_t> {
    const std::vector<std::uint8_t>* found = nullptr;
    std::error_code ec;
    const fs::path plain = (folder / uri).lexically_normal();
    if (fs::exists(fs::symlink_status(plain, ec)) || uri.find('%') == std::string::npos)
      found = guard_->load(plain.string());
    else
      found = guard_->load((folder / percent_decoded(uri)).lexically_normal().string());
    if (!found) return std::nullopt;
    return found->size();
  };
  std::string why;
  if (GltfCheckC::check(*bytes, file_size, why)) return true;
  error = guard_->get_refusal().empty() ? why : guard_->get_refusal();
  guard_->reset();
  return false;
}

const aiScene* ModelSourceC::library_read(const fs::path& path, unsigned post_process, std::string& error) {
  const std::string name = path.lexically_normal().string();
  const aiScene* scene = nullptr;
  try {
    scene = importer_->ReadFile(name, post_process);
  } catch (const std::exception& e) {
    error = e.what();
    scene = nullptr;
  }
  const std::string refusal = guard_->get_refusal();
  if (scene && refusal.empty() && !hierarchy_fits(*scene, error)) {
    importer_->FreeScene();
    return nullptr;
  }
  if (!refusal.empty()) {
    // Read or not, a model that names something that is no file is not
    // what its author meant.
    importer_->FreeScene();
    error = refusal;
    return nullptr;
  }
  if (!scene && error.empty()) error = importer_->GetErrorString();
  return scene;
}

}  // namespace Tools
