// Texture upload and binding of the image importer against a real driver.
//
// Pictures are drawn 1:1 with nearest filtering and GL_MODULATE under a
// white colour, so the software rasteriser returns the texels exactly.
#include "plugins/png/png_import.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/png/png_encoder.h"
#include "support/offscreen_gl_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using PNGPlugin::PNGImportC;

// 2 x 2 RGBA, top row red | green, bottom row blue | white.
Bytes four_colour_png() {
  // Rows are listed top first: red, green, then blue, white, four bytes each.
  const Bytes top_down = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = 2;
  source.height = 2;
  source.channels = 4;
  source.pixels = top_down;
  // No row order is set, so the rows above are given in the order the encoder uses by default.
  return PNGPlugin::PNGEncoderC::encode(source).bytes;
}

Bytes grey_png(std::uint8_t value) {
  const Bytes pixel = {value};
  PNGPlugin::PNGEncoderC::SourceS source;
  source.width = 1;
  source.height = 1;
  source.channels = 1;
  source.pixels = pixel;
  return PNGPlugin::PNGEncoderC::encode(source).bytes;
}

class PNGImportGlTest : public OffscreenGlTest {
protected:
  // Restores the global power-of-two switch so a test that sets it cannot change later tests.
  void release_objects() override {
    importer_.reset();
    PNGImportC::set_power_of_two_only_for_tests(false);
  }

  // Draws the importer's current frame over the whole surface.
  void draw(std::uint32_t flags = 0) {
    // Clearing to transparent black makes any pixel the quad misses read as all zeros.
    clear(0, 0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    importer_->bind_texture(device_, 0, flags);
    quad(0, 0, SURFACE_W, SURFACE_H);
    glDisable(GL_TEXTURE_2D);
    // Unbinding leaves no texture bound for later GL calls in the test.
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  void expect_four_colours(const char* when) {
    // Samples at y 13 are expected to show the picture's top row, so pixel rows here count upward
    // from the bottom of the surface.
    EXPECT_EQ(pixel(2, 13), (Pixel{255, 0, 0, 255})) << when;
    EXPECT_EQ(pixel(13, 13), (Pixel{0, 255, 0, 255})) << when;
    EXPECT_EQ(pixel(2, 2), (Pixel{0, 0, 255, 255})) << when;
    EXPECT_EQ(pixel(13, 2), (Pixel{255, 255, 255, 255})) << when;
  }

  static std::array<GLint, 2> bound_texture_size() {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    return {w, h};
  }

  // Each test starts with a fresh importer; release_objects drops it before the fixture tears
  // down.
  std::unique_ptr<PNGImportC> importer_ = std::make_unique<PNGImportC>();
};

TEST_F(PNGImportGlTest, UploadsAtFirstInitialisationAndDrawsTheTexelsRightWayUp) {
  ASSERT_TRUE(importer_->add_png_frame(four_colour_png()));
  ASSERT_NE(importer_->get_data(), nullptr);
  importer_->initialise(1, demo());
  EXPECT_NE(importer_->get_texture(0), 0u);
  // After upload only the texture and the stored PNG remain.
  EXPECT_EQ(importer_->get_data(), nullptr) << "pixels are freed by the upload";
  EXPECT_TRUE(importer_->has_stored_png(0)) << "the PNG stays for saving";
  draw();
  expect_four_colours("after the first upload");
}

TEST_F(PNGImportGlTest, DroppedTexturesAreUploadedAgainFromTheStoredForm) {
  ASSERT_TRUE(importer_->add_png_frame(four_colour_png()));
  // Bottom row blue | white, top row red | green, as raw bottom-up pixels.
  const Bytes raw = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
  // Width 2, height 2, 32 bits per pixel, in the same layout as the PNG frame, so both frames must
  // draw the same four colours.
  ASSERT_TRUE(importer_->add_raw_frame(2, 2, 32, raw));
  importer_->initialise(1, demo());

  const std::uint32_t state = device_->get_init_state();
  // Initialising under init state 2 drops both textures; the saved state is restored at once so
  // the draws below run as normal.
  device_->set_init_state(2);
  importer_->initialise(2, demo());
  device_->set_init_state(state);
  EXPECT_EQ(importer_->get_texture(0), 0u);
  EXPECT_EQ(importer_->get_texture(1), 0u);

  for (std::int32_t frame : {0, 1}) {
    importer_->set_current_frame(frame);
    draw();
    // Drawing a dropped frame uploads it again, from the PNG for frame 0 and from the raw pixels
    // for frame 1.
    EXPECT_NE(importer_->get_texture(frame), 0u);
    expect_four_colours(frame == 0 ? "PNG frame re-uploaded" : "LZO frame re-uploaded");
  }
}

TEST_F(PNGImportGlTest, PowerOfTwoRuleAppliesOnlyWithoutTheExtension) {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions || !std::strstr(extensions, "GL_ARB_texture_non_power_of_two"))
    GTEST_SKIP() << "this driver always needs powers of two";

  const struct {
    bool power_of_two_only;
    std::int32_t width, height;
    std::array<GLint, 2> texture;
  } cases[] = {{false, 640, 480, {640, 480}}, {true, 640, 480, {512, 512}}, {true, 3, 2, {4, 2}}};
  for (const auto& c : cases) {
    PNGImportC::set_power_of_two_only_for_tests(c.power_of_two_only);
    // A new importer per case, since the switch is read when a texture is uploaded.
    importer_ = std::make_unique<PNGImportC>();
    ASSERT_TRUE(
        importer_->add_raw_frame(c.width, c.height, 24, Bytes(static_cast<std::size_t>(c.width * c.height * 3), 200)));
    importer_->initialise(1, demo());
    importer_->bind_texture(device_, 0, 0);
    EXPECT_EQ(bound_texture_size(), c.texture) << c.width << " x " << c.height << " pot " << c.power_of_two_only;
    const TivaTypes::BBox2C rect = importer_->get_tex_rect();
    // The whole texture is used after resampling, so texture coordinates still reach 1.
    EXPECT_EQ(rect.max.x, 1.0f);
    EXPECT_EQ(importer_->get_width(), static_cast<float>(c.width)) << "the picture keeps its own size";
  }
  // The resampled texture still holds the picture's colour (200 -> 198 by
  // the two fixed-point weightings).
  draw();
  EXPECT_EQ(pixel(8, 8), (Pixel{198, 198, 198, 255}));
}

TEST_F(PNGImportGlTest, GreyPicturesAreAlphaUnderTheCurrentColour) {
  ASSERT_TRUE(importer_->add_png_frame(grey_png(128)));
  importer_->initialise(1, demo());
  importer_->bind_texture(device_, 0, 0);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_ALPHA);

