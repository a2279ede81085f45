// The sample production from start-up to shutdown as the player runs it:
// every importable and effect initialised, frames drawn across the whole
// timeline, then the document released. Every OpenGL object our code made
// must be gone by then (counted per kind in debug builds), and no GL error
// may have been raised on the way (the driver's reports, KHR_debug).
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "composition/scene.h"
#include "document/document.h"
#include "foundation/gl_object_count.h"
#include "opengl/gl_debug.h"
#include "opengl/opengl_device.h"
#include "plugins/builtin_classes.h"
#include "runtime/device_start.h"
#include "runtime/scene_renderer.h"
#include "runtime/video_session.h"

TEST(ShutdownCensusGlTest, TheSampleLeavesNoGlObjectsAndRaisesNoGlError) {
  using Foundation::GLObjectCountC;
  using Foundation::GLObjectKindE;
  Runtime::VideoSessionC session;
  std::string error;
  ASSERT_TRUE(session.start(&error)) << error;
  const std::uint64_t errors_before = TivaSystem::GLDebugC::get_error_count();
  bool reporting = false;
  {
    PluginClass::FactoryC factory;
    Plugins::register_builtin_classes(factory);
    Document::DocumentC document(&factory);
    ASSERT_EQ(document.load_from_file(KELVANTO_SAMPLE_DOCUMENT), 0);
    Composition::SceneC* scene = document.get_scene();
    TivaSystem::OpenGLDeviceC* device = Runtime::find_opengl_device(*document.get_device_context());
    ASSERT_NE(device, nullptr);
    Runtime::DeviceStartS start;
    start.mode = TivaSystem::DEVICE_MODE_OFFSCREEN;
    start.width = 320;
    start.height = 180;
    ASSERT_TRUE(Runtime::start_device(*device, scene->get_layout_width(), scene->get_layout_height(), start,
                                      document.get_device_feedback()));
    // Release builds do not install the reports on their own.
    reporting = TivaSystem::GLDebugC::install();
    Runtime::initialise_all(document);
    TivaSystem::TimeContextC* time = document.get_time_context();
    time->set_tempo(scene->get_beats_per_minute(), scene->get_beat_divisions(), scene->get_edit_accuracy());
    Runtime::SceneRendererC renderer;
    // Every effect of the sample is on for more than a second.
    const std::int32_t step = static_cast<std::int32_t>(time->get_ticks_per_second() / 2);
    for (std::int32_t t = 0; t < scene->get_length(); t += step) renderer.render_frame(*scene, *device, t, time);
    device->activate();
  }
  if (reporting) {
    EXPECT_EQ(TivaSystem::GLDebugC::get_error_count(), errors_before) << TivaSystem::GLDebugC::get_last_error();
  }
  if (!GLObjectCountC::is_counting()) GTEST_SKIP() << "GL objects are counted in debug builds";
  for (int k = 0; k < static_cast<int>(GLObjectKindE::COUNT); ++k) {
    const auto kind = static_cast<GLObjectKindE>(k);
    EXPECT_EQ(GLObjectCountC::live(kind), 0) << GLObjectCountC::kind_name(kind) << " objects left at shutdown";
  }
}
