// Rendering documents to files end to end: documents written by the test,
// rendered through the render job (with drawing test effects) and through
// the kelvanto binary itself, read back from the PNG files. Colours are
// flat and edges pixel-aligned, so values are exact.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "composition/layer.h"
#include "composition/time_segment.h"
#include "document/document.h"
#include "fileio/save.h"
#include "gl_test_effects.h"
#include "opengl/opengl_device.h"
#include "plugins/builtin_classes.h"
#include "plugins/png/png_decoder.h"
#include "runtime/device_start.h"
#include "runtime/scene_renderer.h"
#include "runtime/video_session.h"
#include "tools/render/render_job.h"

namespace {

namespace fs = std::filesystem;
using Pixel = std::array<int, 3>;

const Pixel RED{255, 0, 0};
const Pixel BLUE{0, 0, 255};

class RenderGlTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kelvanto_render_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Plugins::register_builtin_classes(factory_);
    GLTestEffects::register_gl_test_effects(factory_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Layout 64 x 48 on blue; with `quad`, a red quad over the layout's top
  // left quarter, on during ticks [0, 1500).
  std::string write_document(const std::string& name, bool quad) {
    Document::DocumentC document(&factory_);
    document.get_device_context()->add_device(
        static_cast<TivaSystem::DeviceInterfaceI*>(factory_.create(PluginClass::CLASS_OPENGL_DEVICE)));
    Composition::SceneC* scene = document.get_scene();
    scene->set_layout_size(64, 48);
    scene->set_background({0, 0, 1, 1});
    auto* layer = new Composition::LayerC(scene);
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(100000);
    scene->add_layer(layer);
    if (quad) {
      auto* effect = new GLTestEffects::GLQuadEffectC;
      effect->set_rect({{0, 24}, {32, 48}});
      effect->set_color({1, 0, 0, 1});
      effect->set_active(0, 1500);
      layer->insert_effect(effect);
    }
    FileIO::SaveC save;
    EXPECT_EQ(document.save_document(&save), 0);
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(save.save_to_file(path));
    return path;
  }

  // Layout 64 x 48; during ticks [k * 100, (k + 1) * 100) for k < frames, a
  // quad of its own colour and place over the black background, so that
  // every 100 ticks show a picture of their own.
  std::string write_changing_document(const std::string& name, int frames) {
    Document::DocumentC document(&factory_);
    document.get_device_context()->add_device(
        static_cast<TivaSystem::DeviceInterfaceI*>(factory_.create(PluginClass::CLASS_OPENGL_DEVICE)));
    Composition::SceneC* scene = document.get_scene();
    scene->set_layout_size(64, 48);
    scene->set_background({0, 0, 0, 1});
    auto* layer = new Composition::LayerC(scene);
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(100000);
    scene->add_layer(layer);
    for (int k = 0; k < frames; ++k) {
      auto* effect = new GLTestEffects::GLQuadEffectC;
      const float x = static_cast<float>((k * 7) % 48);
      effect->set_rect({{x, 0}, {x + 16, 48}});
      effect->set_color(frame_colour(k));
      effect->set_active(k * 100, (k + 1) * 100);
      layer->insert_effect(effect);
    }
    FileIO::SaveC save;
    EXPECT_EQ(document.save_document(&save), 0);
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(save.save_to_file(path));
    return path;
  }
  static Composition::ColorC frame_colour(int k) {
    return {static_cast<float>((k * 53) % 256) / 255.0f, static_cast<float>((k * 97 + 40) % 256) / 255.0f,
            static_cast<float>((255 + 256 - k * 31 % 256) % 256) / 255.0f, 1.0f};
  }

  struct ImageS {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first
    Pixel at(int x, int y) const {
      const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
  };
  static ImageS read_png(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto result = PNGPlugin::PNGDecoderC::decode(bytes);
    EXPECT_TRUE(result.ok) << path << ": " << result.error;
    ImageS image;
    if (!result.ok) return image;
    EXPECT_EQ(result.image.bpp, 24);
    image.width = result.image.width;
    image.height = result.image.height;
    // The decoder hands rows bottom first, as textures want them.
    for (int y = image.height - 1; y >= 0; --y) {
      const auto* row = result.image.pixels.data() + static_cast<std::size_t>(y) * result.image.pitch;
      image.rgb.insert(image.rgb.end(), row, row + image.width * 3);
    }
    return image;
  }

  // Runs the kelvanto binary; returns its exit status, stderr in `err`.
  int run_tool(const std::string& arguments, std::string& err, const std::string& env = "") {
    const std::string err_path = (dir_ / "stderr.txt").string();
    const std::string command = env + " '" KELVANTO_TOOL "' " + arguments + " 2>'" + err_path + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(err_path);
    err.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  PluginClass::FactoryC factory_;
  fs::path dir_;
};

TEST_F(RenderGlTest, OneFrameIsLetterboxedAndWrittenTopRowFirst) {
  const std::string document = write_document("quad.kvd", true);
  Tools::RenderOptionsS options;
  options.document = document;
  options.width = 80;
  options.height = 48;
  options.time = 0;
  options.out = (dir_ / "one.png").string();
  ASSERT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);
  const ImageS image = read_png(options.out);
  ASSERT_EQ(image.width, 80);
  ASSERT_EQ(image.height, 48);
  // The layout spans pixel columns 8..71; its top-left quarter is red.
  EXPECT_EQ(image.at(8, 0), RED);
  EXPECT_EQ(image.at(39, 23), RED);
  EXPECT_EQ(image.at(7, 0), BLUE);
  EXPECT_EQ(image.at(40, 0), BLUE);
  EXPECT_EQ(image.at(8, 24), BLUE);
}

TEST_F(RenderGlTest, FrameRangesWriteNumberedFilesAtTheirOwnTimes) {
  const std::string document = write_document("quad.kvd", true);
  Tools::RenderOptionsS options;
  options.document = document;
  options.frames = "0:2048:1024";  // ticks 0, 1024, 2048; the quad is off at 2048
  options.out = (dir_ / "frame_%03d.png").string();
  options.progress = false;
  ASSERT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);
  const Pixel expected[] = {RED, RED, BLUE};
  for (int k = 0; k < 3; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03d.png", k);
    const ImageS image = read_png((dir_ / name).string());
    ASSERT_EQ(image.width, 64);
    EXPECT_EQ(image.at(4, 4), expected[k]) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "frame_003.png"));
}

