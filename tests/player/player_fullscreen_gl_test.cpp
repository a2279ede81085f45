// Full screen as a viewer sees it: the real player on an Xvfb screen of its
// own (1920 x 1080, the desktop), asked for a mode of another size. The
// production shows one picture over its whole 16:9 layout, a different
// colour in each quarter; the screen is read back while the demo plays.
//
// - Only the desktop mode listed: the display is not switched, the picture
//   covers the whole desktop (not a corner of it).
// - Modes added through RandR (held by this test's connection, as Xvfb
//   forgets a mode its client leaves): the display runs the asked mode
//   while the demo plays, the picture fills it (letterboxed into a 4:3
//   mode), and the desktop mode is back afterwards.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Xlib's macros come last: its None would rename a type of GoogleTest's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#undef None

#include "plugins/png/png_encoder.h"

namespace {

namespace fs = std::filesystem;

struct RgbS {
  int r = 0, g = 0, b = 0;
};

// Quarter colours of the picture, as seen on the screen (top row first),
// and the scene's background, which only letterbox bars show.
constexpr RgbS TOP_LEFT{255, 0, 0}, TOP_RIGHT{0, 255, 0}, BOTTOM_LEFT{0, 0, 255}, BOTTOM_RIGHT{255, 255, 0};
constexpr RgbS BACKGROUND{0, 128, 128};

bool near(const RgbS& a, const RgbS& b) {
  return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
}

std::string text(const RgbS& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// One Xvfb server for the whole suite, started on a free display number.
class XvfbServer {
public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    std::size_t got = 0;
    while (got < sizeof buffer - 1) {
      const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (std::memchr(buffer, '\n', got)) break;
    }
    close(fds[0]);
    if (got == 0) return false;
    display_ = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
    return true;
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

class PlayerFullscreenTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kelvanto_fullscreen_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // The picture: 320 x 180, one colour per quarter.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 320; ++x) {
        const RgbS& c = y < 90 ? (x < 160 ? TOP_LEFT : TOP_RIGHT) : (x < 160 ? BOTTOM_LEFT : BOTTOM_RIGHT);
        pixels.insert(pixels.end(),
                      {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
      }
    PNGPlugin::PNGEncoderC::SourceS source;
    source.width = 320;
    source.height = 180;
    source.channels = 3;
    source.pixels = pixels;
    ASSERT_EQ(PNGPlugin::PNGEncoderC::encode_to_file(source, (dir_ / "quarters.png").string()), "");
    std::ofstream(dir_ / "demo.json") << R"({
      "scene": {"layout": [320, 180], "length": "10s", "background": [0, 0.5, 0.5, 1]},
      "files": [{"class": "PNG Image", "path": "quarters.png", "id": "quarters"}],
      "layers": [{"effects": [{"class": "Image", "Transform/Position": [160, 90], "Attributes/Image": "quarters"}]}]
    })";
    const std::string build = std::string(KELVANTO_TOOL) + " build '" + (dir_ / "demo.json").string() + "' -o '" +
                              (dir_ / "demo.kvd").string() + "'";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;

    // A mode name still held by the server from a connection closing
    // concurrently is refused; that must not end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    server_ = new XvfbServer;
    if (!server_->start()) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << "Xvfb cannot be started here";
    x_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(x_, nullptr);
    root_ = DefaultRootWindow(x_);
  }
  void TearDown() override {
    // Closing the connection makes Xvfb forget the modes this test added.
    if (x_) XCloseDisplay(x_);
  }

  // Adds a mode of that size to the screen's output, for as long as this
  // connection lasts.
  void add_mode(int width, int height) {
    XRRScreenResources* resources = XRRGetScreenResources(x_, root_);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(width);
    info.height = static_cast<unsigned>(height);
    info.hTotal = static_cast<unsigned>(width) + 160;
    info.hSyncStart = static_cast<unsigned>(width) + 48;
    info.hSyncEnd = static_cast<unsigned>(width) + 80;
    info.vTotal = static_cast<unsigned>(height) + 30;
    info.vSyncStart = static_cast<unsigned>(height) + 3;
    info.vSyncEnd = static_cast<unsigned>(height) + 8;
    info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * 60;
    info.name = const_cast<char*>(name.c_str());
    info.nameLength = static_cast<unsigned>(name.size());
    const RRMode mode = XRRCreateMode(x_, root_, &info);
    XRRAddOutputMode(x_, resources->outputs[0], mode);
    XSync(x_, False);
    XRRFreeScreenResources(resources);
  }

