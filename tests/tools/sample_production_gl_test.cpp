// The sample production, end to end: `kelvanto build` of its description
// writes exactly the document the build made with its own builder, and
// frames of every section render headless through the kelvanto binary to
// full pictures (not a blank or near-black screen).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plugins/png/png_decoder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SampleProductionGlTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_sample_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run_tool(const std::string& arguments, std::string& err) {
    const std::string err_path = (dir_ / "stderr.txt").string();
    const std::string command = "'" KELVANTO_TOOL "' " + arguments + " 2>'" + err_path + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(err_path);
    err.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(SampleProductionGlTest, KelvantoBuildWritesTheSameDocument) {
  // The build tree's working copy: the description beside its generated
  // pictures, copied shaders and music.
  const fs::path description = fs::path(KELVANTO_SAMPLE_DOCUMENT).parent_path() / "work" / "sample.json";
  ASSERT_TRUE(fs::exists(description)) << description;
  const fs::path again = dir_ / "again.kvd";
  std::string err;
  ASSERT_EQ(run_tool("build '" + description.string() + "' -o '" + again.string() + "'", err), 0) << err;
  const std::vector<std::uint8_t> built = read_bytes(KELVANTO_SAMPLE_DOCUMENT);
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(read_bytes(again) == built) << "kelvanto build and the sample builder disagree";
}

TEST_F(SampleProductionGlTest, EverySectionRendersAFullFrame) {
  struct SectionS {
    const char* name;
    double seconds;
  };
  const SectionS sections[] = {
      {"title over the sunset", 5.5},
      {"plasma and checker", 12.0},
      {"tunnel through the post effect", 20.0},
      {"3D flight over the endless zoom and scroller", 27.0},
      {"finale", 38.0},
      {"end card", 46.0},
  };
  constexpr int W = 320, H = 180;
  // 2048 ticks per second at the production's 120 bpm and 4 divisions.
  constexpr double TICKS_PER_SECOND = 2048.0;
  std::set<std::vector<std::uint8_t>> frames;
  for (const SectionS& s : sections) {
    SCOPED_TRACE(s.name);
    const fs::path png = dir_ / "frame.png";
    std::string err;
    const long ticks = static_cast<long>(s.seconds * TICKS_PER_SECOND);
    ASSERT_EQ(
        run_tool(std::string("render '") + KELVANTO_SAMPLE_DOCUMENT + "' --quiet --size " + std::to_string(W) + "x" +
                     std::to_string(H) + " --time " + std::to_string(ticks) + " --out '" + png.string() + "'",
                 err),
        0)
        << err;
    const auto decoded = PNGPlugin::PNGDecoderC::decode(read_bytes(png));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.image.width, W);
    ASSERT_EQ(decoded.image.height, H);
    ASSERT_EQ(decoded.image.bpp, 24);
    const std::vector<std::uint8_t>& px = decoded.image.pixels;

    // A picture, not a flat fill: many colours (at 5 bits per channel), and
    // most of the screen lit rather than near black.
    std::set<int> colours;
    int lit = 0;
    for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
      colours.insert((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | (px[i + 2] >> 3));
      if (px[i] + px[i + 1] + px[i + 2] > 3 * 40) ++lit;
    }
    EXPECT_GE(colours.size(), 150u);
    EXPECT_GE(lit, W * H / 3);
    frames.insert(px);
  }
  // Each section shows something of its own.
  EXPECT_EQ(frames.size(), std::size(sections));
}

}  // namespace