// A sequence that cannot be written whole (its third frame's name is taken
// by a folder) takes away the frames it wrote before it failed.
TEST_F(RenderGlTest, AFailedSequenceLeavesNoFramesBehind) {
  const std::string document = write_document("quad.kvd", true);
  fs::create_directories(dir_ / "frame_002.png");
  Tools::RenderOptionsS options;
  options.document = document;
  options.frames = "0:2048:1024";
  options.out = (dir_ / "frame_%03d.png").string();
  options.progress = false;
  EXPECT_NE(Tools::RenderJobC::run(factory_, options, stderr), 0);
  EXPECT_FALSE(fs::exists(dir_ / "frame_000.png"));
  EXPECT_FALSE(fs::exists(dir_ / "frame_001.png"));
  EXPECT_TRUE(fs::is_directory(dir_ / "frame_002.png"));
}

TEST_F(RenderGlTest, BadRequestsFailWithAMessage) {
  const std::string document = write_document("quad.kvd", true);
  struct CaseS {
    const char* name;
    Tools::RenderOptionsS options;
    int status;
  };
  Tools::RenderOptionsS base;
  base.document = document;
  base.out = (dir_ / "x.png").string();
  std::vector<CaseS> cases;
  cases.push_back({"no timing", base, 2});
  base.time = 0;
  Tools::RenderOptionsS two = base;
  two.fps = "25";
  cases.push_back({"two timings", two, 2});
  Tools::RenderOptionsS unnumbered = base;
  unnumbered.time.reset();
  unnumbered.frames = "0:10";
  cases.push_back({"several frames, one file", unnumbered, 2});
  Tools::RenderOptionsS missing = base;
  missing.document = (dir_ / "missing.kvd").string();
  cases.push_back({"missing document", missing, 1});
  Tools::RenderOptionsS bad_dir = base;
  bad_dir.out = (dir_ / "no" / "such" / "dir.png").string();
  cases.push_back({"unwritable output", bad_dir, 1});
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tools::RenderJobC::run(factory_, c.options, stderr), c.status);
  }
}

