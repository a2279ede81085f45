#pragma once
// Writing an output file so that a failure never leaves half of it, and an
// output path never reaches what it must not.
//
// The bytes go to a new temporary file beside the target, which is synced
// and then renamed over the target: the target is either untouched or
// complete, also when the disk fills up or the process is stopped midway.
// Before anything is written the target is checked:
//   - it must be a new path or an existing regular file (a link is followed
//     to the file it names); a directory, device, pipe or socket is refused,
//     so a tool can never write into /dev/sda or replace a node with a file;
//   - it must not be any of the given inputs (the same file reached by any
//     path, links included), so `-o` given one of the inputs is refused
//     instead of destroying it.
// A replaced file keeps its permission bits; a new one gets 0666 (0777 for
// executables) less the umask. An executable replacing a file gains execute
// permission wherever it had read permission.
//
// Thread-safe: each output its own OutputFileC.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace FileIO {

struct OutputOptionsS {
  // Files the command reads; the target must be none of them.
  std::vector<std::string> inputs;
  bool executable = false;
  // Ending of the temporary file's name, for writers that choose a format by
  // the name (".mp4").
  std::string suffix;
  // False: commit() renames without waiting for the disk, and the caller
  // syncs every file with sync_files() once all are written. For the many
  // files of one job (a frame sequence), where a sync per file stalls the
  // writer at every file; until that call a crash can lose files already
  // renamed.
  bool sync = true;
};

class OutputFileC {
public:
  OutputFileC() = default;
  OutputFileC(const OutputFileC&) = delete;
  OutputFileC& operator=(const OutputFileC&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~OutputFileC();

  // Checks the target and creates the temporary file. False, with a message
  // naming the path and the reason, when the target is refused or nothing
  // can be created beside it.
  bool create(const std::string& target, const OutputOptionsS& options, std::string* error);
  // The temporary file, for a writer that opens it by name (another
  // process); its own writes then need no write() here.
  const std::string& get_temporary_path() const { return temporary_; }
  bool write(const void* data, std::size_t size, std::string* error);
  // Syncs, sets the permission bits and renames over the target.
  bool commit(std::string* error);
  // Removes the temporary file; the target is left as it was.
  void discard();

private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  unsigned mode_ = 0;
  bool sync_ = true;
};

// create() + write() + commit() in one call.
bool write_output_file(const std::string& target, std::span<const std::uint8_t> bytes, const OutputOptionsS& options,
                       std::string* error);

// Waits until the files and the folders holding them are on the disk.
// False, with a message naming the file, when one cannot be synced (the
// disk failed or filled up under it); the caller then treats them as lost.
bool sync_files(std::span<const std::string> paths, std::string* error);

// The same file: both exist and are one inode (links, "./a" and "a").
bool is_same_file(const std::string& a, const std::string& b);

}  // namespace FileIO
