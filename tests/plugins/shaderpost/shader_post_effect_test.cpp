// The shader post-process effect without a context: its parameters, its
// storage (target file index, Shader Params records it skips), renaming the
// published buffer, and damaged data.
#include <gtest/gtest.h>

#include "composition/import/file_list.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_vector2.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"
#include "glsl/uniform_params.h"
#include "plugins/scene/shared_buffer_import.h"
#include "plugins/shaderpost/shader_post_effect.h"

namespace {

using namespace Composition;
using DemoEngine::UniformParamsC;
using ShaderPostPlugin::ShaderPostEffectC;

// The saver is begun with nullptr and 0, and the whole saved stream comes back as bytes.
std::vector<std::uint8_t> save_effect(EffectI& e) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  e.save(&save);
  return save.take();
}

// result stays -1 when the bytes cannot be opened at all.
struct LoadedS {
  int result = -1;
  std::vector<int> patches;  // file indices asked for
};

// A fresh factory is made per load. After the effect loads, the loader's recorded file patch
// indices are copied out, so a test can see which file index the effect asked for.
LoadedS load_effect(EffectI& e, const std::vector<std::uint8_t>& bytes) {
  PluginClass::FactoryC factory;
  FileIO::LoadMemC load(&factory);
  LoadedS out;
  if (load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0) != 0) return out;
  out.result = e.load(&load);
  for (int i = 0; i < load.get_file_patch_count(); ++i) out.patches.push_back(load.get_file_patch_index(i));
  return out;
}

// A stored Shader Params record, written by hand.
void write_record(FileIO::SaveC& save, int position, std::uint32_t type, const std::string& name, float value) {
  save.write_value(type);
  save.write_value(std::int32_t{position});
  save.write_value(static_cast<std::uint32_t>(name.size()));
  save.write(name.data(), static_cast<std::uint32_t>(name.size()));
  save.begin_chunk(0x51 + static_cast<std::uint32_t>(position), 1);
  // The parameter id equals the position. The skip test expects the loaded parameter's id to equal
  // the record's position.
  ParamFloatC p(nullptr, {.name = name, .id = position, .value = value, .increment = 0.001f, .style = STYLE_NUMBER});
  p.save(&save);
  save.end_chunk();
}

TEST(ShaderPostEffect, DeclaresItsGizmos) {
  ShaderPostEffectC e;
  EXPECT_EQ(e.get_class_id(), PluginClass::CLASS_SHADERPOST_EFFECT);
  EXPECT_EQ(e.get_super_class_id(), PluginClass::SUPERCLASS_EFFECT_POSTPROCESS);
  ASSERT_EQ(e.get_gizmo_count(), 2);
  EXPECT_EQ(e.get_gizmo(0)->get_name(), "Attributes");
  EXPECT_EQ(e.get_gizmo(1)->get_name(), "Shader Params");
  ParamI* shader = e.get_gizmo(0)->get_param(0);
  EXPECT_EQ(shader->get_name(), "Shader");
  // The Shader parameter's flags must be exactly 0x880, and it accepts only shader import files.
  EXPECT_EQ(shader->get_flags(), 0x880u);
  EXPECT_EQ(static_cast<ParamFileC*>(shader)->get_class_filter(), PluginClass::CLASS_SHADER_IMPORT);
  EXPECT_EQ(e.get_render_buffer(), nullptr) << "no demo interface, no buffer";
  EXPECT_FALSE(e.hit_test({0, 0}));
}

TEST(ShaderPostEffect, SaveAndLoadRoundTripWithTheTargetIndex) {
  Import::FileListC files;
  // The folder takes identifier 0 and the target 1. So the single patch index 1 expected below can
  // only come from the target's identifier.
  files.add_folder("first", nullptr)->set_identifier(0);
  Import::FileHandleC* target = files.add_file(new ScenePlugin::SharedBufferImportC, nullptr);
  target->set_identifier(1);

  ShaderPostEffectC first;
  first.set_name("RenderBlur");
  first.set_target_file(target);
  const UniformParamsC::StyleS style{"tex0", ColorC{0, 0, 0, 0}, false};
  AutoGizmoC* g = first.shader_params_gizmo();
  // The gizmo flags 0x41 are saved and must come back on load.
  g->set_flags(0x41);
  g->add_param(UniformParamsC::create(PARAM_TYPE_FLOAT, g, "scalex", 0, true, style));
  g->add_param(UniformParamsC::create(PARAM_TYPE_COLOR, g, "tint", 1, true, style));
  static_cast<ParamFloatC*>(g->get_param(0))->set_value(0, 20.0f);
  // The extra flags on scalex are checked by the byte-for-byte comparison at the end, not by a
  // separate assertion.
  g->get_param(0)->add_flags(PARAM_AUDIO | (4u << 16));
  const auto bytes = save_effect(first);

  ShaderPostEffectC second;
  const LoadedS loaded = load_effect(second, bytes);
  EXPECT_EQ(loaded.result, FileIO::IO_END);
  EXPECT_EQ(loaded.patches, std::vector<int>{1});
  ASSERT_EQ(second.shader_params_gizmo()->get_param_count(), 2);
  EXPECT_EQ(second.shader_params_gizmo()->get_flags(), 0x41u);
  EXPECT_FLOAT_EQ(static_cast<ParamFloatC*>(second.shader_params_gizmo()->get_param(0))->get_float(0), 20.0f);
  // The patch is the loader's to resolve; here the handle is set by hand.
  second.set_target_file(target);
  EXPECT_EQ(save_effect(second), bytes);

  // Without a target the index is -1, and loading asks for no patch.
  ShaderPostEffectC none;
  ShaderPostEffectC blank;
  const LoadedS none_loaded = load_effect(none, save_effect(blank));
  EXPECT_EQ(none_loaded.result, FileIO::IO_END);
  EXPECT_TRUE(none_loaded.patches.empty());
}

