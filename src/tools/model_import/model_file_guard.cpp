#include "tools/model_import/model_file_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Tools {

namespace {

// A file already in memory, read by the model library as a stream.
class HeldStreamC : public Assimp::IOStream {
public:
  explicit HeldStreamC(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}

  // Assimp::IOStream
  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    const size_t left = bytes_->size() - position_;
    const size_t whole = std::min(count, left / size);
    if (whole > 0) std::memcpy(buffer, bytes_->data() + position_, whole * size);
    position_ += whole * size;
    return whole;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    size_t target = 0;
    switch (origin) {
      case aiOrigin_SET: target = offset; break;
      case aiOrigin_CUR: target = position_ + offset; break;
      case aiOrigin_END: target = bytes_->size() - offset; break;
      default: return aiReturn_FAILURE;
    }
    // Offsets arrive as size_t, so a step back from the end or the current
    // place has wrapped round; either way it lands outside the file.
    if (target > bytes_->size()) return aiReturn_FAILURE;
    position_ = target;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return position_; }
  size_t FileSize() const override { return bytes_->size(); }
  void Flush() override {}

private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  size_t position_ = 0;
};

std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

void ModelFileGuardC::reset() {
  files_.clear();
  total_ = 0;
  refusal_.clear();
}

void ModelFileGuardC::refuse(const std::string& text) {
  if (refusal_.empty()) refusal_ = text;
}

const std::vector<std::uint8_t>* ModelFileGuardC::load(const std::string& path) {
  const std::shared_ptr<const std::vector<std::uint8_t>> bytes = hold(path);
  return bytes.get();
}

std::shared_ptr<const std::vector<std::uint8_t>> ModelFileGuardC::hold(const std::string& given) {
  // One file under one name, however the library spells its way there.
  const std::string path = std::filesystem::path(given).lexically_normal().string();
  const auto held = files_.find(path);
  if (held != files_.end()) return held->second;

  // Not blocking: opening a FIFO for reading would otherwise wait for a
  // writer that never comes. What it is, is decided on the open descriptor,
  // so nothing can be swapped in between the look and the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A file that is not there is the library's to report (or to do
    // without, as it does with an OBJ's missing material library).
    if (errno != ENOENT && errno != ENOTDIR) refuse(path + ": cannot be opened (" + std::strerror(errno) + ")");
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse(path + ": not a regular file");
    return nullptr;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > MAX_FILE_BYTES) {
    ::close(fd);
    refuse(path + ": the file is larger than a model may be (" + mib(MAX_FILE_BYTES) + ")");
    return nullptr;
  }
  if (total_ + size > MAX_TOTAL_BYTES) {
    ::close(fd);
    refuse(path + ": the model's files together are larger than " + mib(MAX_TOTAL_BYTES));
    return nullptr;
  }
  // The size is what was stated when the file was opened; a file that
  // grows while it is read is cut there, one that shrinks ends early.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(size));
  size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      refuse(path + ": cannot be read (" + std::strerror(e) + ")");
      return nullptr;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes->resize(got);
  total_ += got;
  return files_.emplace(path, std::move(bytes)).first->second;
}

bool ModelFileGuardC::Exists(const char* file) const {
  // Anything that is there "exists", so that opening it is tried and a FIFO
  // or directory is refused with its reason instead of passed over.
  struct stat st {};
  return file && ::stat(file, &st) == 0;
}

Assimp::IOStream* ModelFileGuardC::Open(const char* file, const char* mode) {
  if (!file || !mode) return nullptr;
  if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) {
    refuse(std::string(file) + ": the model reader asked to write");
    return nullptr;
  }
  std::shared_ptr<const std::vector<std::uint8_t>> bytes = hold(file);
  if (!bytes) return nullptr;
  return new HeldStreamC(std::move(bytes));
}

void ModelFileGuardC::Close(Assimp::IOStream* stream) { delete stream; }

}  // namespace Tools
