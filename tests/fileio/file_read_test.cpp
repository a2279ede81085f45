/*
 * Tests FileIO::read_whole_file on real files in a temporary directory made for each process.
 * Regular files of any content and size are read whole. Missing paths, paths through a file,
 * directories, named pipes, unreadable files and files over an optional size limit are each
 * refused with one exact error text. Every refusal shown here empties the output vector. A success
 * replaces the output and leaves the optional error string untouched.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/file_read.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class FileRead : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the directory name keeps test processes that run at the same time out of
    // each other's files.
    dir_ = fs::temp_directory_path() / ("kelvanto_file_read_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Permissions on locked.bin are restored before the directory is removed. ec absorbs the
    // errors, such as locked.bin not existing in the other tests.
    fs::permissions(dir_ / "locked.bin", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  std::string write(const std::string& name, const Bytes& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  fs::path dir_;
};

}  // namespace

TEST_F(FileRead, ReadsRegularFilesAndRefusesEverythingElse) {
  Bytes large(3 * 1024 * 1024 + 17);
  // Bytes derived from i vary across the file. The extra 17 bytes keep the size off any
  // power-of-two boundary.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  // Zero bytes and CR/LF bytes must come back unchanged.
  const Bytes binary = {0, 1, 0, 0xFF, '\n', '\r', 0};
  const std::string file = write("file.bin", binary);
  const std::string fifo = (dir_ / "pipe").string();
  // If mkfifo fails, the pipe case is simply left out below.
  const bool have_fifo = ::mkfifo(fifo.c_str(), 0600) == 0;

  struct CaseS {
    std::string name;
    std::string path;
    bool ok;
    Bytes bytes;
    std::string error;  // the whole text when !ok
  };
  std::vector<CaseS> cases = {
      {"a file with zero bytes in it", file, true, binary, ""},
      {"an empty file", write("empty.bin", {}), true, {}, ""},
      {"a file of several megabytes", write("large.bin", large), true, large, ""},
      {"a missing file", (dir_ / "missing.bin").string(), false, {}, (dir_ / "missing.bin").string() + " not found"},
      {"a path through a file", file + "/inner", false, {}, file + "/inner not found"},
      {"a directory", dir_.string(), false, {}, dir_.string() + " is a directory"},
  };
  // Would block on open if the reader waited for a writer.
  if (have_fifo) cases.push_back({"a named pipe", fifo, false, {}, fifo + " is not a regular file"});

  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    // The output and error are prefilled, so the test shows that results replace old content and
    // that a success leaves the error alone.
    Bytes bytes = {'o', 'l', 'd'};
    std::string error = "untouched";
    EXPECT_EQ(FileIO::read_whole_file(c.path, bytes, &error), c.ok);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(error, c.ok ? "untouched" : c.error);
    // The error text is optional.
    Bytes again;
    // Called without an error pointer, the function must give the same answer.
    EXPECT_EQ(FileIO::read_whole_file(c.path, again), c.ok);
  }
}

TEST_F(FileRead, AFileWithoutReadPermissionIsReportedWithTheReason) {
  const std::string path = write("locked.bin", {1, 2, 3});
  fs::permissions(path, fs::perms::none);
  // If access still grants reading with no permission bits set, the user bypasses permissions, so
  // the refusal cannot be tested.
  if (::access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without read permission (root)";
  Bytes bytes = {9};
  std::string error;
  EXPECT_FALSE(FileIO::read_whole_file(path, bytes, &error));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(error, path + " cannot be read: Permission denied");
}

// A size limit refuses from the size the file system reports: a sparse
// file of 6 GiB is refused without a byte of it read or allocated.
TEST_F(FileRead, AFileOverTheLimitIsRefusedFromItsSize) {
  const std::string exact = write("exact.bin", Bytes(10, 7));
  Bytes bytes;
  std::string error;
  // A limit equal to the file size is accepted. One byte less is refused, and the refusal empties
  // the bytes read just before.
  EXPECT_TRUE(FileIO::read_whole_file(exact, bytes, &error, 10));
  EXPECT_EQ(bytes, Bytes(10, 7));
  EXPECT_FALSE(FileIO::read_whole_file(exact, bytes, &error, 9));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(error, exact + " is too large: 10 bytes (at most 9)");
  const std::string sparse = write("sparse.bin", {1});
  // resize_file extends the file to 6 << 30 = 6442450944 bytes without writing them, which makes
  // it sparse. 0xFFFFFFFF is 4294967295, and the error quotes both numbers.
  fs::resize_file(sparse, std::uintmax_t{6} << 30);
  EXPECT_FALSE(FileIO::read_whole_file(sparse, bytes, &error, 0xFFFFFFFFu));
  EXPECT_EQ(error, sparse + " is too large: 6442450944 bytes (at most 4294967295)");
}
