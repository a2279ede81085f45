// The image effect without a context: its declared parameters, storage
// round trips, older layouts, damaged data, and the Shader Params upkeep
// where no program can be built.
#include <gtest/gtest.h>

#include <algorithm>

#include "composition/import/file_list.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"
#include "glsl/uniform_params.h"
#include "plugins/image/image_effect.h"
#include "plugins/shader/shader_import.h"

namespace {

using namespace Composition;
using DemoEngine::UniformParamsC;
using ImagePlugin::ImageEffectC;

// Writes the effect into a fresh in-memory save stream begun with no header data and returns the
// bytes, so that two saves can be compared byte for byte.
std::vector<std::uint8_t> save_effect(EffectI& e) {
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  e.save(&save);
  return save.take();
}

// Each call makes its own factory and memory stream. It returns -1 when the stream cannot even be
// opened; otherwise it returns the effect's own load result. The damage tests ignore that result
// and only require that the load returns.
int load_effect(EffectI& e, const std::vector<std::uint8_t>& bytes) {
  PluginClass::FactoryC factory;
  FileIO::LoadMemC load(&factory);
  if (load.open_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, 0) != 0) return -1;
  return e.load(&load);
}

// One parameter of every uniform kind in the effect's Shader Params.
void add_shader_params(AutoGizmoC* g) {
  // One style is shared by all five created uniforms.
  const UniformParamsC::StyleS style{nullptr, ColorC{0, 0, 0, 1}, true};
  // The ids 0 to 4 handed out below follow this order, and the casts after the loop depend on it:
  // index 0 is the float, 1 the vector2, 2 the vector3, 3 the colour and 4 the file, which keeps
  // its default value.
  const std::pair<std::uint32_t, const char*> kinds[] = {{PARAM_TYPE_FLOAT, "angle"},
                                                         {PARAM_TYPE_VECTOR2, "centre"},
                                                         {PARAM_TYPE_VECTOR3, "axis"},
                                                         {PARAM_TYPE_COLOR, "tint"},
                                                         {PARAM_TYPE_FILE, "image"}};
  int id = 0;
  for (const auto& [type, name] : kinds) g->add_param(UniformParamsC::create(type, g, name, id++, true, style));
  static_cast<ParamFloatC*>(g->get_param(0))->set_value(0, 0.25f);
  // Packs band index 4 into the bits from 16 up next to PARAM_AUDIO; the round-trip test reads the
  // 4 back through param_band_index.
  static_cast<ParamFloatC*>(g->get_param(0))->add_flags(PARAM_AUDIO | (4u << 16));
  static_cast<ParamVector2C*>(g->get_param(1))->set_value(0, {3, 4});
  static_cast<ParamVector3C*>(g->get_param(2))->set_value(0, {5, 6, 7});
  static_cast<ParamColorC*>(g->get_param(3))->set_value(0, {0.5f, 0.25f, 1, 0.75f});
}

