/*
 * Exercises the platform window layer against a live OpenGL context: surface format, drawing and
 * read-back, objects shared through a main context, quit and key events, fullscreen at desktop
 * size, and refusal of bad sizes. The video system is started once for the whole suite and shut
 * down after it, so every test runs on the same driver. Tests open windows through open(), which
 * also shows them, and a freshly created window's context is current, so GL calls act on the
 * newest window. Events come from poll_event, and tests drain the queue before checking so earlier
 * events do not leak into a case.
 */
#include "platform/video/device_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/display_mode.h"
#include "platform/video/video_system.h"
#include "platform/video/window_event.h"

namespace {

using Platform::DeviceWindowC;
using Platform::WindowStyleE;

class DeviceWindowGlTest : public ::testing::Test {
protected:
  // Runs once before any test; on failure the assertion stops here and prints the error text.
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  // The 64x48 default matches the size checks below; EXPECT is used because ASSERT cannot return a
  // value from a non-void function, so callers assert on the result.
  static std::unique_ptr<DeviceWindowC> open(int width = 64, int height = 48) {
    std::string error;
    auto window = DeviceWindowC::create("device window test", WindowStyleE::WINDOWED, width, height, &error);
    EXPECT_NE(window, nullptr) << error;
    if (window) {
      window->show();
    }
    return window;
  }

  static std::array<GLubyte, 4> pixel_at(int x, int y) {
    std::array<GLubyte, 4> rgba{};
    // Reads one pixel from the current context, with y counted from the bottom row as glReadPixels
    // does.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  // Quit events still queued, as the window ids they name.
  static std::vector<std::uint32_t> drain_quits() {
    std::vector<std::uint32_t> quits;
    Platform::WindowEventS event;
    // Drains the whole queue, so non-quit events are dropped too.
    while (Platform::poll_event(event)) {
      if (event.code == Platform::QUIT_MESSAGE) {
        quits.push_back(event.window_id);
      }
    }
    return quits;
  }
};

TEST_F(DeviceWindowGlTest, HeadlessRunsUseOffscreenDriver) {
  // The offscreen fallback is only checked with no display and no SDL_VIDEODRIVER override;
  // otherwise the driver depends on the machine.
  if (Platform::display_available() || std::getenv("SDL_VIDEODRIVER") != nullptr) {
    GTEST_SKIP() << "a display or an explicit driver is configured";
  }
  EXPECT_EQ(Platform::video_driver_name(), "offscreen");
}

TEST_F(DeviceWindowGlTest, ContextHasRequestedSurfaceAndDraws) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->id(), 0u);
  EXPECT_EQ(window->client_width(), 64);
  EXPECT_EQ(window->client_height(), 48);

  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // The drawing below uses glBegin and matrix calls, which a core profile lacks.
  EXPECT_NE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT, 0) << "fixed function is needed";
  const struct {
    GLenum query;
    GLint bits;
  } surface[] = {{GL_RED_BITS, 8},   {GL_GREEN_BITS, 8},  {GL_BLUE_BITS, 8},
                 {GL_ALPHA_BITS, 8}, {GL_DEPTH_BITS, 24}, {GL_STENCIL_BITS, 8}};
  for (const auto& s : surface) {
    GLint bits = 0;
    glGetIntegerv(s.query, &bits);
    EXPECT_EQ(bits, s.bits) << "query 0x" << std::hex << s.query;
  }
  // Headless surfaces have no screen to flip to and come single-buffered.
  GLboolean double_buffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
  // Double buffering is expected exactly when the driver is not offscreen.
  EXPECT_EQ(double_buffered == GL_TRUE, Platform::video_driver_name() != "offscreen");

  // Alphas of 255, 128 and 0 check that the 8 alpha bits keep the cleared alpha as well.
  const std::array<GLubyte, 4> colours[] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
  for (const auto& c : colours) {
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pixel_at(10, 10), c);
  }

  // Immediate mode over the left half only.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4ub(255, 255, 0, 255);
  // With identity matrices x from -1 to 0 covers pixels 0 to 31 of 64, so x=8 lands inside the
  // quad and x=56 outside, both at mid height 24.
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  EXPECT_EQ(pixel_at(8, 24), (std::array<GLubyte, 4>{255, 255, 0, 255}));
  EXPECT_EQ(pixel_at(56, 24), (std::array<GLubyte, 4>{0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  window->swap_buffers();

  // A driver may refuse an interval; only a successful set is checked.
  if (DeviceWindowC::set_swap_interval(1)) {
    EXPECT_EQ(DeviceWindowC::get_swap_interval(), 1);
  }
  if (DeviceWindowC::set_swap_interval(0)) {
    EXPECT_EQ(DeviceWindowC::get_swap_interval(), 0);
  }
}

TEST_F(DeviceWindowGlTest, WindowsShareObjectsThroughMainContext) {
  // No main context before the first window, which also shows earlier tests released theirs.
  ASSERT_EQ(DeviceWindowC::main_context(), nullptr);
  auto first = open();
  ASSERT_NE(first, nullptr);
  void* main = DeviceWindowC::main_context();
  ASSERT_NE(main, nullptr);
  // The main context is separate from each window's own context.
  EXPECT_NE(main, first->context());
  EXPECT_EQ(DeviceWindowC::main_context_users(), 1u);

  const std::array<GLubyte, 16> texels = {1, 2, 3, 4, 50, 60, 70, 80, 90, 91, 92, 93, 200, 201, 202, 203};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // glFinish completes the upload before another context reads the texture.
  glFinish();

  auto second = open();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(DeviceWindowC::main_context(), main);
  // The count follows live windows sharing the main context.
  EXPECT_EQ(DeviceWindowC::main_context_users(), 2u);

  auto read_back = [&] {
    std::array<GLubyte, 16> got{};
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return got;
  };
  // The second window's context is current after its creation.
  EXPECT_EQ(read_back(), texels);

  // Losing the first window keeps the main context and the shared texture.
  first.reset();
  EXPECT_EQ(DeviceWindowC::main_context(), main);
  EXPECT_EQ(DeviceWindowC::main_context_users(), 1u);
  ASSERT_TRUE(second->make_current());
  EXPECT_EQ(read_back(), texels);
  // Deleted while a context is still current, before the last window goes.
  glDeleteTextures(1, &texture);

  second.reset();
  // Losing the last window releases the main context.
  EXPECT_EQ(DeviceWindowC::main_context(), nullptr);
  EXPECT_EQ(DeviceWindowC::main_context_users(), 0u);
}

TEST_F(DeviceWindowGlTest, EscapeAndCloseRequestPostQuit) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  const std::uint32_t id = window->id();
  // Clears quits left over from opening, so each case sees only its own.
  drain_quits();

  const struct {
    const char* what;
    Platform::SimulatedInputE input;
    std::vector<std::uint32_t> quits;
  } cases[] = {
      {"escape", Platform::SimulatedInputE::ESCAPE_KEY, {id}},
      {"close button", Platform::SimulatedInputE::CLOSE_BUTTON, {id}},
      {"other key", Platform::SimulatedInputE::OTHER_KEY, {}},
  };
  for (const auto& c : cases) {
    Platform::simulate_input(id, c.input);
    // Escape and close each queue one quit naming the window; the other key queues none.
    EXPECT_EQ(drain_quits(), c.quits) << c.what;
  }
  // A quit posted by hand arrives with the id it was given.
  Platform::post_quit_event(0);
  EXPECT_EQ(drain_quits(), std::vector<std::uint32_t>{0});
  // The quit leaves the window usable: closing is the owner's decision.
  EXPECT_TRUE(window->make_current());
}

TEST_F(DeviceWindowGlTest, PlayerKeysArriveAsKeyEventsOfTheirWindow) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  const std::uint32_t id = window->id();
  drain_quits();
  using Platform::KeyE;
  // Each key is simulated and the queue drained before the next, so exactly one key event per key
  // is expected.
  for (const KeyE key : {KeyE::SPACE, KeyE::LEFT, KeyE::RIGHT, KeyE::UP, KeyE::DOWN, KeyE::PAGE_UP, KeyE::PAGE_DOWN,
                         KeyE::L, KeyE::O, KeyE::PERIOD}) {
    Platform::simulate_key(id, key);
    std::vector<Platform::WindowEventS> keys;
    Platform::WindowEventS event;
    while (Platform::poll_event(event))
      if (event.code == Platform::KEY_PRESSED) keys.push_back(event);
    // ASSERT stops before keys[0] could be read from an empty vector.
    ASSERT_EQ(keys.size(), 1u) << static_cast<int>(key);
    EXPECT_EQ(keys[0].key, key);
    EXPECT_EQ(keys[0].window_id, id);
    EXPECT_FALSE(keys[0].repeat);
  }
  // Keys without a meaning here stay other events, and never quit.
  Platform::simulate_input(id, Platform::SimulatedInputE::OTHER_KEY);
  int taken = 0;
  Platform::WindowEventS event;
  // Every queued event, whatever produced it, must be OTHER_EVENT.
  while (Platform::poll_event(event)) {
    ++taken;
    EXPECT_EQ(event.code, Platform::OTHER_EVENT);
  }
  EXPECT_GE(taken, 1);
}

