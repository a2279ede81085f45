// The driver's error reports: an error raised inside a scope is reported
// at once, naming the scope and the call; the census of GL objects sees the
// device's own objects come and go.
#include <GL/gl.h>

#include <string>

#include "foundation/gl_object_count.h"
#include "opengl/gl_debug.h"
#include "support/offscreen_gl_fixture.h"

class GLDebugGlTest : public OffscreenGlTest {};

TEST_F(GLDebugGlTest, ErrorsNameTheScopeAndTheCall) {
  if (!TivaSystem::GLDebugC::install()) GTEST_SKIP() << "the driver has no KHR_debug";
  const std::uint64_t before = TivaSystem::GLDebugC::get_error_count();
  const std::string name = "logo";
  {
    const TivaSystem::GLDebugC::ScopeC scope("Image", &name);
    glEnable(0x7FFF);  // no such capability
  }
  glGetError();
  EXPECT_EQ(TivaSystem::GLDebugC::get_error_count(), before + 1);
  const std::string& report = TivaSystem::GLDebugC::get_last_error();
  EXPECT_EQ(report.rfind("GL error in Image \"logo\": ", 0), 0u) << report;
  EXPECT_NE(report.find("glEnable"), std::string::npos) << report;

  // Outside any scope the report says only what the driver says.
  glEnable(0x7FFF);
  glGetError();
  EXPECT_EQ(TivaSystem::GLDebugC::get_last_error().rfind("GL error: ", 0), 0u);
}

TEST_F(GLDebugGlTest, TheCensusCountsTheDevicesObjects) {
  if (!Foundation::GLObjectCountC::is_counting()) GTEST_SKIP() << "GL objects are counted in debug builds";
  // The fixture's device draws into an off-screen surface: one framebuffer
  // and two renderbuffers, gone when the device closes.
  EXPECT_EQ(Foundation::GLObjectCountC::live(Foundation::GLObjectKindE::FRAMEBUFFER), 1);
  EXPECT_EQ(Foundation::GLObjectCountC::live(Foundation::GLObjectKindE::RENDERBUFFER), 2);
  device_->close();
  EXPECT_EQ(Foundation::GLObjectCountC::live(Foundation::GLObjectKindE::FRAMEBUFFER), 0);
  EXPECT_EQ(Foundation::GLObjectCountC::live(Foundation::GLObjectKindE::RENDERBUFFER), 0);
}
