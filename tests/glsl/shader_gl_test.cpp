// The GLSL program wrapper against a real driver: building (and failing to),
// uniforms, sampler units, parameters made from uniforms.
//
// Flat colours from uniforms and nearest-filtered 1 x 1 textures come back
// exactly from the software rasteriser; a 0.5 channel may round either way.
// The uniform read-back queries are called directly from the GL library.
#define GL_GLEXT_PROTOTYPES 1
#include "glsl/shader.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "plugins/png/png_import.h"
#include "support/offscreen_gl_fixture.h"

namespace {

using DemoEngine::CShader;

// In a compatibility context generic attribute 0 ("Vertex") is what
// glVertex feeds, so immediate-mode quads drive these programs.
constexpr const char* VERTEX =
    "#version 130\n"
    "in vec4 Vertex;\n"
    "out vec2 uv;\n"
    "void main() { uv = gl_MultiTexCoord0.xy; gl_Position = gl_ModelViewProjectionMatrix * Vertex; }\n";

// The colour is tint × level. With tint (1, 1, 0, 2) and level 0.5, that gives (0.5, 0.5, 0, 1).
constexpr const char* FLAT_FRAGMENT =
    "#version 130\n"
    "uniform float level;\n"
    "uniform vec4 tint;\n"
    "out vec4 MyFragColor;\n"
    "void main() { MyFragColor = tint * level; }\n";

// Runs the shader programs on the offscreen context of OffscreenGlTest and owns the objects each
// test makes, so release_objects can free them.
class ShaderGlTest : public OffscreenGlTest {
protected:
  // The buffer is set to nullptr after release, so a later call does not release it again.
  void release_objects() override {
    shader_.reset();
    images_.clear();
    Edit::release(buffer_);
    buffer_ = nullptr;
  }

  // A shader from an earlier call is destroyed here, and any reference to it must not be used
  // afterwards.
  CShader& make(const char* vertex, const char* fragment) {
    shader_ = std::make_unique<CShader>(device_);
    EXPECT_TRUE(shader_->build(vertex, fragment));
    return *shader_;
  }

  // A 1 × 1 image with 24 bits per pixel. images_ keeps it alive through the draw until
  // release_objects.
  PNGPlugin::PNGImportC* solid_image(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto image = std::make_unique<PNGPlugin::PNGImportC>();
    const std::vector<std::uint8_t> pixel = {r, g, b};
    EXPECT_TRUE(image->add_raw_frame(1, 1, 24, pixel));
    image->initialise(1, demo());
    images_.push_back(std::move(image));
    return images_.back().get();
  }

  // Clears to transparent black, fills the whole surface with one white quad through the bound
  // program, then unbinds the program so later GL calls run without it.
  void draw_with(CShader& shader) {
    clear(0, 0, 0, 0);
    glColor4f(1, 1, 1, 1);
    quad(0, 0, SURFACE_W, SURFACE_H);
    shader.unbind();
  }

  std::unique_ptr<CShader> shader_;
  std::vector<std::unique_ptr<PNGPlugin::PNGImportC>> images_;
  TivaSystem::GraphicsBufferI* buffer_ = nullptr;
};

TEST_F(ShaderGlTest, BuildsAProgramThatDrawsWithItsUniforms) {
  CShader& shader = make(VERTEX, FLAT_FRAGMENT);
  ASSERT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  EXPECT_EQ(shader.attribute_location("Vertex"), 0);
  shader.bind();
  EXPECT_TRUE(shader.set_float("level", 0.5f));
  EXPECT_TRUE(shader.set_vec4("tint", 1.0f, 1.0f, 0.0f, 2.0f));
  draw_with(shader);
  // Expected (0.5, 0.5, 0, 1). The two 0.5 channels may round to 127 or 128, so they are compared
  // with a tolerance of 1.
  const Pixel p = pixel(8, 8);
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_NEAR(p[1], 128, 1);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 255);
}

TEST_F(ShaderGlTest, LeadingByteOrderMarksAreSkipped) {
  // A UTF-8 byte order mark is put in front of both sources.
  const std::string bom = "\xEF\xBB\xBF";
  CShader& shader = make((bom + VERTEX).c_str(), (bom + FLAT_FRAGMENT).c_str());
  EXPECT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  // A location of 0 or more means the program linked with tint active.
  EXPECT_GE(shader.uniform_location("tint"), 0);
}

