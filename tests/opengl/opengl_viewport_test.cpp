// Viewport arithmetic and the device's stored form; nothing here needs a
// GL context.
#include "opengl/opengl_viewport.h"

#include <gtest/gtest.h>

#include "foundation/plugin_class/factory.h"
#include "opengl/opengl_device.h"
#include "plugins/builtin_classes.h"

namespace {

using TivaSystem::OpenGLViewportC;
using TivaTypes::BBox2C;
using TivaTypes::Vector2C;

// Shows a 640 x 480 layout through an 800 x 480 window: the visible rectangle runs from -80 to 720
// at one pixel per unit, so layout x 0 lies 80 pixels in from the window's left.
void letterbox(OpenGLViewportC& v) {
  v.set_layout({{0, 0}, {640, 480}});
  v.set_viewport({{-80, 0}, {720, 480}});
  v.set_dimension(0, 0, 800, 480);
}

TEST(OpenGLViewportTest, ConversionsAreRelativeToTheVisibleRectangle) {
  OpenGLViewportC v;
  letterbox(v);
  // Conversions subtract the visible rectangle's corner and scale: (0 - -80) * 1 = 80. At 1600 x
  // 960 the scale doubles, so the same point lands at 160 and a client delta of 2 is one unit.
  EXPECT_EQ(v.layout_to_client({0, 0}), Vector2C(80, 0));
  EXPECT_EQ(v.client_to_layout({80, 0}), Vector2C(0, 0));
  EXPECT_EQ(v.delta_layout_to_client({10, 20}), Vector2C(10, 20));
  v.set_dimension(0, 0, 1600, 960);
  EXPECT_EQ(v.layout_to_client({0, 0}), Vector2C(160, 0));
  EXPECT_EQ(v.delta_client_to_layout({2, 2}), Vector2C(1, 1));
}

TEST(OpenGLViewportTest, ScissorBoxesAreClippedToTheLayout) {
  struct CaseS {
    const char* name;
    BBox2C box;
    std::int32_t x, y, w, h;
  };
  // Boxes are ordered and clipped to the layout before conversion, so one wholly outside keeps the
  // nearest layout edge with zero size: left of it gives x 80 width 0, above it y 480 height 0. In
  // the rounded case 80 + 10.4 rounds to x 90 and 10.6 to y 11.
  const CaseS cases[] = {
      {"layout", {{0, 0}, {640, 480}}, 80, 0, 640, 480},
      {"reversed corners", {{640, 480}, {0, 0}}, 80, 0, 640, 480},
      {"beyond the layout", {{-100, -50}, {100, 600}}, 80, 0, 100, 480},
      {"wholly left of the layout", {{-300, 0}, {-200, 480}}, 80, 0, 0, 480},
      {"wholly above the layout", {{0, 500}, {640, 600}}, 80, 480, 640, 0},
      {"rounded to nearest", {{10.4f, 10.6f}, {20.5f, 30}}, 90, 11, 10, 19},
  };
  OpenGLViewportC v;
  letterbox(v);
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = v.compute_scissor(c.box);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
  }
  // The pixel origin is added to the scissor box, not to conversions.
  v.set_dimension(5, 7, 800, 480);
  // With origin (5, 7) the same box starts at 80 + 5 = 85 and 0 + 7 = 7.
  EXPECT_EQ(v.compute_scissor({{0, 0}, {640, 480}}).x, 85);
  EXPECT_EQ(v.compute_scissor({{0, 0}, {640, 480}}).y, 7);
  EXPECT_EQ(v.layout_to_client({0, 0}), Vector2C(80, 0));
}

// A visible rectangle that starts inside the layout puts the layout's
// corner left of and below the window: those edges round to the nearest
// pixel too, not towards zero.
TEST(OpenGLViewportTest, ScissorEdgesLeftOfTheWindowRoundToNearest) {
  OpenGLViewportC v;
  v.set_layout({{0, 0}, {640, 480}});
  v.set_viewport({{100.75f, 20.25f}, {740.75f, 500.25f}});
  v.set_dimension(0, 0, 640, 480);
  const auto s = v.compute_scissor({{0, 0}, {640, 480}});
  // Layout x 0 lies 100.75 units left of the visible edge, so -100.75 rounds to -101 rather than
  // towards zero to -100, and y -20.25 rounds to -20.
  EXPECT_EQ(s.x, -101);
  EXPECT_EQ(s.y, -20);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
}

TEST(OpenGLViewportTest, DegenerateSizesGiveZeroFactors) {
  for (auto [w, h] : {std::pair{1, 480}, std::pair{800, 1}, std::pair{0, 0}}) {
    OpenGLViewportC v;
    letterbox(v);
    v.set_dimension(0, 0, w, h);
    // A window one pixel wide or high, or empty, gives zero scale factors: every layout point maps
    // to client 0, every client point maps back to the visible corner (-80, 0), and scissor widths
    // are 0.
    EXPECT_EQ(v.layout_to_client({100, 100}), Vector2C(0, 0));
    EXPECT_EQ(v.client_to_layout({100, 100}), Vector2C(-80, 0));
    EXPECT_EQ(v.compute_scissor({{0, 0}, {640, 480}}).width, 0);
  }
  OpenGLViewportC empty;
  empty.set_dimension(0, 0, 100, 100);
  // A viewport given only a pixel size, with no layout or visible rectangle set, also yields zero
  // deltas.
  EXPECT_EQ(empty.delta_layout_to_client({5, 5}), Vector2C(0, 0));
}

// Registers the built-in classes in a fresh factory and creates the device by class id, then
// checks only its fresh state and interface lookups: init state 0, no window, no render target.
TEST(OpenGLDeviceObjectTest, FactoryMakesTheDeviceWithoutTouchingGL) {
  PluginClass::FactoryC factory;
  Plugins::register_builtin_classes(factory);
  PluginClass::ClassDescC* desc = factory.find_class(PluginClass::CLASS_OPENGL_DEVICE);
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(factory.get_class(0), desc);
  EXPECT_STREQ(desc->get_name(), "OpenGL Device Driver");
  EXPECT_EQ(desc->get_class_type(), 3);
  EXPECT_EQ(*desc->get_required_device(0), PluginClass::ClassIdC(0, 0));
  Edit::DataBlockI* object = factory.create(PluginClass::CLASS_OPENGL_DEVICE);
  ASSERT_NE(object, nullptr);
  auto* device = static_cast<TivaSystem::OpenGLDeviceC*>(object);
  EXPECT_TRUE(device->is_driver());
  EXPECT_EQ(device->get_init_state(), 0u);
  EXPECT_EQ(device->get_window(), nullptr);
  EXPECT_EQ(device->get_render_target(), nullptr);
  EXPECT_EQ(device->query_interface(PluginClass::SUPERCLASS_EFFECT), nullptr);
  // The viewport interface is a separate object with its own class id and is not itself a driver.
  auto* viewport = device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT);
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->get_class_id(), PluginClass::CLASS_OPENGL_VIEWPORT);
  EXPECT_FALSE(viewport->is_driver());
  auto* gui = device->query_interface(PluginClass::SUPERCLASS_GUIDRAWINTERFACE);
  ASSERT_NE(gui, nullptr);
  EXPECT_STREQ(gui->get_class_name(), "OpenGL GUIDI");
  EXPECT_EQ(device->get_main_buffer(0), nullptr);
  // save and load with a null argument both return 0.
  EXPECT_EQ(device->save(nullptr), 0u);
  EXPECT_EQ(device->load(nullptr), 0u);
  object->release();
}

}  // namespace