// Checks the layout the constructor builds: three gizmos, nothing at index 3, an empty Shader
// Params gizmo, and the name, id, type, style and flags of every declared parameter against the
// table below.
TEST(ImageEffect, DeclaresItsGizmosAndParameters) {
  ImageEffectC e;
  EXPECT_EQ(e.get_class_id(), PluginClass::CLASS_IMAGE_EFFECT);
  ASSERT_EQ(e.get_gizmo_count(), 3);
  EXPECT_EQ(e.get_gizmo(0)->get_name(), "Transform");
  EXPECT_EQ(e.get_gizmo(1)->get_name(), "Attributes");
  EXPECT_EQ(e.get_gizmo(2)->get_name(), "Shader Params");
  EXPECT_EQ(e.get_gizmo(3), nullptr);
  EXPECT_EQ(e.get_gizmo(2)->get_param_count(), 0);
  struct ExpectS {
    int gizmo, id;
    const char* name;
    std::uint32_t type;
    std::int32_t style;
    std::uint32_t flags;
  } expected[] = {
      {0, 0, "Position", PARAM_TYPE_VECTOR2, 0x81, 0x280},
      {0, 1, "Pivot", PARAM_TYPE_VECTOR2, 0x301, 0x280},
      {0, 2, "Rotation", PARAM_TYPE_FLOAT, 0x41, 0x280},
      {0, 3, "Scale", PARAM_TYPE_VECTOR2, 0x21, 0x280},
      {1, 0, "Image", PARAM_TYPE_FILE, 8, 0xA80},
      {1, 1, "Scale", PARAM_TYPE_VECTOR2, 0x21, 0x280},
      {1, 2, "Offset", PARAM_TYPE_VECTOR2, 0x501, 0x280},
      {1, 3, "Wrap", PARAM_TYPE_INT, 2, 0x680},
      {1, 4, "Resample", PARAM_TYPE_INT, 2, 0x680},
      {1, 5, "Color", PARAM_TYPE_COLOR, 0x2000, 0x280},
      {1, 6, "Opacity", PARAM_TYPE_FLOAT, 0x21, 0x680},
      {1, 7, "Blend", PARAM_TYPE_INT, 2, 0x680},
      {1, 8, "Mask", PARAM_TYPE_LINK, 0x800, 0x80},
      {1, 9, "Band", PARAM_TYPE_INT, 2, 0x680},
      {1, 10, "Band Amount", PARAM_TYPE_FLOAT, 0x21, 0x680},
      {1, 11, "Jitter Amount", PARAM_TYPE_FLOAT, 1, 0x280},
      {1, 12, "Jitter Amount (scale)", PARAM_TYPE_FLOAT, 1, 0x280},
      {1, 13, "Zoom speed", PARAM_TYPE_FLOAT, 1, 0x280},
      {1, 14, "ImageMask", PARAM_TYPE_FILE, 8, 0xA80},
      {1, 15, "Shader", PARAM_TYPE_FILE, 8, 0x880},
  };
  ASSERT_EQ(e.get_gizmo(0)->get_param_count(), 4);
  ASSERT_EQ(e.get_gizmo(1)->get_param_count(), 16);
  // Each gizmo's parameters are walked with their own running index in table order, so the rows
  // must stay grouped by gizmo and ordered as the constructor adds them.
  int index[2] = {0, 0};
  for (const ExpectS& x : expected) {
    SCOPED_TRACE(x.name);
    ParamI* p = e.get_gizmo(x.gizmo)->get_param(index[x.gizmo]++);
    EXPECT_EQ(p->get_name(), x.name);
    EXPECT_EQ(p->get_id(), x.id);
    EXPECT_EQ(p->get_type(), x.type);
    EXPECT_EQ(p->get_style(), x.style);
    EXPECT_EQ(p->get_flags(), x.flags);
  }
  auto* blend = static_cast<ParamIntC*>(e.get_gizmo(1)->get_param(7));
  // Blend is Attributes parameter 7 and carries seven labels, with "Sub" at index 4.
  ASSERT_EQ(blend->get_label_count(), 7);
  EXPECT_STREQ(blend->get_label_text(4), "Sub");
  auto* shader = static_cast<ParamFileC*>(e.get_gizmo(1)->get_param(15));
  EXPECT_EQ(shader->get_class_filter(), PluginClass::CLASS_SHADER_IMPORT);
  // The pivot default resolves to the Transform gizmo's Pivot parameter, and an id that is not a
  // default, such as 5, gives null.
  EXPECT_EQ(e.get_default_param(DEFAULT_PARAM_PIVOT), e.get_gizmo(0)->get_param(1));
  EXPECT_EQ(e.get_default_param(5), nullptr);
}

