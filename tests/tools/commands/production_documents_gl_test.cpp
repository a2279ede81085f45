// Documents the size of real productions load, play and render with the
// default memory budget: the synthetic production of the benchmarks (45 MB,
// 87 PNG pictures up to 1920 x 1080, LZO pictures, shaders) with engine
// scenes in it, and 100 flat-colour full-HD pictures that decode to about
// 800 MB from 2 MB. Each was refused once by an allowance sized on small
// hostile samples.
//
// The synthetic production is made once per build tree (bench-data/, as the
// benchmarks make it) and then found there.
//
// Not run under the sanitizers: making and decoding these sizes in their
// unoptimised build takes many minutes, and what they would check on the
// way (stored pictures as views, the budget) the smaller documents of the
// other tests check there too.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "document/document.h"
#include "fileio/decode_budget.h"
#include "fileio/save.h"
#include "foundation/plugin_class/class_id.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_decoder.h"
#include "plugins/png/png_import.h"
#include "plugins/png/png_test_writer.h"
#include "support/synthetic_production.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVANTO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANTO_UNDER_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr double WALL_LIMIT_SECONDS = 240.0;

struct RunS {
  int status = -1;
  std::string err;
};

// Runs the tool with these arguments (no shell); standard error kept.
RunS run_tool(const std::vector<std::string>& args, const fs::path& scratch) {
  RunS r;
  const fs::path err_path = scratch / "stderr.txt";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    (void)out;
    (void)err;
    std::vector<std::string> full = {KELVANTO_TOOL};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int raw = 0;
  while (::waitpid(pid, &raw, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(WALL_LIMIT_SECONDS)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      r.err = "killed after the wall limit";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(err_path);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ProductionDocumentsGlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ::setenv("KELVANTO_NO_DIALOGS", "1", 1);
    ::setenv("KELVANTO_SILENT_AUDIO", "1", 1);
    ::unsetenv(FileIO::DecodeBudgetC::ENVIRONMENT_VARIABLE);
  }
  void SetUp() override {
#ifdef KELVANTO_UNDER_ASAN
    GTEST_SKIP() << "production-sized documents are checked in the optimised build";
#endif
    dir_ = fs::temp_directory_path() / ("kelvanto_production_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// The synthetic production with its engine scenes loads (info), plays (the
// player's own loop, for a moment of music) and renders: a frame where a
// knot and pictures are on screen is drawn, not left blank.
TEST_F(ProductionDocumentsGlTest, SyntheticProductionLoadsPlaysAndRenders) {
  BenchSupport::SyntheticProductionS made;
  std::string error;
  ASSERT_TRUE(BenchSupport::synthetic_production(BenchSupport::default_cache_dir(), made, error,
                                                 BenchSupport::SyntheticVariantE::WITH_ENGINE_SCENES))
      << error;
  const std::string doc = made.document.string();

  const RunS info = run_tool({"info", doc}, dir_);
  EXPECT_EQ(info.status, 0) << info.err;

  const Bytes music = read_bytes(KELVANTO_SAMPLE_MUSIC);
  ASSERT_GT(music.size(), 8000u);
  const fs::path moment = dir_ / "moment.mp3";
  std::ofstream(moment, std::ios::binary).write(reinterpret_cast<const char*>(music.data()), 8000);
  const RunS play = run_tool({"play", doc, "--music", moment.string()}, dir_);
  EXPECT_EQ(play.status, 0) << play.err;

  const fs::path frame = dir_ / "frame.png";
  const RunS render = run_tool({"render", doc, "--time", "5s", "--size", "640x360", "--out", frame.string()}, dir_);
  ASSERT_EQ(render.status, 0) << render.err;
  const auto decoded = PNGPlugin::PNGDecoderC::decode(read_bytes(frame));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.image.width, 640);
  EXPECT_EQ(decoded.image.height, 360);
  // Many distinct colours: pictures, blends and a lit surface, not a cleared
  // screen.
  std::vector<bool> seen(1 << 15);
  int distinct = 0;
  const int channels = decoded.image.bpp / 8;
  for (std::size_t i = 0; i + 2 < decoded.image.pixels.size(); i += static_cast<std::size_t>(channels)) {
    const auto* p = &decoded.image.pixels[i];
    const std::size_t key = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
    if (!seen[key]) ++distinct, seen[key] = true;
  }
  EXPECT_GT(distinct, 200);
}

// 100 pictures of 1920 x 1080 in one flat colour each (and a small badge,
// as title cards have): about 2 MB that decode to about 800 MB, 400 times
// their size. The document loads, and every picture comes out whole.
TEST_F(ProductionDocumentsGlTest, FlatColourFullHdPicturesLoad) {
  constexpr int COUNT = 100, WIDTH = 1920, HEIGHT = 1080;
  FileIO::SaveC s;
  s.begin(FileIO::DOCUMENT_MAGIC, FileIO::DOCUMENT_MAGIC_SIZE);
  s.begin_chunk(0x5000, 0x00010001);
  s.write_value(PluginClass::CLASS_OPENGL_DEVICE.get_first());
  s.write_value(PluginClass::CLASS_OPENGL_DEVICE.get_second());
  s.write_string("OpenGL Device Driver");
  s.end_chunk();
  for (int n = 0; n < COUNT; ++n) {
    PngTestSpecS spec;
    spec.width = WIDTH;
    spec.height = HEIGHT;
    spec.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    const std::uint8_t colour[4] = {static_cast<std::uint8_t>(n * 2), static_cast<std::uint8_t>(255 - n),
                                    static_cast<std::uint8_t>(n * 37), 255};
    Bytes row(WIDTH * 4);
    for (int x = 0; x < WIDTH; ++x) std::copy(colour, colour + 4, row.begin() + x * 4);
    spec.rows.assign(HEIGHT, row);
    std::uint32_t noise = static_cast<std::uint32_t>(n) + 1;
    for (int y = 16; y < 80; ++y)
      for (int x = 16; x < 80; ++x)
        for (int c = 0; c < 3; ++c)
          spec.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x * 4 + c)] =
              static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
    const Bytes png = write_test_png(spec);
    s.begin_chunk(0x1000, 0x00010001);
    s.write_value(std::uint32_t{0});
    s.write_value(std::int32_t{-1});
    s.write_value(PluginClass::CLASS_PNG_IMPORT.get_first());
    s.write_value(PluginClass::CLASS_PNG_IMPORT.get_second());
    s.write_string("PNG Image");
    s.begin_chunk(0x1000, 1);
    s.write_string("card" + std::to_string(n) + ".png");
    s.end_chunk();
    s.begin_chunk(0x4000, 1);
    s.write_value(std::uint32_t{1});
    s.write_value(static_cast<std::uint32_t>(png.size()));
    s.write(png.data(), static_cast<std::uint32_t>(png.size()));
    s.end_chunk();
    s.end_chunk();
  }
  s.begin_chunk(0x2000, 0x00010001);
  s.begin_chunk(0x1000, 2);
  s.write_string("Cards");
  for (std::int32_t v : {1920, 1080, 20480, 120, 4, 4, 2}) s.write_value(v);
  s.end_chunk();
  s.end_chunk();
  Bytes bytes = s.take();
  const std::uint64_t decoded_total = std::uint64_t{COUNT} * WIDTH * HEIGHT * 4;
  std::printf("flat-colour document: %zu bytes, %llu bytes decoded\n", bytes.size(),
              static_cast<unsigned long long>(decoded_total));
  EXPECT_GT(decoded_total / bytes.size(), 300u) << "as flat as the pictures it stands for";

  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  Document::DocumentC document(&factory);
  ASSERT_EQ(document.load_from_bytes(std::move(bytes)), 0);
  Import::FileListC* files = document.get_file_list();
  ASSERT_EQ(files->get_file_count(), COUNT);
  for (int n = 0; n < COUNT; ++n) {
    SCOPED_TRACE(n);
    auto* picture = dynamic_cast<PNGPlugin::PNGImportC*>(files->get_file(n)->get_importable());
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->get_data_width(), WIDTH);
    ASSERT_EQ(picture->get_data_height(), HEIGHT);
    ASSERT_EQ(picture->get_data_bpp(), 32);
    const std::uint8_t* pixels = picture->get_data();
    ASSERT_NE(pixels, nullptr);
    // Bottom row first: the last pixel of the first row in memory is flat.
    const std::uint8_t* p = pixels + (WIDTH - 1) * 4;
    EXPECT_EQ(p[0], static_cast<std::uint8_t>(n * 2));
    EXPECT_EQ(p[1], static_cast<std::uint8_t>(255 - n));
    EXPECT_EQ(p[2], static_cast<std::uint8_t>(n * 37));
  }
}

}  // namespace
