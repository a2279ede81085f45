// The sample production, end to end: `kelvanto build` of its description
// writes exactly the document the build made with its own builder; the
// document finds its music and its shaders' uniforms are keyed; export
// gives back what the author wrote; frames of every section render headless
// through the kelvanto binary to full pictures (not a blank or near-black
// screen), and a video of it has sound.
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
  // From the source tree as it stands, into the folder the build's document
  // is in (the music path is stored relative to the document).
  const fs::path again =
      fs::path(KELVANTO_SAMPLE_DOCUMENT).parent_path() / ("again_" + std::to_string(::getpid()) + ".kvd");
  std::string err;
  const int status = run_tool("build '" KELVANTO_SAMPLE_DESCRIPTION "' -o '" + again.string() + "'", err);
  const std::vector<std::uint8_t> rebuilt = read_bytes(again);
  fs::remove(again);
  ASSERT_EQ(status, 0) << err;
  const std::vector<std::uint8_t> built = read_bytes(KELVANTO_SAMPLE_DOCUMENT);
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(rebuilt == built) << "kelvanto build and the sample builder disagree";
}

TEST_F(SampleProductionGlTest, TheBuiltSampleFindsItsMusicAndAnimatesItsShaders) {
  std::string out;
  ASSERT_EQ(run_tool("info '" KELVANTO_SAMPLE_DOCUMENT "' >'" + (dir_ / "info.txt").string() + "'", out), 0) << out;
  std::ifstream info(dir_ / "info.txt");
  std::string line, music;
  while (std::getline(info, line))
    if (line.rfind("Music:", 0) == 0) music = line.substr(line.find_first_not_of(' ', 6));
  ASSERT_FALSE(music.empty());
  EXPECT_TRUE(fs::is_regular_file(fs::path(KELVANTO_SAMPLE_DOCUMENT).parent_path() / music)) << music;

  // The tunnel (layer 5, effect 3) flies on: its "time" uniform is keyed
  // from 0 at 16 s to 12 at 24 s.
  const fs::path values = dir_ / "values.txt";
  ASSERT_EQ(
      run_tool("eval '" KELVANTO_SAMPLE_DOCUMENT "' 5 3 'Shader Params/time' 16s 20s 13:1 >'" + values.string() + "'",
               out),
      0)
      << out;
  std::ifstream in(values);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, "0\n6\n12\n");
}

TEST_F(SampleProductionGlTest, ExportKeepsTheAuthorsIntent) {
  std::string err;
  ASSERT_EQ(run_tool("export '" KELVANTO_SAMPLE_DOCUMENT "' -o '" + (dir_ / "out").string() + "'", err), 0) << err;
  EXPECT_EQ(err.find("warning"), std::string::npos) << err;
  std::ifstream in(dir_ / "out" / "description.json");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // The bands are a fresh analysis of the music, so they are asked for,
  // not stored; the shaders' parameters are written as parameters.
  EXPECT_NE(text.find("\"analyse\": true"), std::string::npos);
  EXPECT_EQ(text.find("\"data\": \"devices/"), std::string::npos);
  EXPECT_NE(text.find("\"Shader Params/time\""), std::string::npos);
}

TEST_F(SampleProductionGlTest, AVideoOfTheBuiltSampleCarriesItsMusic) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path video = dir_ / "clip.mkv";
  std::string err;
  ASSERT_EQ(run_tool("render '" KELVANTO_SAMPLE_DOCUMENT "' --quiet --size 64x36 --fps 4 --from 20s --to 21s --out '" +
                         video.string() + "'",
                     err),
            0)
      << err;
  EXPECT_EQ(err.find("no sound"), std::string::npos) << err;
  const fs::path probe = dir_ / "probe.txt";
  ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + video.string() + "' >'" +
                         probe.string() + "'")
                            .c_str()),
            0);
  std::ifstream in(probe);
  const std::string streams{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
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
