/*
 * Checks the GL extension loader against a real context. Each test opens a small window, lets the
 * loader fetch entry points from its context, and then drives one group of fetched functions. It
 * reads back pixels or GL state to show that the pointers reach working driver code. The video
 * system starts once for the suite. The loader is reset before and after each test, so groups
 * loaded in one test never carry into the next. Drawing uses identity fixed-function matrices, so
 * vertex coordinates of -1 and 1 land on the edges of the 32 by 32 surface.
 */
#include "opengl/gl_ext/gl_extensions.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "platform/video/device_window.h"
#include "platform/video/video_system.h"

namespace {

using Pixel = std::array<GLubyte, 4>;

class GlExtensionsGlTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(Platform::init_video(&error)) << error;
  }
  static void TearDownTestSuite() { Platform::shutdown_video(); }

  // The reset comes before the window is created, so load_gl_extensions starts from a clean state
  // and fetches under this test's context. Both matrices are reset to identity so that clip-space
  // coordinates map straight onto the surface.
  void SetUp() override {
    GLExt::reset_gl_extensions();
    std::string error;
    window_ = Platform::DeviceWindowC::create("extension test", Platform::WindowStyleE::WINDOWED, 32, 32, &error);
    ASSERT_NE(window_, nullptr) << error;
    GLExt::load_gl_extensions();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    // The window is dropped first and then the loader is reset, which leaves the next SetUp to
    // fetch every group again from scratch.
    window_.reset();
    GLExt::reset_gl_extensions();
  }

  // Reads one pixel of the current read buffer, with y counted from the bottom row as GL does.
  // rgba starts zeroed, so a read that writes nothing gives all zeros.
  static Pixel pixel_at(int x, int y) {
    Pixel rgba{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  // With identity matrices, the four corners at -1 and 1 fill the whole viewport, so any pixel
  // sampled afterwards shows the colour of this draw.
  static void full_screen_quad() {
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
  }

  std::unique_ptr<Platform::DeviceWindowC> window_;
};

// With no current context, the groups gated on the extension string stay off, but the buffer and
// framebuffer groups load anyway. The second load after make_current shows that the skipped groups
// are retried rather than given up.
TEST_F(GlExtensionsGlTest, WithoutContextOnlyUnconditionalGroupsLoad) {
  GLExt::reset_gl_extensions();
  Platform::DeviceWindowC::make_no_context_current();
  GLExt::load_gl_extensions();
  EXPECT_FALSE(GLExt::multitexture_available);
  EXPECT_FALSE(GLExt::shader_objects_available);
  EXPECT_FALSE(GLExt::blend_equation_available);
  EXPECT_TRUE(GLExt::buffer_objects_loaded);
  EXPECT_TRUE(GLExt::framebuffer_objects_loaded);

  // With a context the skipped groups come in on the next call.
  ASSERT_TRUE(window_->make_current());
  GLExt::load_gl_extensions();
  EXPECT_TRUE(GLExt::multitexture_available);
  EXPECT_TRUE(GLExt::shader_objects_available);
  EXPECT_TRUE(GLExt::blend_equation_available);
}

TEST_F(GlExtensionsGlTest, SoftwareRendererOffersEveryGroup) {
  EXPECT_TRUE(GLExt::multitexture_available);
  EXPECT_TRUE(GLExt::shader_objects_available);
  EXPECT_TRUE(GLExt::blend_equation_available);
  EXPECT_TRUE(GLExt::buffer_objects_loaded);
  EXPECT_TRUE(GLExt::framebuffer_objects_loaded);
// Expands each group's list of (type, name) entries into one check per entry point. A name added
// to any list is therefore covered here without changing the test.
#define EXPECT_FETCHED(type, name) EXPECT_NE(GLExt::name, nullptr) << #name;
  KELVANTO_GL_MULTITEXTURE(EXPECT_FETCHED)
  KELVANTO_GL_SHADER_OBJECTS(EXPECT_FETCHED)
  KELVANTO_GL_BLEND_EQUATION(EXPECT_FETCHED)
  KELVANTO_GL_BUFFER_OBJECTS(EXPECT_FETCHED)
  KELVANTO_GL_FRAMEBUFFER_OBJECTS(EXPECT_FETCHED)
#undef EXPECT_FETCHED
}

// Switches both the server-side and the client-side active unit to unit 1 and reads them back. A
// coordinate set through the ARB call then appears as the current coordinates of that unit. Both
// units go back to 0 afterwards, so later GL state is as before.
TEST_F(GlExtensionsGlTest, MultitextureSelectsUnits) {
  ASSERT_TRUE(GLExt::multitexture_available);
  GLExt::glActiveTextureARB(GL_TEXTURE1_ARB);
  GLExt::glClientActiveTextureARB(GL_TEXTURE1_ARB);
  GLint active = 0;
  GLint client_active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &client_active);
  EXPECT_EQ(active, GL_TEXTURE1_ARB);
  EXPECT_EQ(client_active, GL_TEXTURE1_ARB);
  GLExt::glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.25f, 0.75f);
  std::array<GLfloat, 4> coords{};
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords.data());
  EXPECT_FLOAT_EQ(coords[0], 0.25f);
  EXPECT_FLOAT_EQ(coords[1], 0.75f);
  GLExt::glActiveTextureARB(GL_TEXTURE0_ARB);
  GLExt::glClientActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Builds a minimal program through the ARB object functions: the vertex stage passes positions
