// The uniform upload that the shader-parameter effects and the engine's
// meshes share: every number-valued kind reaches the program as its value at
// the asked time (animated, clamped, modified), files are left to the
// caller, and the uniform types map onto the kinds made for them.
#include "glsl/uniform_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/gizmo.h"
#include "composition/param_kind.h"
#include "composition/param_visit.h"
#include "glsl/shader.h"
#include "support/offscreen_gl_fixture.h"

namespace {

using namespace Composition;
using DemoEngine::CShader;
using DemoEngine::UniformParamsC;

// Records what would be set instead of setting it.
class RecordingShaderC : public CShader {
public:
  explicit RecordingShaderC(TivaSystem::GraphicsDeviceI* device) : CShader(device) {}
  struct SetS {
    std::string call;
    std::string name;
    std::vector<float> values;
  };
  std::vector<SetS> sets;

  bool set_float(const char* name, float v) override { return record("float", name, {v}); }
  bool set_vec2(const char* name, const TivaTypes::Vector2C& v) override { return record("vec2", name, {v.x, v.y}); }
  bool set_vec3(const char* name, const TivaTypes::Vector3C& v) override {
    return record("vec3", name, {v.x, v.y, v.z});
  }
  bool set_vec4(const char* name, float r, float g, float b, float a) override {
    return record("vec4", name, {r, g, b, a});
  }

private:
  bool record(const char* call, const char* name, std::vector<float> values) {
    sets.push_back({call, name, std::move(values)});
    return true;
  }
};

using UniformParamsGlTest = OffscreenGlTest;

TEST_F(UniformParamsGlTest, EveryNumberKindUploadsItsValueAtTheTime) {
  AutoGizmoC gizmo("Shader Params", nullptr, 0);
  auto* level = ParamFloatC::make(&gizmo, {.name = "level", .id = 0, .value = 0.5f});
  auto* offset = ParamVector2C::make(&gizmo, {.name = "offset", .id = 1, .value = {1, 2}});
  auto* axis = ParamVector3C::make(&gizmo, {.name = "axis", .id = 2, .value = {3, 4, 5}});
  auto* tint = ParamColorC::make(&gizmo, {.name = "tint", .id = 3, .value = {2, 0.25f, 0.5f, 1}});
  auto* picture = ParamFileC::make(&gizmo, {.name = "picture", .id = 4});
  auto* mode = ParamIntC::make(&gizmo, {.name = "mode", .id = 5, .value = 3});
  for (ParamI* p : std::initializer_list<ParamI*>{level, offset, axis, tint, picture, mode}) gizmo.add_param(p);
  // An animated float uploads the value of its keys at the time asked.
  level->add_flags(PARAM_ANIMATED);
  level->set_value(0, 0.0f);
  level->set_value(100, 1.0f);

  RecordingShaderC shader(device_);
  std::vector<bool> set;
  for (int i = 0; i < gizmo.get_param_count(); ++i)
    set.push_back(UniformParamsC::set_uniform(shader, *gizmo.get_param(i), 100));

  EXPECT_EQ(set, (std::vector<bool>{true, true, true, true, false, false}));
  ASSERT_EQ(shader.sets.size(), 4u);
  const std::vector<RecordingShaderC::SetS> expected = {
      {"float", "level", {1.0f}},
      {"vec2", "offset", {1, 2}},
      {"vec3", "axis", {3, 4, 5}},
      {"vec4", "tint", {1, 0.25f, 0.5f, 1}},  // clamped into the unit range when declared
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(shader.sets[i].call, expected[i].call);
    EXPECT_EQ(shader.sets[i].name, expected[i].name);
    EXPECT_EQ(shader.sets[i].values, expected[i].values);
  }
}

TEST(UniformParams, UniformTypesMakeTheKindTheTableNames) {
  struct CaseS {
    std::uint32_t gl_type;
    std::uint32_t param_type;
  };
  const CaseS cases[] = {
      {0x1406, PARAM_TYPE_FLOAT}, {0x8B50, PARAM_TYPE_VECTOR2}, {0x8B51, PARAM_TYPE_VECTOR3},
      {0x8B52, PARAM_TYPE_COLOR}, {0x8B5E, PARAM_TYPE_FILE},    {0x1404, 0},  // int uniforms get none
  };
  const UniformParamsC::StyleS style;
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.gl_type);
    EXPECT_EQ(UniformParamsC::param_type_for(c.gl_type), c.param_type);
    ParamI* made = UniformParamsC::create(c.param_type, nullptr, "u", 7, true, style);
    if (c.param_type == 0) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_type(), c.param_type);
    EXPECT_EQ(made->get_id(), 7);
    EXPECT_EQ(made->get_name(), "u");
    Edit::release(made);
  }
  EXPECT_EQ(UniformParamsC::create(PARAM_TYPE_QUAT, nullptr, "q", 0, true, style), nullptr);
  EXPECT_EQ(UniformParamsC::create(PARAM_TYPE_INT, nullptr, "i", 0, true, style), nullptr);
}

}  // namespace