TEST_F(ShaderGlTest, AVertexShaderAloneStillBuildsAProgram) {
  // The fragment source is empty, yet a program object must still be built from the vertex stage
  // alone.
  CShader& shader = make(VERTEX, "");
  EXPECT_NE(shader.get_program(), 0u);
  EXPECT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  EXPECT_EQ(shader.attribute_location("Vertex"), 0);
}

TEST_F(ShaderGlTest, CompileFailuresAreLoggedAndLeaveNoUniforms) {
  ::setenv("KELVANTO_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  CShader& shader = make(VERTEX, "#version 130\nout vec4 MyFragColor;\nvoid main() { MyFragColor = oops; }\n");
  const std::string diagnostics = testing::internal::GetCapturedStderr();
  ::unsetenv("KELVANTO_DEBUG");

  EXPECT_FALSE(shader.get_build_succeeded());
  // The log names the failing stage and includes the driver's message, which mentions the
  // undeclared identifier.
  EXPECT_NE(shader.get_build_log().find("fragment shader (failed)"), std::string::npos) << shader.get_build_log();
  EXPECT_NE(shader.get_build_log().find("oops"), std::string::npos) << "the driver names the culprit";
  EXPECT_NE(diagnostics.find(shader.get_build_log()), std::string::npos) << diagnostics;
  shader.bind();
  // After a failed build, setters report that the uniform is missing, no uniforms are counted, and
  // no parameter can be made.
  EXPECT_FALSE(shader.set_float("level", 1.0f));
  EXPECT_EQ(shader.active_uniform_count(), 0);
  EXPECT_EQ(shader.create_uniform_parameter(0), nullptr);
  shader.unbind();

  // Without the variable the same build is silent.
  testing::internal::CaptureStderr();
  // This replaces the shader, so the earlier reference must not be used from here on.
  make(VERTEX, "#version 130\nout vec4 MyFragColor;\nvoid main() { MyFragColor = oops; }\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ShaderGlTest, SettersAnswerWhetherTheUniformExists) {
  CShader& shader = make(VERTEX,
                         "#version 130\n"
                         "uniform float f; uniform vec2 v2; uniform vec3 v3; uniform vec4 v4;\n"
                         "uniform vec2 pair[2]; uniform mat2 m2; uniform mat3 m3; uniform int i;\n"
                         "out vec4 MyFragColor;\n"
                         "void main() { MyFragColor = vec4(f + v2.x + v3.x + v4.x + pair[1].y + m2[1][1] + m3[2][2]"
                         " + float(i)); }\n");
  ASSERT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  shader.bind();
  const float four[4] = {0.25f, 0, 0, 0};
  const struct {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to.
    bool (*set)(CShader&, const char*);
  } setters[] = {
      {"f", [](CShader& s, const char* n) { return s.set_float(n, 0.25f); }},
      {"v2",
       [](CShader& s, const char* n) {
         return s.set_vec2(n, {1, 2});
       }},
      {"v3",
       [](CShader& s, const char* n) {
         return s.set_vec3(n, {1, 2, 3});
       }},
      {"v4", [](CShader& s, const char* n) { return s.set_vec4(n, 1, 2, 3, 4); }},
      {"pair", [](CShader& s, const char* n) { return s.set_vec2_pair(n, TivaTypes::Matrix2C()); }},
      {"m2", [](CShader& s, const char* n) { return s.set_matrix2(n, TivaTypes::Matrix2C(), false); }},
      {"m3", [](CShader& s, const char* n) { return s.set_matrix3(n, TivaTypes::Matrix3C(), true); }},
      {"i", [](CShader& s, const char* n) { return s.set_int(n, 3); }},
  };
  for (const auto& s : setters) {
    // Each setter must return true for its own uniform and false for a name the program lacks.
    EXPECT_TRUE(s.set(shader, s.name)) << s.name;
    EXPECT_FALSE(s.set(shader, "missing")) << s.name;
  }
  // A component count outside 1..4 sets nothing but still finds the uniform.
  EXPECT_TRUE(shader.set_floats("v4", four, 5));
  EXPECT_FALSE(shader.set_floats("missing", four, 5));
  // With a count of 1, set_floats writes only four[0], so f reads back as 0.25.
  EXPECT_TRUE(shader.set_floats("f", four, 1));
  GLfloat f = 0;
  glGetUniformfv(shader.get_program(), shader.uniform_location("f"), &f);
  EXPECT_EQ(f, 0.25f);
  shader.unbind();
  // None of the setters, including the one with a count of 5, may leave a GL error behind.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The driver drops "unused" because main never reads it, so binding it must not take up a texture
// unit.
TEST_F(ShaderGlTest, InactiveSamplersCostNoTextureUnit) {
  CShader& shader = make(VERTEX,
                         "#version 130\n"
                         "uniform sampler2D first; uniform sampler2D unused; uniform sampler2D third;\n"
                         "in vec2 uv;\n"
                         "out vec4 MyFragColor;\n"
                         "void main() { MyFragColor = texture(first, uv) + texture(third, uv); }\n");
  ASSERT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  PNGPlugin::PNGImportC* red = solid_image(255, 0, 0);
  PNGPlugin::PNGImportC* blue = solid_image(0, 0, 255);
  PNGPlugin::PNGImportC* green = solid_image(0, 255, 0);
  shader.bind();
  int unit = 0;
  shader.bind_image_texture("first", unit, red, false);
  shader.bind_image_texture("unused", unit, blue, false);
  shader.bind_image_texture("third", unit, green, false);
  // first took unit 0 and third unit 1, so the counter stops at 2.
  EXPECT_EQ(unit, 2);
  GLint third = -1;
  glGetUniformiv(shader.get_program(), shader.uniform_location("third"), &third);
  EXPECT_EQ(third, 1) << "the third sampler took the unit the unused one did not";
  draw_with(shader);
  // Texturing is switched off and unbound on each unit used, so that state does not carry over
  // into other tests.
  for (int i = 0; i < unit; ++i) {
    GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(i));
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  GLExt::glActiveTextureARB(GL_TEXTURE0_ARB);
  // Red from first plus green from third gives yellow. The blue image bound to the unused sampler
  // adds nothing.
  EXPECT_EQ(pixel(3, 3), (Pixel{255, 255, 0, 255}));
}

TEST_F(ShaderGlTest, RenderBuffersBindAsSamplersThroughTheDevice) {
  buffer_ = device_->create_graphics_buffer();
  ASSERT_NE(buffer_, nullptr);
  ASSERT_TRUE(buffer_->init(2, 4, 4));
  // The buffer is cleared as a render target and the default target restored, then the device is
  // activated and the pixel projection reset before the test draws.
  device_->set_render_target(buffer_);
  device_->clear_device(TivaSystem::CLEAR_COLOR, 0, 0, 1, 1, 1, 0);
  device_->set_render_target(nullptr);
  device_->activate();
  pixel_projection();

  CShader& shader = make(VERTEX,
                         "#version 130\nuniform sampler2D tex0; in vec2 uv; out vec4 MyFragColor;\n"
                         "void main() { MyFragColor = texture(tex0, uv); }\n");
  ASSERT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  shader.bind();
  int unit = 0;
  shader.bind_buffer_texture("tex0", unit, buffer_, false);
  // One sampler bound, so one unit is taken.
  EXPECT_EQ(unit, 1);
  draw_with(shader);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(pixel(8, 8), (Pixel{0, 0, 255, 255}));

  // A missing picture still takes its unit, with texturing off there.
  shader.bind();
  unit = 0;
  // A null buffer still takes a unit, and GL_TEXTURE_2D is left disabled there.
  shader.bind_buffer_texture("tex0", unit, nullptr, false);
  EXPECT_EQ(unit, 1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  shader.unbind();
}

TEST_F(ShaderGlTest, UniformsBecomeParametersOfTheMatchingType) {
  CShader& shader = make(VERTEX,
                         "#version 130\n"
                         "uniform float angle; uniform vec2 offset; uniform vec3 axis; uniform vec4 SpecularColor;\n"
                         "uniform sampler2D image; uniform int count;\n"
                         "in vec2 uv; out vec4 MyFragColor;\n"
                         "void main() { MyFragColor = SpecularColor * angle + vec4(offset, axis.x, float(count))"
                         " + texture(image, uv); }\n");
  ASSERT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  // The driver also lists the built-in matrix the vertex shader reads.
  const std::int32_t count = shader.active_uniform_count();
  // Six declared uniforms plus the built-in matrix make 7.
  ASSERT_EQ(count, 7);
  int made = 0;
  for (std::int32_t index = 0; index < count; ++index) {
    const char* name = nullptr;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    // Fills in name, size and type for the uniform at index.
    shader.active_uniform(index, name, size, type);
    const std::string uniform = name;
    std::unique_ptr<Composition::ParamI> param(shader.create_uniform_parameter(index));
    // The int uniform and the gl_ built-ins get no parameter.
    if (uniform == "count" || uniform.starts_with("gl_")) {
      EXPECT_EQ(param, nullptr) << uniform << ": integers and matrices get no parameter";
      continue;
    }
    ASSERT_NE(param, nullptr) << uniform;
    ++made;
    EXPECT_EQ(param->get_name(), uniform);
    // The parameter's id is the uniform's index in the program.
    EXPECT_EQ(param->get_id(), index);
    const struct {
      const char* name;
      std::uint32_t type;
    } expected[] = {{"angle", Composition::PARAM_TYPE_FLOAT},
                    {"offset", Composition::PARAM_TYPE_VECTOR2},
                    {"axis", Composition::PARAM_TYPE_VECTOR3},
                    {"SpecularColor", Composition::PARAM_TYPE_COLOR},
                    {"image", Composition::PARAM_TYPE_FILE}};
    for (const auto& e : expected) {
      if (uniform == e.name) {
        EXPECT_EQ(param->get_type(), e.type) << uniform;
      }
    }
    if (uniform == "angle") {
      // The float parameter for angle is expected to step by 0.001.
      EXPECT_FLOAT_EQ(param->get_increment(), 0.001f);
    }
    if (uniform == "image") {
      auto* file = static_cast<Composition::ParamFileC*>(param.get());
      // The sampler becomes a file parameter limited to the image superclass, with the null class
      // id as its class filter.
      EXPECT_EQ(file->get_super_class_filter(), PluginClass::SUPERCLASS_IMAGE);
      EXPECT_EQ(file->get_class_filter(), PluginClass::ClassIdC());
    }
  }
  EXPECT_EQ(made, 5);
  // count itself and -1 are both out of range and give no parameter.
  EXPECT_EQ(shader.create_uniform_parameter(count), nullptr);
  EXPECT_EQ(shader.create_uniform_parameter(-1), nullptr);

  // A rebuild forgets the cached counts (level, tint and the matrix).
  shader.build(VERTEX, FLAT_FRAGMENT);
  // The second build counts level, tint and the built-in matrix, not the seven uniforms of the
  // first.
  EXPECT_EQ(shader.active_uniform_count(), 3);
}

TEST_F(ShaderGlTest, LoadsSourceFiles) {
  char pattern[] = "/tmp/kelvanto_shader_XXXXXX";
  // mkdtemp replaces the X's in pattern and creates the directory.
  const std::string dir = mkdtemp(pattern);
  const auto write = [&](const char* name, const char* text) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text, f);
    std::fclose(f);
    return path;
  };
  const std::string vertex = write("v.glsl", VERTEX);
  const std::string fragment = write("f.glsl", FLAT_FRAGMENT);
  CShader shader(device_);
  // Loading fails when the fragment file is missing, and no program is created.
  EXPECT_FALSE(shader.load_files(vertex.c_str(), (dir + "/missing.glsl").c_str()));
  EXPECT_EQ(shader.get_program(), 0u) << "nothing is built when a file is missing";
  EXPECT_TRUE(shader.load_files(vertex.c_str(), fragment.c_str()));
  EXPECT_TRUE(shader.get_build_succeeded()) << shader.get_build_log();
  // The files hold VERTEX and FLAT_FRAGMENT, so the program has the same three uniforms as the
  // rebuild above.
  EXPECT_EQ(shader.active_uniform_count(), 3);
  // Removes the temporary directory and both files in it.
  std::filesystem::remove_all(dir);
}

}  // namespace