  // Width and height the screen's output runs at now.
  std::pair<int, int> running_mode() {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(x_, resources, resources->crtcs[0]);
    const std::pair<int, int> size{static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
    XRRFreeCrtcInfo(crtc);
    XRRFreeScreenResources(resources);
    return size;
  }

  RgbS pixel(int x, int y) {
    XImage* image = XGetImage(x_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-255, -255, -255};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
  }

  struct ExpectS {
    int x, y;
    RgbS colour;
  };

  struct PlayedS {
    bool seen = false;               // every point showed its colour in one look
    std::pair<int, int> mode{0, 0};  // what the output ran when it was seen
    std::string last_look;           // the points' colours at the last look
    int status = -1;
    std::string log;
  };

  // Plays the production full screen in mode `size` and looks at the screen
  // until every point shows its colour at once or the player ends.
  PlayedS play_and_look(const std::string& size, const std::vector<ExpectS>& points) {
    PlayedS played;
    const fs::path log = dir_ / "player.log";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      setenv("DISPLAY", server_->display().c_str(), 1);
      setenv("KELVANTO_NO_DIALOGS", "1", 1);
      setenv("KELVANTO_SILENT_AUDIO", "1", 1);
      setenv("KELVANTO_DEBUG", "1", 1);
      unsetenv("SDL_VIDEODRIVER");
      const std::string doc = (dir_ / "demo.kvd").string();
      execl(KELVANTO_TOOL, KELVANTO_TOOL, "play", doc.c_str(), "--music", KELVANTO_FIXTURE_MUSIC, "--fullscreen",
            size.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int raw = 0;
    while (true) {
      if (waitpid(pid, &raw, WNOHANG) == pid) break;
      if (!played.seen) {
        bool all = true;
        played.last_look.clear();
        for (const ExpectS& p : points) {
          const RgbS c = pixel(p.x, p.y);
          played.last_look += std::to_string(p.x) + "," + std::to_string(p.y) + "=" + text(c) + " ";
          all = all && near(c, p.colour);
        }
        if (all) {
          played.seen = true;
          played.mode = running_mode();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    played.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(log);
    played.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return played;
  }

  // The four quarters' centres of a picture shown at (x, y) with that size.
  static std::vector<ExpectS> quarters(int x, int y, int width, int height) {
    return {{x + width / 4, y + height / 4, TOP_LEFT},
            {x + width * 3 / 4, y + height / 4, TOP_RIGHT},
            {x + width / 4, y + height * 3 / 4, BOTTOM_LEFT},
            {x + width * 3 / 4, y + height * 3 / 4, BOTTOM_RIGHT}};
  }

  static inline fs::path dir_;
  static inline XvfbServer* server_ = nullptr;
  Display* x_ = nullptr;
  Window root_ = 0;
};

TEST_F(PlayerFullscreenTest, AnUnlistedSizeCoversTheWholeDesktop) {
  // The display lists 1920 x 1080 only: the smallest mode that fits.
  const PlayedS played = play_and_look("1280x720", quarters(0, 0, 1920, 1080));
  EXPECT_EQ(played.status, 0) << played.log;
  EXPECT_TRUE(played.seen) << "last look: " << played.last_look << "\n" << played.log;
  EXPECT_EQ(played.mode, (std::pair<int, int>{1920, 1080}));
}

TEST_F(PlayerFullscreenTest, AListedModeIsRunAndTheDesktopComesBack) {
  // Listed after the larger desktop mode, as displays list them.
  add_mode(1280, 720);
  const PlayedS played = play_and_look("1280x720", quarters(0, 0, 1280, 720));
  EXPECT_EQ(played.status, 0) << played.log;
  EXPECT_TRUE(played.seen) << "last look: " << played.last_look << "\n" << played.log;
  EXPECT_EQ(played.mode, (std::pair<int, int>{1280, 720})) << played.log;
  EXPECT_EQ(running_mode(), (std::pair<int, int>{1920, 1080}));
}

TEST_F(PlayerFullscreenTest, AnotherShapeIsLetterboxedNotCropped) {
  add_mode(1280, 720);
  add_mode(1024, 768);
  // 16:9 in 4:3: 1024 x 576 in the middle, bars of background above and below.
  std::vector<ExpectS> points = quarters(0, 96, 1024, 576);
  points.push_back({512, 40, BACKGROUND});
  points.push_back({512, 730, BACKGROUND});
  const PlayedS played = play_and_look("1024x768", points);
  EXPECT_EQ(played.status, 0) << played.log;
  EXPECT_TRUE(played.seen) << "last look: " << played.last_look << "\n" << played.log;
  EXPECT_EQ(played.mode, (std::pair<int, int>{1024, 768})) << played.log;
}

}  // namespace
