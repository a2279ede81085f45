#include "fileio/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FileIO {

namespace {

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string reason(int code) { return std::strerror(code); }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel reports the umask without touching it. Setting it to read it
// back would, for that moment, give files made by other threads (a render
// writes frames from two) no umask at all: only where /proc is missing.
unsigned current_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return mask;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<unsigned>(mask);
}

// 0, or the errno of what failed.
int sync_path(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  return code;
}

void sync_folder(const std::string& path) {
  // Not every file system can sync a folder; the files themselves are.
  sync_path(folder_of(path), O_RDONLY | O_DIRECTORY);
}

}  // namespace

bool is_same_file(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

OutputFileC::~OutputFileC() { discard(); }

bool OutputFileC::create(const std::string& target, const OutputOptionsS& options, std::string* error) {
  discard();
  if (target.empty()) return fail(error, "no output file was named");
  target_ = target;
  sync_ = options.sync;
  struct stat link_info {};
  if (::lstat(target.c_str(), &link_info) == 0) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return fail(error, target + " is a link to nothing; not written");
    if (S_ISDIR(info.st_mode)) return fail(error, target + " is a directory; not written");
    if (!S_ISREG(info.st_mode))
      return fail(error, target + " is not a regular file (a device, pipe or socket); not written");
    for (const std::string& input : options.inputs)
      if (is_same_file(target, input)) return fail(error, target + " is also an input (" + input + "); not written");
    // The new file replaces the one the link names, not the link.
    if (S_ISLNK(link_info.st_mode)) {
      char* real = ::realpath(target.c_str(), nullptr);
      if (!real) return fail(error, target + ": " + reason(errno));
      target_ = real;
      std::free(real);
    }
    mode_ = static_cast<unsigned>(info.st_mode) & 0777u;
    if (options.executable) mode_ |= (mode_ & 0444u) >> 2;
  } else if (errno != ENOENT) {
    return fail(error, target + ": " + reason(errno));
  } else {
    mode_ = (options.executable ? 0777u : 0666u) & ~current_umask();
  }

  // A fixed short name, so that even a target whose name is as long as
  // names may be has a temporary beside it.
  std::string pattern = folder_of(target_) + "/.kelvanto-XXXXXX" + options.suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemps(name.data(), static_cast<int>(options.suffix.size()));
  if (fd_ < 0) return fail(error, "cannot write " + target + ": " + reason(errno));
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  temporary_ = name.data();
  return true;
}

bool OutputFileC::write(const void* data, std::size_t size, std::string* error) {
  if (fd_ < 0) return fail(error, "cannot write " + target_ + ": not open");
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : ENOSPC;
      discard();
      return fail(error, "cannot write " + target_ + ": " + reason(code));
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFileC::commit(std::string* error) {
  if (temporary_.empty()) return fail(error, "cannot write " + target_ + ": not open");
  int code = 0;
  if (fd_ >= 0) {
    // Data that has not reached the disk can still be lost to a full one.
    if (sync_ && ::fsync(fd_) != 0) code = errno;
    if (::close(fd_) != 0 && code == 0) code = errno;
    fd_ = -1;
  }
  if (code == 0 && ::chmod(temporary_.c_str(), mode_) != 0) code = errno;
  if (code == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) code = errno;
  if (code != 0) {
    discard();
    return fail(error, "cannot write " + target_ + ": " + reason(code));
  }
  temporary_.clear();
  // The rename itself is made durable with the folder.
  if (sync_) sync_folder(target_);
  return true;
}

void OutputFileC::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool sync_files(std::span<const std::string> paths, std::string* error) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    if (const int code = sync_path(path, O_RDONLY)) return fail(error, "cannot write " + path + ": " + reason(code));
    std::string folder = folder_of(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  for (const std::string& folder : folders) sync_path(folder, O_RDONLY | O_DIRECTORY);
  return true;
}

bool write_output_file(const std::string& target, std::span<const std::uint8_t> bytes, const OutputOptionsS& options,
                       std::string* error) {
  OutputFileC out;
  return out.create(target, options, error) && out.write(bytes.data(), bytes.size(), error) && out.commit(error);
}

}  // namespace FileIO
