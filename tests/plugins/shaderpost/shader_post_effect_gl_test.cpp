// The shader post-process effect's pixels, and how both shader-driven
// effects follow their program's uniforms, with a real context.
#include <gtest/gtest.h>

#include <map>

#include "../image/effect_document.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_vector2.h"
#include "glsl/shader.h"
#include "plugins/image/image_effect.h"
#include "plugins/scene/shared_buffer_import.h"
#include "plugins/shaderpost/shader_post_effect.h"
#include "support/offscreen_gl_fixture.h"

namespace {

using namespace EffectTest;
using Composition::ParamFileC;
using ImagePlugin::ImageEffectC;
using ShaderPostPlugin::ShaderPostEffectC;

// Each test shader's source is this vertex stage, then a "//SPLIT" line, then a fragment stage
// with its own #version line. The vertex stage passes the first texture coordinate on as uv.
constexpr const char* VERTEX =
    "#version 130\nin vec4 Vertex;\nout vec2 uv;\n"
    "void main() { uv = gl_MultiTexCoord0.xy; gl_Position = gl_ModelViewProjectionMatrix * Vertex; }\n";

// The fragment stage writes 1 minus the sampled colour with alpha 1, so in 8-bit output black
// becomes (255, 255, 255) and pure red (255, 0, 0) becomes (0, 255, 255). These are the values the
// pixel checks below expect.
std::string invert_source() {
  return std::string(VERTEX) +
         "//SPLIT\n#version 130\nuniform sampler2D tex0;\nin vec2 uv;\nout vec4 MyFragColor;\n"
         "void main() { MyFragColor = vec4(1.0 - texture(tex0, uv).rgb, 1.0); }\n";
}

// An untextured image effect: a square of `size` units centred on (x, y).
ImageEffectC* square(EffectDocumentC& doc, float x, float y, float size, float r, float g, float b) {
  // Each add_below puts the new effect under the ones already added. So the calling order, top
  // first, is the stacking order.
  auto* e = doc.add_below(new ImageEffectC);
  static_cast<Composition::ParamVector2C*>(e->transform_gizmo()->get_param_by_id(ImageEffectC::TRANSFORM_POSITION))
      ->set_value(0, {x, y});
  // The scale is size / 50 on both axes. For example, a size of 6 gives 0.12 and a size of 8 gives
  // 0.16.
  static_cast<Composition::ParamVector2C*>(e->transform_gizmo()->get_param_by_id(ImageEffectC::TRANSFORM_SCALE))
      ->set_value(0, {size / 50.0f, size / 50.0f});
  // The alpha is always 1, so each square fully covers what lies under it.
  static_cast<Composition::ParamColorC*>(e->attributes_gizmo()->get_param_by_id(ImageEffectC::ATTR_COLOR))
      ->set_value(0, {r, g, b, 1});
  return e;
}

// Each test gets a fresh factory with the built-in plugin classes registered in SetUp.
class ShaderPostGlTest : public ::testing::Test {
protected:
  void SetUp() override { Plugins::register_builtin_classes(factory_); }
  PluginClass::FactoryC factory_;
};

// Green square on top, the inverting pass, red square below: red and the
// black background come out inverted, the green square untouched. The
// buffer is the document's shared buffer, or one of the effect's own when
// the document names none. Flat colours through 8-bit buffers: exact.
TEST_F(ShaderPostGlTest, InvertsWhatIsBelowAndLeavesWhatIsAbove) {
  // The same stack is built and checked twice: once publishing into a shared buffer import, once
  // with no target file.
  for (bool published : {true, false}) {
    SCOPED_TRACE(published ? "target file" : "own buffer");
    EffectDocumentC doc(factory_);
    // The shader starts with empty source. The inverting source is set only after the effect's
    // Shader parameter points at this handle.
    Import::FileHandleC* shader_file = doc.add_shader("");
    square(doc, 12, 12, 6, 0, 1, 0);
    auto* post = doc.add_below(new ShaderPostEffectC);
    post->set_name("Invert");
    // Parameter 0 of the attributes gizmo is the effect's Shader file parameter.
    static_cast<ParamFileC*>(post->attributes_gizmo()->get_param(0))->set_file(0, shader_file);
    static_cast<ShaderPlugin::ShaderImportC*>(shader_file->get_importable())->set_source(invert_source());
    if (published) post->set_target_file(doc.add_importable(new ScenePlugin::SharedBufferImportC));
    square(doc, 4, 8, 8, 1, 0, 0);
    // The red square centred on (4, 8) with size 8 spans x 0..8 and y 4..12. The green one centred
    // on (12, 12) with size 6 spans 9..15 on both axes.
    const FrameS frame = doc.render(0);
    // Checking the width first keeps the at() lookups inside the frame.
    ASSERT_EQ(frame.width, SIZE);
    // (2, 8) and (7, 11) lie inside the red square, which is under the pass, so they read inverted
    // red.
    EXPECT_EQ(frame.at(2, 8), (Rgb{0, 255, 255}));
    EXPECT_EQ(frame.at(7, 11), (Rgb{0, 255, 255}));
    // (12, 4) and (2, 14) hit only the black background, which the pass turns white.
    EXPECT_EQ(frame.at(12, 4), (Rgb{255, 255, 255}));
    EXPECT_EQ(frame.at(2, 14), (Rgb{255, 255, 255}));
    // The green square is above the pass, so its pixels, including (9, 14) just inside its edge,
    // keep their own colour.
    EXPECT_EQ(frame.at(12, 12), (Rgb{0, 255, 0}));
    EXPECT_EQ(frame.at(9, 14), (Rgb{0, 255, 0}));
  }
}

// Choosing a shader makes one parameter per usable uniform, numbered by
// uniform index; choosing it again changes nothing; a uniform that changes
// type gets a new parameter; clearing the shader removes them all.
class ShaderParamsGlTest : public OffscreenGlTest {};

// Every uniform feeds into the output so that all stay active. dot(angle, angle) is valid whether
// angle is a float or a vec2, so one body serves both calls.
std::string uniforms_source(const char* angle_type) {
  return std::string(VERTEX) + "//SPLIT\n#version 130\nuniform " + angle_type +
         " angle;\nuniform sampler2D tex0;\nuniform vec2 centre;\nuniform vec4 tint;\nuniform int count;\n"
         "in vec2 uv;\nout vec4 MyFragColor;\n"
         "void main() { MyFragColor = texture(tex0, uv + centre) * tint * float(count) + vec4(dot(angle, angle)); }\n";
}

// The image effect's Shader parameter is found by its id, the post effect's by position 0, so
// check_rebuild uses overloads to reach either.
ParamFileC* shader_of(ImageEffectC& e) {
  return static_cast<ParamFileC*>(e.attributes_gizmo()->get_param_by_id(ImageEffectC::ATTR_SHADER));
}
ParamFileC* shader_of(ShaderPostEffectC& e) { return static_cast<ParamFileC*>(e.attributes_gizmo()->get_param(0)); }

// For the post effect, input_sampler_reserved is true, and tex0 must then never get a parameter.
template <typename EffectT>
void check_rebuild(Document::DocumentC& document, bool input_sampler_reserved) {
  auto* importable = new ShaderPlugin::ShaderImportC;
  Import::FileHandleC* file = document.get_file_list()->add_file(importable, nullptr);
  importable->set_source(uniforms_source("float"));
  EffectT effect;
  ParamFileC* shader_param = shader_of(effect);
  Composition::GizmoI* params = effect.shader_params_gizmo();

  // A set_file or update_notify call that rebuilds the shader parameters is expected to return 1,
  // and one that changes nothing to return 0.
  EXPECT_EQ(shader_param->set_file(0, file), 1);
  // The uniform indices as the driver numbers them.
  DemoEngine::CShader* program = importable->get_program();
  ASSERT_NE(program, nullptr);
  std::map<std::string, int> index;
  // This builds a name-to-index map from the program's active uniforms, since each parameter id
  // must equal its uniform's index.
  for (int i = 0; i < program->active_uniform_count(); ++i) {
    const char* name = nullptr;
    std::int32_t size = 0;
    std::uint32_t type = 0;
    program->active_uniform(i, name, size, type);
    index[name] = i;
  }
  // count is an int uniform and is absent here. So the test requires it to get no parameter, and
  // the count check below fails if it does.
  std::map<std::string, std::uint32_t> want = {{"angle", Composition::PARAM_TYPE_FLOAT},
                                               {"centre", Composition::PARAM_TYPE_VECTOR2},
                                               {"tint", Composition::PARAM_TYPE_COLOR}};
  if (!input_sampler_reserved) want["tex0"] = Composition::PARAM_TYPE_FILE;
  ASSERT_EQ(params->get_param_count(), static_cast<int>(want.size()));
  for (int i = 0; i < params->get_param_count(); ++i) {
    Composition::ParamI* p = params->get_param(i);
    SCOPED_TRACE(p->get_name());
    ASSERT_TRUE(want.count(p->get_name()));
    EXPECT_EQ(p->get_type(), want[p->get_name()]);
    EXPECT_EQ(p->get_id(), index[p->get_name()]);
    // Each created parameter must point back at the shader params gizmo as its owner.
    EXPECT_EQ(p->get_gizmo(), params);
  }
  EXPECT_EQ(effect.update_notify(shader_param), 0) << "the same shader again";

  // Only angle changes type, from float to vec2. The others keep their types, so the total stays
  // the same.
  importable->set_source(uniforms_source("vec2"));
  EXPECT_EQ(effect.update_notify(shader_param), 1);
  ASSERT_EQ(params->get_param_count(), static_cast<int>(want.size()));
  bool found = false;
  for (int i = 0; i < params->get_param_count(); ++i)
    if (params->get_param(i)->get_name() == "angle") {
      found = true;
      EXPECT_EQ(params->get_param(i)->get_type(), Composition::PARAM_TYPE_VECTOR2);
      // A parameter made for a changed type is appended. So angle, rebuilt, must be the last
      // entry, and the unchanged ones stay in front of it.
      EXPECT_EQ(i, params->get_param_count() - 1) << "made anew, so appended";
    }
  EXPECT_TRUE(found);

  // Clearing the shader reports a change and leaves the gizmo empty.
  EXPECT_EQ(shader_param->set_file(0, nullptr), 1);
  EXPECT_EQ(params->get_param_count(), 0);
}

TEST_F(ShaderParamsGlTest, ImageEffectFollowsItsProgram) { check_rebuild<ImageEffectC>(*document_, false); }

TEST_F(ShaderParamsGlTest, ShaderPostFollowsItsProgramButNeverTakesTex0) {
  check_rebuild<ShaderPostEffectC>(*document_, true);
}

// With a shader the image effect marks the attributes the program replaces.
TEST_F(ShaderParamsGlTest, ImageEffectMarksReplacedAttributes) {
  auto* importable = new ShaderPlugin::ShaderImportC;
  Import::FileHandleC* file = document_->get_file_list()->add_file(importable, nullptr);
  importable->set_source(uniforms_source("float"));
  ImageEffectC effect;
  auto* shader_param = static_cast<ParamFileC*>(effect.attributes_gizmo()->get_param_by_id(ImageEffectC::ATTR_SHADER));
  shader_param->set_file(0, file);
  for (int i = 0; i < effect.attributes_gizmo()->get_param_count(); ++i) {
    Composition::ParamI* p = effect.attributes_gizmo()->get_param(i);
    const bool kept =
        p->get_name() == "Color" || p->get_name() == "Opacity" || p->get_name() == "Blend" || p->get_name() == "Shader";
    EXPECT_EQ((p->get_flags() & 0x1000) != 0, !kept) << p->get_name();
  }
  // Once the shader is cleared, no attribute may keep that flag.
  shader_param->set_file(0, nullptr);
  for (int i = 0; i < effect.attributes_gizmo()->get_param_count(); ++i)
    EXPECT_EQ(effect.attributes_gizmo()->get_param(i)->get_flags() & 0x1000, 0u);
}

}  // namespace