// The published buffer's file name is the effect's name plus "_target". It follows each set_name
// after the target is set.
TEST(ShaderPostEffect, RenamingRenamesThePublishedBuffer) {
  Import::FileListC files;
  auto* buffer = new ScenePlugin::SharedBufferImportC;
  Import::FileHandleC* target = files.add_file(buffer, nullptr);
  ShaderPostEffectC e;
  e.set_name("Blur");
  e.set_target_file(target);
  EXPECT_STREQ(buffer->get_file_name(), "Blur_target");
  e.set_name("Glow");
  EXPECT_STREQ(buffer->get_file_name(), "Glow_target");
}

// Records for "tex0" and of unknown kinds are skipped with their chunks;
// the records after them still load.
TEST(ShaderPostEffect, SkipsTheInputSamplerAndUnknownKinds) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  // This hand-builds what the effect stores for its Shader Params gizmo: a 0x50 chunk holding the
  // gizmo name, flags 0x41, a record count of 4, then the records.
  save.begin_chunk(0x50, 1);
  save.write_string("Shader Params");
  save.write_value(std::uint32_t{0x41});
  save.write_value(std::uint32_t{4});
  // The tex0, quaternion and type-6 records must all be dropped along with their chunks, leaving
  // only "amount".
  write_record(save, 0, PARAM_TYPE_FILE, "tex0", 0);
  write_record(save, 1, PARAM_TYPE_QUAT, "orientation", 0);
  write_record(save, 2, 6, "nothing", 0);
  write_record(save, 3, PARAM_TYPE_FLOAT, "amount", 0.5f);
  save.end_chunk();
  ShaderPostEffectC e;
  EXPECT_EQ(load_effect(e, save.take()).result, FileIO::IO_END);
  ASSERT_EQ(e.shader_params_gizmo()->get_param_count(), 1);
  EXPECT_EQ(e.shader_params_gizmo()->get_param(0)->get_name(), "amount");
  // The surviving parameter's id is its stored position 3, not its new index 0.
  EXPECT_EQ(e.shader_params_gizmo()->get_param(0)->get_id(), 3);
  EXPECT_FLOAT_EQ(static_cast<ParamFloatC*>(e.shader_params_gizmo()->get_param(0))->get_float(0), 0.5f);
}

TEST(ShaderPostEffect, DamagedDataNeverCrashes) {
  ShaderPostEffectC source;
  // There is one parameter of each listed type, with id equal to the type value and name "u" plus
  // it. None is named tex0, so all five are expected back.
  AutoGizmoC* g = source.shader_params_gizmo();
  const UniformParamsC::StyleS style{"tex0", ColorC{0, 0, 0, 0}, false};
  for (std::uint32_t type :
       {PARAM_TYPE_FLOAT, PARAM_TYPE_VECTOR2, PARAM_TYPE_VECTOR3, PARAM_TYPE_COLOR, PARAM_TYPE_FILE})
    g->add_param(UniformParamsC::create(type, g, "u" + std::to_string(type), static_cast<int>(type), true, style));
  const auto bytes = save_effect(source);
  // This loads every strict prefix, lengths 0 up to one short of the whole. Results are not
  // checked; the test only requires no crash.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ShaderPostEffectC e;
    load_effect(e, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto damaged = bytes;
    // Each byte in turn is XORed with 0x5A, with the rest left intact.
    damaged[i] ^= 0x5A;
    ShaderPostEffectC e;
    load_effect(e, damaged);
  }
  // The undamaged bytes must still load fully, so the loops above prove robustness without
  // breaking normal loading.
  ShaderPostEffectC whole;
  EXPECT_EQ(load_effect(whole, bytes).result, FileIO::IO_END);
  EXPECT_EQ(whole.shader_params_gizmo()->get_param_count(), 5);
}

}  // namespace
