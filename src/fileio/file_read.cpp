#include "fileio/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace FileIO {

namespace {

bool fail(const std::string& path, const std::string& what, std::vector<std::uint8_t>& bytes, std::string* error) {
  bytes.clear();
  if (error) *error = path + what;
  return false;
}

bool fail_errno(const std::string& path, int code, std::vector<std::uint8_t>& bytes, std::string* error) {
  // ENOTDIR: a component of the path is a file, so nothing is there.
  if (code == ENOENT || code == ENOTDIR) return fail(path, " not found", bytes, error);
  if (code == EISDIR) return fail(path, " is a directory", bytes, error);
  return fail(path, std::string(" cannot be read: ") + std::strerror(code), bytes, error);
}

// Closes on every way out, so no path leaks the descriptor.
class DescriptorC {
public:
  explicit DescriptorC(int fd) : fd_(fd) {}
  DescriptorC(const DescriptorC&) = delete;
  DescriptorC& operator=(const DescriptorC&) = delete;
  ~DescriptorC() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

}  // namespace

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error,
                     std::uint64_t max_size) {
  // Non-blocking so that a named pipe is refused below instead of waiting
  // for a writer; it changes nothing for a regular file.
  const DescriptorC file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return fail_errno(path, errno, bytes, error);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail_errno(path, errno, bytes, error);
  if (S_ISDIR(info.st_mode)) return fail(path, " is a directory", bytes, error);
  if (!S_ISREG(info.st_mode)) return fail(path, " is not a regular file", bytes, error);

  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_size)
    return fail(path, " is too large: " + std::to_string(size) + " bytes (at most " + std::to_string(max_size) + ")",
                bytes, error);
  if (size > bytes.max_size()) return fail_errno(path, EFBIG, bytes, error);
  bytes.clear();  // nothing old is copied if the buffer must grow
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return fail_errno(path, ENOMEM, bytes, error);
  }
  // One read fills the buffer; the loop only continues a read the kernel
  // cut short (very large files, signals).
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_errno(path, errno, bytes, error);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return true;
}

}  // namespace FileIO
