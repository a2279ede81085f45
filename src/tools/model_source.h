#pragma once
// Reads a model file into the model library's scene, and nothing else: the
// file and every file it names are opened only through ModelFileGuardC
// (regular files, inside size limits), and a glTF is looked over by
// GltfCheckC before the library sees it, so a hostile model ends in a
// message instead of a crash, a hang or memory without end.
//
// Ownership: the scene belongs to this object and lives until the next
// `read` or the object's end. The bytes read are let go once the library
// has its scene. Not thread-safe; one read at a time.
#include <filesystem>
#include <memory>
#include <string>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace Tools {

class ModelFileGuardC;

class ModelSourceC {
public:
  ModelSourceC();
  ModelSourceC(const ModelSourceC&) = delete;
  ModelSourceC& operator=(const ModelSourceC&) = delete;
  ~ModelSourceC();

  // For the caller's settings (properties) before `read`.
  Assimp::Importer& importer() { return *importer_; }

  // The model's scene after the library's `post_process` steps; null with
  // the reason when the file cannot be read or is refused. The reason is
  // the refusal's (naming the file and what is wrong) or the library's.
  const aiScene* read(const std::filesystem::path& path, unsigned post_process, std::string& error);

private:
  std::unique_ptr<Assimp::Importer> importer_;
  // Owned by `importer_`.
  ModelFileGuardC* guard_;
};

}  // namespace Tools