  clear(0, 0, 0, 0);
  glEnable(GL_TEXTURE_2D);
  // The texture holds only alpha, so under GL_MODULATE the colour comes from glColor and alpha is
  // 128 / 255 of 1.
  glColor4f(1, 0.5f, 0, 1);
  importer_->bind_texture(device_, 0, 0);
  quad(0, 0, SURFACE_W, SURFACE_H);
  glDisable(GL_TEXTURE_2D);
  const Pixel p = pixel(5, 5);
  EXPECT_EQ(p[0], 255);
  EXPECT_NEAR(p[1], 128, 1) << "0.5 of the current colour, rounded either way";
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 128);
}

TEST_F(PNGImportGlTest, SequencesBindTheFrameOfTheTime) {
  const Bytes red = {255, 0, 0}, green = {0, 255, 0};
  ASSERT_TRUE(importer_->add_raw_frame(1, 1, 24, red));
  ASSERT_TRUE(importer_->add_raw_frame(1, 1, 24, green));
  importer_->initialise(1, demo());
  // Time 0 selects frame 0, the red one; 82 ticks is just past one frame.
  importer_->eval_state(0);
  draw();
  EXPECT_EQ(pixel(4, 4), (Pixel{255, 0, 0, 255}));
  importer_->eval_state(82);  // 1.0009 frames at 2048 ticks per second
  draw();
  EXPECT_EQ(pixel(4, 4), (Pixel{0, 255, 0, 255}));
}

TEST_F(PNGImportGlTest, BindFlagsChooseFilteringAndWrapping) {
  ASSERT_TRUE(importer_->add_png_frame(four_colour_png()));
  importer_->initialise(1, demo());
  const struct {
    std::uint32_t flags;
    GLint min, mag, wrap;
  } cases[] = {
      {0, GL_NEAREST, GL_NEAREST, GL_REPEAT},
      {Import::IMAGE_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
      {Import::IMAGE_CLAMP, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
      {Import::IMAGE_LINEAR | Import::IMAGE_CLAMP | Import::IMAGE_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR,
       GL_CLAMP_TO_EDGE},
  };
  for (const auto& c : cases) {
    importer_->bind_texture(device_, 0, c.flags);
    GLint min = 0, mag = 0, wrap_s = 0, wrap_t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(min, c.min) << c.flags;
    EXPECT_EQ(mag, c.mag) << c.flags;
    EXPECT_EQ(wrap_s, c.wrap) << c.flags;
    EXPECT_EQ(wrap_t, c.wrap) << c.flags;
  }
  // Linear minifying reads the generated mipmaps: a 2 x 2 picture drawn
  // into 1 x 1 pixel averages all four texels.
  clear(0, 0, 0, 0);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  importer_->bind_texture(device_, 0, Import::IMAGE_LINEAR);
  quad(0, 0, 1, 1);
  glDisable(GL_TEXTURE_2D);
  const Pixel p = pixel(0, 0);
  // The four texels average to (255 + 0 + 0 + 255) / 4 = 127.5 in each of red, green and blue, so
  // 128 within 2 allows for rounding in the mipmaps and the blend.
  EXPECT_NEAR(p[0], 128, 2);
  EXPECT_NEAR(p[1], 128, 2);
  EXPECT_NEAR(p[2], 128, 2);
}

}  // namespace