// Saves an effect with a name, changed values, a gizmo flag and Shader Params of every kind, then
// loads it into a fresh effect. Saving the loaded effect, and saving a copy of it, must reproduce
// the same bytes, so load, save and copy have to agree on every field.
TEST(ImageEffect, SaveAndLoadRoundTripByteForByte) {
  ImageEffectC first;
  first.set_name("logo");
  static_cast<ParamVector2C*>(first.get_gizmo(0)->get_param(0))->set_value(0, {320, 240});
  static_cast<ParamIntC*>(first.get_gizmo(1)->get_param(7))->set_value(0, 5);
  first.get_gizmo(1)->set_flags(0x41);
  add_shader_params(first.shader_params_gizmo());
  const auto bytes = save_effect(first);

  ImageEffectC second;
  // A complete load reports IO_END, not zero.
  EXPECT_EQ(load_effect(second, bytes), FileIO::IO_END);
  EXPECT_EQ(second.get_name(), "logo");
  ASSERT_EQ(second.shader_params_gizmo()->get_param_count(), 5);
  auto* angle = static_cast<ParamFloatC*>(second.shader_params_gizmo()->get_param(0));
  EXPECT_EQ(angle->get_name(), "angle");
  // The band index packed into the float's flags survives the round trip.
  EXPECT_EQ(param_band_index(angle->get_flags()), 4);
  EXPECT_EQ(second.shader_params_gizmo()->get_param(4)->get_type(), PARAM_TYPE_FILE);
  EXPECT_EQ(save_effect(second), bytes);

  ImageEffectC copy;
  copy.copy(&second);
  EXPECT_EQ(save_effect(copy), bytes);
}

// Damaged data: every truncation and a sweep of corrupted bytes load
// without crashing; a stored parameter of an unknown kind fails the load.
TEST(ImageEffect, DamagedDataNeverCrashes) {
  ImageEffectC source;
  add_shader_params(source.shader_params_gizmo());
  const auto bytes = save_effect(source);
  // Every prefix of the saved bytes, from empty up to one byte short, is loaded into a fresh
  // effect.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ImageEffectC e;
    load_effect(e, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto damaged = bytes;
    // XOR with 0xA5 changes four bits of one byte, at each position in turn.
    damaged[i] ^= 0xA5;
    ImageEffectC e;
    load_effect(e, damaged);
  }

  // Hand-built Shader Params chunks, each holding one parameter record with a bad kind or a bad
  // name length. Each must end the load with IO_READ_ERROR and leave no parameter behind.
  struct CaseS {
    const char* name;
    std::uint32_t type;
    std::uint32_t name_length;
  } cases[] = {{"unknown type", 6, 1}, {"name past the data", PARAM_TYPE_FLOAT, 0x7FFFFFFF}};
  for (const CaseS& c : cases) {
    SCOPED_TRACE(c.name);
    FileIO::SaveC save;
    save.begin(nullptr, 0);
    // Stream written here: chunk 0x50 holding the gizmo name and the words 0x40 and 1, then a
    // record of type, id 0, name length and one name byte, and an empty 0x51 chunk.
    save.begin_chunk(0x50, 1);
    save.write_string("Shader Params");
    save.write_value(std::uint32_t{0x40});
    save.write_value(std::uint32_t{1});
    save.write_value(c.type);
    save.write_value(std::int32_t{0});
    save.write_value(c.name_length);
    save.write("x", 1);
    save.begin_chunk(0x51, 1);
    save.end_chunk();
    save.end_chunk();
    ImageEffectC e;
    EXPECT_EQ(load_effect(e, save.take()), FileIO::IO_READ_ERROR);
    // A failed record must not leave a half-read parameter in the gizmo.
    EXPECT_EQ(e.shader_params_gizmo()->get_param_count(), 0);
  }
}

