#pragma once
// Reading a whole file into memory, for everything that takes a file at
// once rather than as a stream of chunks.
//
// read_whole_file opens path, refuses anything but a regular file, sizes the
// buffer from the file's size and fills it in one read. On success bytes
// holds the file (empty for an empty file) and true is returned. On failure
// bytes is empty, false is returned and, when error is given, it receives
// one of:
//   "<path> not found"
//   "<path> is a directory"
//   "<path> is not a regular file"          (a device, a pipe, a socket)
//   "<path> cannot be read: <reason>"       (permissions, I/O errors, ...)
//   "<path> is too large: N bytes (at most M)"   (max_size given)
// A file larger than max_size is refused from the size the file system
// reports, before anything is allocated or read.
// It never throws: a file too large to hold in memory is reported as the
// last kind. The size is the one the file system reports when the file is
// opened: a file that shrinks meanwhile gives what it still had, one that
// grows gives its first bytes, and pseudo-files that report no size (most
// of /proc) read as empty.
#include <cstdint>
#include <string>
#include <vector>

namespace FileIO {

constexpr std::uint64_t NO_SIZE_LIMIT = ~std::uint64_t{0};

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* error = nullptr,
                     std::uint64_t max_size = NO_SIZE_LIMIT);

}  // namespace FileIO