// through and the fragment stage paints the tint uniform. The link log is attached to the failure
// message. Pure green at the centre pixel shows that the uniform upload reached the driver. An
// active-uniform count of 1 shows that glGetProgramiv works on an ARB handle.
TEST_F(GlExtensionsGlTest, ShaderObjectsCompileLinkAndDraw) {
  ASSERT_TRUE(GLExt::shader_objects_available);
  const char* vertex = "void main() { gl_Position = gl_Vertex; }";
  const char* fragment = "uniform vec4 tint; void main() { gl_FragColor = tint; }";
  const GLhandleARB vs = GLExt::glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  const GLhandleARB fs = GLExt::glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  GLExt::glShaderSourceARB(vs, 1, &vertex, nullptr);
  GLExt::glShaderSourceARB(fs, 1, &fragment, nullptr);
  GLExt::glCompileShaderARB(vs);
  GLExt::glCompileShaderARB(fs);
  const GLhandleARB program = GLExt::glCreateProgramObjectARB();
  GLExt::glAttachObjectARB(program, vs);
  GLExt::glAttachObjectARB(program, fs);
  GLExt::glLinkProgramARB(program);
  GLint linked = 0;
  GLExt::glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
  std::array<char, 512> log{};
  GLExt::glGetInfoLogARB(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  ASSERT_EQ(linked, 1) << log.data();

  GLExt::glUseProgramObjectARB(program);
  const GLint tint = GLExt::glGetUniformLocationARB(program, "tint");
  ASSERT_GE(tint, 0);
  GLExt::glUniform4fARB(tint, 0.0f, 1.0f, 0.0f, 1.0f);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  full_screen_quad();
  GLExt::glUseProgramObjectARB(0);
  EXPECT_EQ(pixel_at(16, 16), (Pixel{0, 255, 0, 255}));

  GLint uniforms = 0;
  GLExt::glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  EXPECT_EQ(uniforms, 1);
  GLExt::glDetachObjectARB(program, vs);
  GLExt::glDetachObjectARB(program, fs);
  GLExt::glDeleteObjectARB(vs);
  GLExt::glDeleteObjectARB(fs);
  GLExt::glDeleteObjectARB(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Reverse subtract computes destination times ONE minus source times the constant factor. With a
// source of 1 and a constant of 50/255, that is 200 - 50 = 150 per channel, and one step of
// rounding is allowed.
TEST_F(GlExtensionsGlTest, BlendEquationSubtracts) {
  ASSERT_TRUE(GLExt::blend_equation_available);
  glClearColor(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  // Destination minus the constant colour: 200 - 50.
  GLExt::glBlendColorEXT(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 0);
  glBlendFunc(GL_CONSTANT_COLOR_EXT, GL_ONE);
  GLExt::glBlendEquationEXT(GL_FUNC_REVERSE_SUBTRACT_EXT);
  glColor4f(1, 1, 1, 1);
  full_screen_quad();
  GLExt::glBlendEquationEXT(GL_FUNC_ADD_EXT);
  glDisable(GL_BLEND);
  const Pixel got = pixel_at(16, 16);
  EXPECT_NEAR(got[0], 150, 1);
  EXPECT_NEAR(got[1], 150, 1);
  EXPECT_NEAR(got[2], 150, 1);
}

TEST_F(GlExtensionsGlTest, VertexBufferFeedsDrawing) {
  ASSERT_TRUE(GLExt::buffer_objects_loaded);
  // Left half covered by two triangles; the right half keeps the clear colour.
  const std::array<GLfloat, 12> left_half = {-1, -1, 0, -1, 0, 1, -1, -1, 0, 1, -1, 1};
  // The buffer is first filled with zeros and then overwritten whole by glBufferSubData. The left
  // half is covered only if the sub-upload took effect.
  const std::array<GLfloat, 12> wrong = {};
  GLuint buffer = 0;
  GLExt::glGenBuffers(1, &buffer);
  ASSERT_NE(buffer, 0u);
  GLExt::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  GLExt::glBufferData(GL_ARRAY_BUFFER, sizeof(wrong), wrong.data(), GL_STATIC_DRAW);
  GLExt::glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(left_half), left_half.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  // While a buffer is bound, the null pointer means offset zero into that buffer, read as two
  // floats per vertex.
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(0, 0, 255, 255);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisableClientState(GL_VERTEX_ARRAY);
  GLExt::glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLExt::glDeleteBuffers(1, &buffer);
  // On the 32-pixel-wide surface, x = 4 lies left of centre (covered, blue) and x = 28 lies right
  // of it (still the black clear colour).
  EXPECT_EQ(pixel_at(4, 16), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel_at(28, 16), (Pixel{0, 0, 0, 255}));
}

// An 8 by 8 colour texture and a depth-stencil renderbuffer make a complete framebuffer. Clearing
// it to magenta and reading the texture back shows that the clear went into the texture and not
// the window.
TEST_F(GlExtensionsGlTest, FramebufferRendersIntoTexture) {
  ASSERT_TRUE(GLExt::framebuffer_objects_loaded);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLuint depth = 0;
  GLExt::glGenRenderbuffers(1, &depth);
  GLExt::glBindRenderbuffer(GL_RENDERBUFFER, depth);
  GLExt::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 8, 8);
  GLuint framebuffer = 0;
  GLExt::glGenFramebuffers(1, &framebuffer);
  GLExt::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLExt::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  GLExt::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  ASSERT_EQ(GLExt::glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  EXPECT_EQ(GLExt::glIsFramebuffer(framebuffer), GL_TRUE);
  // The viewport matches the 8 by 8 texture while the framebuffer is bound and is put back to the
  // window's 32 by 32 once it is unbound.
  glViewport(0, 0, 8, 8);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GLExt::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 32, 32);

  std::array<GLubyte, 8 * 8 * 4> texels{};
  glBindTexture(GL_TEXTURE_2D, texture);
  // Calls the fetched glGenerateMipmap; the readback that follows reads level 0 only.
  GLExt::glGenerateMipmap(GL_TEXTURE_2D);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ((Pixel{texels[0], texels[1], texels[2], texels[3]}), (Pixel{255, 0, 255, 255}));
  // Bytes 252 to 255 are the last texel of the 8*8*4 = 256 bytes, so the first and the last texel
  // both show the full clear.
  EXPECT_EQ((Pixel{texels[252], texels[253], texels[254], texels[255]}), (Pixel{255, 0, 255, 255}));

  GLExt::glDeleteFramebuffers(1, &framebuffer);
  GLExt::glDeleteRenderbuffers(1, &depth);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