// Builds by hand a stream in a layout the effect's save does not produce. Chunk 0x1000 holds the
// base effect data. Chunk 0x3000 holds a gizmo name and flags in 0x1000 and the Position parameter
// in 0x2000. Chunk 0x4000 holds the Color parameter in 0x7000. The load must take the name and
// both values from it.
TEST(ImageEffect, LoadsTheOlderLayout) {
  ImageEffectC reference;
  static_cast<ParamVector2C*>(reference.get_gizmo(0)->get_param(0))->set_value(0, {10, 20});
  static_cast<ParamColorC*>(reference.get_gizmo(1)->get_param(5))->set_value(0, {0.5f, 0.5f, 0.5f, 1});
  FileIO::SaveC save;
  save.begin(nullptr, 0);
  save.begin_chunk(0x1000, 1);
  // Calls the base-class save, so only the EffectI part is written and none of the effect's own
  // gizmos.
  reference.EffectI::save(&save);
  save.end_chunk();
  save.begin_chunk(0x3000, 1);
  save.begin_chunk(0x1000, 1);
  save.write_string("Old Transform");
  save.write_value(std::uint32_t{0x41});
  save.end_chunk();
  save.begin_chunk(0x2000, 1);
  reference.get_gizmo(0)->get_param(0)->save(&save);
  save.end_chunk();
  save.end_chunk();
  save.begin_chunk(0x4000, 1);
  save.begin_chunk(0x7000, 1);
  reference.get_gizmo(1)->get_param(5)->save(&save);
  save.end_chunk();
  save.end_chunk();

  ImageEffectC e;
  EXPECT_EQ(load_effect(e, save.take()), FileIO::IO_END);
  EXPECT_EQ(e.get_gizmo(0)->get_name(), "Old Transform");
  TivaTypes::Vector2C p;
  static_cast<ParamVector2C*>(e.get_gizmo(0)->get_param(0))->get_value(0, p);
  EXPECT_EQ(p, (TivaTypes::Vector2C{10, 20}));
  // Only red is compared; the reference colour is grey at 0.5.
  EXPECT_FLOAT_EQ(static_cast<ParamColorC*>(e.get_gizmo(1)->get_param(5))->get_color(0).r, 0.5f);
}

// Clearing the shader drops the Shader Params and the "replaced" marks; a
// shader whose program cannot be built here (no context) changes nothing.
TEST(ImageEffect, ShaderChangesMaintainShaderParams) {
  // The file list supplies the handle that the Shader parameter is set to.
  Import::FileListC files;
  auto* shader = new ShaderPlugin::ShaderImportC;
  Import::FileHandleC* file = files.add_file(shader, nullptr);
  ImageEffectC e;
  add_shader_params(e.shader_params_gizmo());
  ParamI* wrap = e.get_gizmo(1)->get_param(3);
  // Puts bit 0x1000 on Wrap; choosing a shader that has no program must clear it again.
  wrap->add_flags(0x1000);
  auto* shader_param = static_cast<ParamFileC*>(e.get_gizmo(1)->get_param(15));

  // An empty source has no program: choosing it is choosing none.
  EXPECT_EQ(shader_param->set_file(0, file), 1);
  EXPECT_EQ(e.shader_params_gizmo()->get_param_count(), 0);
  EXPECT_EQ(wrap->get_flags() & 0x1000, 0u);
  // With the parameters already gone, a second notification from the Shader parameter changes
  // nothing.
  EXPECT_EQ(e.update_notify(shader_param), 0);

  // A notification from another parameter leaves them alone.
  add_shader_params(e.shader_params_gizmo());
  // Wrap is not the Shader parameter, so the five freshly added uniforms must stay.
  EXPECT_EQ(e.update_notify(wrap), 0);
  EXPECT_EQ(e.shader_params_gizmo()->get_param_count(), 5);

  // A source without a context gives a program with no GL object: its
  // uniforms are unknown, so the parameters stay as they are.
  shader->set_source("void main() {}\r\n");
  EXPECT_EQ(e.update_notify(shader_param), 0);
  EXPECT_EQ(e.shader_params_gizmo()->get_param_count(), 5);
}

}  // namespace
