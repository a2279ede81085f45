#pragma once
// Reads a model file into the model library's scene, and nothing else: the
// file and every file it names are opened only through ModelFileGuardC
// (regular files, inside size limits), and a glTF is looked over by
// GltfCheckC before the library sees it, so a hostile model ends in a
// message instead of a crash, a hang or memory without end.
//
// The library reads some forty formats, and only the checks above know any
// of them; so by default it first reads the model in a child process under
// a budget of processor time and memory. Whatever it does with a file it
// cannot handle (a recursion that overflows the stack, an allocation
// without end, a loop), it does in the child, and the caller gets a
// message; only a model the child read whole is read again here, from the
// same bytes, so the scene is the library's own with nothing lost in
// passing it between processes. The checks, being this program's own, run
// in the calling process before the fork. Cost: a fork and a second read
// (about twice the time of one). The child runs only library code, so
// forking from a thread of a process with others is safe in practice (the
// allocator is fork-aware). A material library an OBJ names is opened by
// the library in both reads, so it could be swapped between them; a glTF's
// buffers are read once, before the fork.
//
// Ownership: the scene belongs to this object and lives until the next
// `read` or the object's end. The bytes read are let go once the library
// has its scene. Not thread-safe; one read at a time.
#include <cstdint>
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
  // The child's budget: processor time and memory above what the process
  // already holds, each a base and a part per byte of the model file. The
  // largest sample models read in a few hundredths of a second and tens of
  // megabytes, so this is margin for productions' models of any size.
  static constexpr double CHILD_SECONDS = 20.0;
  static constexpr double CHILD_SECONDS_PER_MIB = 1.0;
  static constexpr std::uint64_t CHILD_BYTES = std::uint64_t{1} << 30;
  static constexpr std::uint64_t CHILD_BYTES_PER_BYTE = 16;

  ModelSourceC();
  ModelSourceC(const ModelSourceC&) = delete;
  ModelSourceC& operator=(const ModelSourceC&) = delete;
  ~ModelSourceC();

  // For the caller's settings (properties) before `read`.
  Assimp::Importer& importer() { return *importer_; }
  // Whether `read` runs the library in a child process (the default), and
  // the child's processor time before the part per MiB.
  void set_isolated(bool isolated) { isolated_ = isolated; }
  void set_child_seconds(double seconds) { child_seconds_ = seconds; }

  // The model's scene after the library's `post_process` steps; null with
  // the reason when the file cannot be read or is refused. The reason is
  // the refusal's (naming the file and what is wrong) or the library's.
  const aiScene* read(const std::filesystem::path& path, unsigned post_process, std::string& error);

private:
  // The model file and the buffers a glTF names, read through the guard
  // and looked over.
  bool check(const std::filesystem::path& path, std::string& error);
  // The library's read of what `check` passed, in whichever process.
  const aiScene* library_read(const std::filesystem::path& path, unsigned post_process, std::string& error);
  const aiScene* read_in_child(const std::filesystem::path& path, unsigned post_process, std::string& error);

  std::unique_ptr<Assimp::Importer> importer_;
  // Owned by `importer_`.
  ModelFileGuardC* guard_;
  bool isolated_ = true;
  double child_seconds_ = CHILD_SECONDS;
};

}  // namespace Tools
