// The first 3D scene of docs/description-format.md, exactly as the page
// gives it: its description and shader are cut out of the page, built with
// `kelvanto build` beside the sample production's model and drawn with
// `kelvanto render`. The knot shows in its keyed colour, the blob in its
// material's, nothing is blown out, and build says nothing; moved back to
// the default Position the effect gets the warning the page quotes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first block fenced as ```LANGUAGE after `from` in `page`.
std::string block(const std::string& page, std::size_t from, const std::string& language) {
  const std::string fence = "```" + language + "\n";
  const std::size_t start = page.find(fence, from);
  if (start == std::string::npos) return {};
  const std::size_t end = page.find("```", start + fence.size());
  return end == std::string::npos ? std::string() : page.substr(start + fence.size(), end - start - fence.size());
}

using RunCommand::quoted;

struct ShareS {
  double golden = 0;           // warm: red well above blue (the knot)
  double bluish = 0;           // blue well above red (the blob)
  double white = 0;            // every channel at the top: blown out
  double green_of_golden = 0;  // mean green / red over the golden pixels
};

class DescriptionExampleTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_first3d_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "models");
    fs::copy_file(fs::path(KELVANTO_SOURCE_DIR) / "assets/sample/models/flight.gltf", dir_ / "models/flight.gltf");
    const std::string page = read_text(fs::path(KELVANTO_SOURCE_DIR) / "docs/description-format.md");
    const std::size_t section = page.find("### A first 3D scene");
    ASSERT_NE(section, std::string::npos) << "the page has no first 3D scene";
    description_ = block(page, section, "json");
    const std::string shader = block(page, section, "glsl");
    ASSERT_FALSE(description_.empty());
    ASSERT_FALSE(shader.empty());
    // The names the page tells the reader to save them under.
    ASSERT_NE(page.find("as `first3d.json`", section), std::string::npos);
    ASSERT_NE(page.find("as `lit3d.shader`", section), std::string::npos);
    std::ofstream(dir_ / "first3d.json", std::ios::binary) << description_;
    std::ofstream(dir_ / "lit3d.shader", std::ios::binary) << shader;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command; its exit status, with standard error in `log_`.
  int run(const std::string& command) {
    const int raw = std::system(("(" + command + ") > " + quoted(dir_ / "log.txt") + " 2>&1").c_str());
    log_ = read_text(dir_ / "log.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  ShareS render(const std::string& time) {
    const fs::path out = dir_ / "frame.png";
    EXPECT_EQ(run(quoted(KELVANTO_TOOL) + " render " + quoted(dir_ / "first3d.kvd") + " --quiet --time " + time +
                  " --out " + quoted(out)),
              0)
        << log_;
    ShareS share;
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(out.c_str(), &w, &h, &channels, 3), stbi_image_free);
    if (!pixels) {
      ADD_FAILURE() << "no picture";
      return share;
    }
    std::size_t golden = 0, bluish = 0, white = 0;
    double green = 0;
    for (int i = 0; i < w * h; ++i) {
      const stbi_uc* c = pixels.get() + i * 3;
      if (c[0] > 90 && c[0] > c[2] + 60) {
        ++golden;
        green += static_cast<double>(c[1]) / c[0];
      }
      bluish += c[2] > 90 && c[2] > c[0] + 40;
      white += c[0] > 250 && c[1] > 250 && c[2] > 250;
    }
    const double all = static_cast<double>(w) * h;
    share.golden = golden / all;
    share.bluish = bluish / all;
    share.white = white / all;
    share.green_of_golden = golden ? green / static_cast<double>(golden) : 0.0;
    return share;
  }

  fs::path dir_;
  std::string description_;
  std::string log_;
};

TEST_F(DescriptionExampleTest, ThePagesFirst3dSceneBuildsAndShowsTheModel) {
  ASSERT_EQ(
      run(quoted(KELVANTO_TOOL) + " build " + quoted(dir_ / "first3d.json") + " -o " + quoted(dir_ / "first3d.kvd")), 0)
      << log_;
  EXPECT_EQ(log_.find("warning"), std::string::npos) << log_;

  // The knot's colour is keyed from gold at 0 s to red-orange at 4 s.
  const ShareS start = render("0s");
  const ShareS later = render("4s");
  for (const ShareS& s : {start, later}) {
    EXPECT_GT(s.golden, 0.04) << "the knot";
    EXPECT_GT(s.bluish, 0.02) << "the blob";
    EXPECT_LT(s.white, 0.005) << "blown out";
  }
  EXPECT_GT(start.green_of_golden, later.green_of_golden + 0.15)
      << start.green_of_golden << " then " << later.green_of_golden;
}

TEST_F(DescriptionExampleTest, TheDefaultPositionGetsTheWarningThePageQuotes) {
  std::string moved = description_;
  const std::string position = "\"Transform/Position\": [320, 180],";
  ASSERT_NE(moved.find(position), std::string::npos);
  moved.erase(moved.find(position), position.size());
  std::ofstream(dir_ / "first3d.json", std::ios::binary) << moved;
  ASSERT_EQ(
      run(quoted(KELVANTO_TOOL) + " build " + quoted(dir_ / "first3d.json") + " -o " + quoted(dir_ / "first3d.kvd")), 0)
      << log_;
  EXPECT_NE(log_.find("warning: layers[0].effects[0]: the Simple Engine effect's box lies mostly outside the 640 x "
                      "360 layout"),
            std::string::npos)
      << log_;
  EXPECT_NE(log_.find("\"Transform/Position\": [320, 180] centres it"), std::string::npos) << log_;
}

}  // namespace