TEST_F(RenderGlTest, TheToolRendersPngAndVideo) {
  const std::string document = write_document("plain.kvd", false);
  std::string err;
  const std::string png = (dir_ / "tool.png").string();
  ASSERT_EQ(run_tool("render '" + document + "' --size 32x16 --time 100 --out '" + png + "'", err), 0) << err;
  const ImageS image = read_png(png);
  ASSERT_EQ(image.width, 32);
  ASSERT_EQ(image.height, 16);
  EXPECT_EQ(image.at(0, 0), BLUE);
  EXPECT_EQ(image.at(31, 15), BLUE);

  EXPECT_EQ(run_tool("render '" + document + "' --time 1 --fps 25 --out x.png", err), 2);
  EXPECT_NE(err.find("exactly one"), std::string::npos) << err;
  EXPECT_EQ(run_tool("render '" + document + "' --time 1 --size 0x5 --out x.png", err), 2);
  EXPECT_EQ(run_tool("render '" + (dir_ / "none.kvd").string() + "' --time 1 --out x.png", err), 1);
  EXPECT_NE(err.find("Load Error"), std::string::npos) << err;
  // Times take the description's notations, with the document's tempo
  // (2048 ticks a second here); a bare number with a fraction is none.
  for (const char* at : {"2048", "1s", "1:3", "0.5s"}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(run_tool("render '" + document + "' --time " + at + " --out '" + png + "'", err), 0) << err;
  }
  for (const char* bad : {"--time 1.5", "--time -1s", "--time soon", "--fps 10 --to 0.5", "--fps 10 --from 0:1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run_tool("render '" + document + "' " + bad + " --out '" + png + "'", err), 2);
    EXPECT_NE(err.find("kelvanto render: --"), std::string::npos) << err;
  }

  const std::string video = (dir_ / "clip.mp4").string();
  EXPECT_EQ(run_tool("render '" + document + "' --fps 10 --to 0.5s --out '" + video + "'", err, "PATH=/nonexistent"),
            1);
  EXPECT_NE(err.find("ffmpeg"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(video));
  if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
    ASSERT_EQ(run_tool("render '" + document + "' --fps 10 --to 0.5s --out '" + video + "'", err), 0) << err;
    EXPECT_GT(fs::file_size(video), 0u);
    EXPECT_NE(err.find("5/5"), std::string::npos) << "progress bar: " << err;
  }
}

// A frame or video is written whole or not at all: when the disk fills up
// (a file size limit here) the target keeps what it held and no part of a
// frame is left behind.
TEST_F(RenderGlTest, AFullDiskLeavesNoPartialFrameOrVideo) {
  const std::string document = write_document("plain.kvd", false);
  const fs::path png = dir_ / "frame.png";
  std::ofstream(png) << "old";
  std::string err;
  const std::string limited = "ulimit -f 1; trap '' XFSZ;";
  EXPECT_EQ(
      run_tool("render '" + document + "' --size 2048x2048 --time 100 --out '" + png.string() + "'", err, limited), 1);
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
  std::ifstream in(png);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
    const fs::path video = dir_ / "clip.mp4";
    EXPECT_EQ(
        run_tool("render '" + document + "' --size 640x360 --fps 10 --to 2 --quiet --out '" + video.string() + "'", err,
                 limited),
        1);
    EXPECT_FALSE(fs::exists(video));
  }
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().filename().string().rfind(".kelvanto-", 0), 0u) << entry.path();
}

// Frames are drawn, read back through pixel buffers one frame behind and
// written on another thread. Every file must still hold the frame of its
// own time, exactly as reading the device at once after drawing it shows.
TEST_F(RenderGlTest, PipelinedFramesAreTheFramesDrawnOneByOne) {
  constexpr int FRAMES = 9;
  const std::string document = write_changing_document("changing.kvd", FRAMES);
  Tools::RenderOptionsS options;
  options.document = document;
  options.frames = "50:" + std::to_string(FRAMES * 100 - 50) + ":100";  // the middle of every window
  options.out = (dir_ / "frame_%03d.png").string();
  options.progress = false;
  ASSERT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);

  // The same frames, each read back as soon as it is drawn.
  Runtime::VideoSessionC session;
  std::string error;
  ASSERT_TRUE(session.start(&error)) << error;
  Document::DocumentC loaded(&factory_);
  ASSERT_EQ(loaded.load_from_file(document), 0);
  TivaSystem::OpenGLDeviceC* device = Runtime::find_opengl_device(*loaded.get_device_context());
  ASSERT_NE(device, nullptr);
  Runtime::DeviceStartS start;
  start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
  start.width = 64;
  start.height = 48;
  ASSERT_TRUE(Runtime::start_device(*device, 64, 48, start, loaded.get_device_feedback()));
  Runtime::initialise_all(loaded);
  Runtime::SceneRendererC renderer;
  for (int k = 0; k < FRAMES; ++k) {
    renderer.render_frame(*loaded.get_scene(), *device, k * 100 + 50, loaded.get_time_context());
    std::vector<std::uint8_t> rgba;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(device->read_pixels(rgba, w, h));
    char name[32];
    std::snprintf(name, sizeof name, "frame_%03d.png", k);
    const ImageS written = read_png((dir_ / name).string());
    ASSERT_EQ(written.width, w);
    ASSERT_EQ(written.height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
        ASSERT_EQ(written.at(x, y), (Pixel{p[0], p[1], p[2]})) << name << " at " << x << ", " << y;
      }
  }
  EXPECT_FALSE(fs::exists(dir_ / "frame_009.png"));
}

