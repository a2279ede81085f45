#pragma once
// The file system as the model library sees it while it reads one model:
// only regular files open (a FIFO, a device or a directory a model names
// would hang the read or feed it without end), each at most
// MAX_FILE_BYTES, all of them together at most MAX_TOTAL_BYTES. A file is
// read whole on first open and kept, so what a check before the import
// looked at is what the import reads, and nothing is read twice.
//
// Paths are the library's, already resolved against the model's folder.
// A refusal is remembered (`get_refusal`): the library often carries on
// without a file it could not open (an OBJ's material library), and a model
// that names something that is no file must not build as if it named
// nothing.
//
// Cost: every file's bytes stay in memory until the guard is destroyed.
// Not thread-safe; one guard serves one import at a time. Writing is
// refused.
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tools {

class ModelFileGuardC : public Assimp::IOSystem {
public:
  // The largest model in a production is a few tens of megabytes; the
  // engine's pools and the document's 4 GiB bound are far below these.
  static constexpr std::uint64_t MAX_FILE_BYTES = std::uint64_t{512} << 20;
  static constexpr std::uint64_t MAX_TOTAL_BYTES = std::uint64_t{1} << 30;

  ModelFileGuardC() = default;

  // The whole file, read through the guard's rules; null with the refusal
  // recorded when it may not be read.
  const std::vector<std::uint8_t>* load(const std::string& path);
  // The first refusal since the last `reset`, empty when there was none.
  const std::string& get_refusal() const { return refusal_; }
  std::uint64_t get_bytes_read() const { return total_; }
  // Forgets the files read and any refusal, for the next model.
  void reset();

  // Assimp::IOSystem
  bool Exists(const char* file) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
  void Close(Assimp::IOStream* stream) override;

private:
  void refuse(const std::string& text);
  std::shared_ptr<const std::vector<std::uint8_t>> hold(const std::string& path);

  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> files_;
  std::uint64_t total_ = 0;
  std::string refusal_;
};

}  // namespace Tools
