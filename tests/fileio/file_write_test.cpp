#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/file_write.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class FileWrite : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_file_write_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static Bytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

// A frame sequence writes its files without a sync each and syncs them
// together at the end; the files are complete and in place either way, and
// nothing temporary is left beside them.
TEST_F(FileWrite, FilesWrittenWithoutASyncAreCompleteAndSyncTogether) {
  FileIO::OutputOptionsS options;
  options.sync = false;
  std::vector<std::string> paths;
  for (int k = 0; k < 5; ++k) {
    paths.push_back((dir_ / ("frame_" + std::to_string(k) + ".png")).string());
    const Bytes bytes(1000 + k, static_cast<std::uint8_t>(k));
    std::string error;
    ASSERT_TRUE(FileIO::write_output_file(paths.back(), bytes, options, &error)) << error;
    EXPECT_EQ(read(paths.back()), bytes);
  }
  std::string error;
  EXPECT_TRUE(FileIO::sync_files(paths, &error)) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);

  // A file that went away cannot be vouched for: the message names it.
  paths.push_back((dir_ / "gone.png").string());
  EXPECT_FALSE(FileIO::sync_files(paths, &error));
  EXPECT_NE(error.find("gone.png"), std::string::npos) << error;
}

}  // namespace