// A video gets every frame once, in order: each frame fills the layout with
// a colour of its own, and the decoded video shows them in turn.
TEST_F(RenderGlTest, VideoFramesArriveInOrder) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  constexpr int FRAMES = 12;
  static_assert(FRAMES == 12, "options.to below is FRAMES / 25 seconds");
  Document::DocumentC built(&factory_);
  built.get_device_context()->add_device(
      static_cast<TivaSystem::DeviceInterfaceI*>(factory_.create(PluginClass::CLASS_OPENGL_DEVICE)));
  Composition::SceneC* scene = built.get_scene();
  scene->set_layout_size(64, 48);
  auto* layer = new Composition::LayerC(scene);
  layer->get_time_segment()->add_key(0);
  layer->get_time_segment()->add_key(100000);
  scene->add_layer(layer);
  // 25 frames per second at 2048 ticks per second: frame k starts at tick
  // k * 81.92; each quad covers one frame's time.
  for (int k = 0; k < FRAMES; ++k) {
    auto* effect = new GLTestEffects::GLQuadEffectC;
    effect->set_rect({{0, 0}, {64, 48}});
    effect->set_color(frame_colour(k));
    effect->set_active(static_cast<std::int32_t>(k * 81.92), static_cast<std::int32_t>((k + 1) * 81.92));
    layer->insert_effect(effect);
  }
  FileIO::SaveC save;
  ASSERT_EQ(built.save_document(&save), 0);
  const std::string document = (dir_ / "colours.kvd").string();
  ASSERT_TRUE(save.save_to_file(document));

  Tools::RenderOptionsS options;
  options.document = document;
  options.fps = "25";
  options.to = "0.48s";  // FRAMES / 25 seconds
  options.out = (dir_ / "colours.mkv").string();
  options.progress = false;
  ASSERT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 0);
  const std::string raw = (dir_ / "colours.rgb").string();
  ASSERT_EQ(std::system(("ffmpeg -v error -i '" + options.out + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'").c_str()),
            0);
  std::ifstream in(raw, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const std::size_t frame_bytes = 64 * 48 * 3;
  ASSERT_EQ(bytes.size(), frame_bytes * FRAMES);
  for (int k = 0; k < FRAMES; ++k) {
    // The middle pixel, within what the encoder's colour conversion loses.
    const std::uint8_t* p = &bytes[static_cast<std::size_t>(k) * frame_bytes + (24 * 64 + 32) * 3];
    const Composition::ColorC c = frame_colour(k);
    EXPECT_NEAR(p[0], c.r * 255, 12) << "frame " << k;
    EXPECT_NEAR(p[1], c.g * 255, 12) << "frame " << k;
    EXPECT_NEAR(p[2], c.b * 255, 12) << "frame " << k;
  }
}

// A writer that fails stops the render with a message and no hang, however
// far drawing has got ahead.
TEST_F(RenderGlTest, AWriterThatFailsStopsTheRender) {
  const std::string document = write_changing_document("changing.kvd", 9);
  fs::create_directories(dir_ / "full");
  Tools::RenderOptionsS options;
  options.document = document;
  options.frames = "0:800:20";
  options.out = (dir_ / "full" / "f_%03d.png").string();
  options.progress = false;
  // Frame 5's file cannot be made: a directory already has its name.
  fs::create_directories(dir_ / "full" / "f_005.png");
  EXPECT_EQ(Tools::RenderJobC::run(factory_, options, stderr), 1);
  EXPECT_FALSE(fs::exists(dir_ / "full" / "f_006.png")) << "nothing is written after the failure";
  EXPECT_FALSE(fs::exists(dir_ / "full" / "f_004.png")) << "and what was written before is taken away";
}

#ifdef KELVANTO_AUDIO_FIXTURE_DIR
TEST_F(RenderGlTest, VideosCarryTheMusic) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::string document = write_document("plain.kvd", false);
  const std::string music = KELVANTO_AUDIO_FIXTURE_DIR "/tone_44k_stereo.mp3";
  const std::string video = (dir_ / "clip.mkv").string();
  std::string err;
  ASSERT_EQ(
      run_tool("render '" + document + "' --fps 25 --to 0.4s --music '" + music + "' --quiet --out '" + video + "'",
               err),
      0)
      << err;
  EXPECT_EQ(err, "");
  const std::string probe = (dir_ / "probe.txt").string();
  ASSERT_EQ(
      std::system(
          ("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + video + "' >'" + probe + "'").c_str()),
      0);
  std::ifstream in(probe);
  const std::string streams{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(streams.find("video"), std::string::npos) << streams;
  EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
  // A missing --music file is a usage error, not a silent video.
  EXPECT_EQ(run_tool("render '" + document + "' --fps 25 --to 0.4s --music '" + (dir_ / "no.mp3").string() +
                         "' --out '" + video + "'",
                     err),
            2);
}
#endif

}  // namespace