TEST_F(DeviceWindowGlTest, FullscreenAtDesktopSizeKeepsDisplayMode) {
  const auto desktop = Platform::desktop_display_mode();
  ASSERT_TRUE(desktop.has_value());
  ASSERT_FALSE(Platform::enumerate_display_modes().empty());
  const auto mode = Platform::choose_fullscreen_mode(desktop->width, desktop->height, 0);
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->width, desktop->width);
  EXPECT_EQ(mode->height, desktop->height);
  // One pixel wider than the desktop matches no mode.
  EXPECT_FALSE(Platform::choose_fullscreen_mode(desktop->width + 1, desktop->height, 0));

  std::string error;
  auto window = DeviceWindowC::create("full screen test", WindowStyleE::FULLSCREEN, 320, 240, &error);
  ASSERT_NE(window, nullptr) << error;
  // Entering the desktop-size mode reports DESKTOP_RESOLUTION, and display_changed stays false
  // both in fullscreen and after leaving.
  EXPECT_EQ(window->enter_fullscreen(*mode, &error), Platform::FullscreenResultE::DESKTOP_RESOLUTION) << error;
  EXPECT_FALSE(window->display_changed());
  window->show();
  window->bring_to_front();
  EXPECT_TRUE(window->leave_fullscreen());
  EXPECT_FALSE(window->display_changed());
}

TEST_F(DeviceWindowGlTest, BadSizeIsRefusedWithReason) {
  // Zero width and negative height are each refused with an error that mentions size.
  for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}}) {
    std::string error;
    EXPECT_EQ(DeviceWindowC::create("bad", WindowStyleE::WINDOWED, w, h, &error), nullptr);
    EXPECT_NE(error.find("size"), std::string::npos) << error;
  }
  // A refused create leaves no main context behind.
  EXPECT_EQ(DeviceWindowC::main_context(), nullptr);
}

}  // namespace
