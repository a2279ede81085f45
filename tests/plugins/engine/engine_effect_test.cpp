// The engine effect without a context: its identity and registration, the
// gizmos it exposes and the camera labels it makes, following "Model" and
// program changes, its box and hit test, storage byte for byte, and a
// document holding an engine scene through save, load and `info`.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/import/file_handle.h"
#include "composition/import/file_list.h"
#include "composition/layer.h"
#include "composition/param_file.h"
#include "composition/param_int.h"
#include "composition/param_vector2.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/time_context.h"
#include "document/document.h"
#include "engine/engine_test_scenes.h"
#include "engine/mesh.h"
#include "engine/rmd_test_support.h"
#include "engine/scene.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "foundation/plugin_class/factory.h"
#include "plugins/builtin_classes.h"
#include "plugins/engine/engine_desc.h"
#include "plugins/engine/engine_effect.h"
#include "plugins/shader/shader_import.h"
#include "support/wrapped_chunks.h"
#include "tools/inspect/document_info.h"

namespace {

using namespace Composition;
using EnginePlugin::EngineEffectC;
using EnginePlugin::RMDImportC;

// A document with the built-in classes and an OpenGL device that is never
// opened: enough for effects to find a viewport.
struct DocumentFixture {
  // The factory is declared before the document, so it is destroyed after it, and the document
  // never outlives the classes it was built from.
  PluginClass::FactoryC factory;
  std::unique_ptr<Document::DocumentC> document;
  // Without the device, for a document that loads its own.
  explicit DocumentFixture(bool with_device = true) {
    Plugins::register_builtin_classes(factory);
    document = std::make_unique<Document::DocumentC>(&factory);
    // The OpenGL device is only added, never opened; that is enough for effects to find a viewport
    // without a GL context.
    if (with_device)
      document->get_device_context()->add_device(
          static_cast<TivaSystem::DeviceInterfaceI*>(factory.create(PluginClass::CLASS_OPENGL_DEVICE)));
  }
  TivaSystem::DemoInterfaceC* demo() const { return document->get_demo_interface(); }
  Import::FileListC& files() const { return *document->get_file_list(); }
  // The sample scene block of the reader tests, as a file of the document.
  Import::FileHandleC* add_sample() {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    auto* importer = new RMDImportC;
    EXPECT_TRUE(EngineTest::load_succeeded(EngineTest::load_block(*importer, EngineTest::build_sample().bytes).result));
    return files().add_file(importer, nullptr);
  }
};

// Both helpers look the attribute parameters up by id and cast them to the type the effect gives
// them.
ParamFileC* model_of(EngineEffectC& effect) {
  return static_cast<ParamFileC*>(effect.attributes_gizmo()->get_param_by_id(EngineEffectC::ATTR_MODEL));
}
ParamIntC* camera_of(EngineEffectC& effect) {
  return static_cast<ParamIntC*>(effect.attributes_gizmo()->get_param_by_id(EngineEffectC::ATTR_CAMERA));
}

std::vector<std::string> exposed_names(EngineEffectC& effect) {
  std::vector<std::string> names;
  // Gizmos from FIRST_EXPOSED_GIZMO onwards are the ones taken from the model scene; the gizmos
  // below it are the effect's own.
  for (int i = EngineEffectC::FIRST_EXPOSED_GIZMO; i < effect.get_gizmo_count(); ++i)
    names.push_back(effect.get_gizmo(i)->get_name());
  return names;
}

TEST(EngineEffect, DescribesItselfAndJoinsTheFirstGroup) {
  auto* desc = EnginePlugin::EngineDescC::instance();
  // The class id is compared against both of its 32-bit halves.
  EXPECT_EQ(desc->get_class_id(), PluginClass::ClassIdC(0x5524422C, 0x17E0432A));
  EXPECT_EQ(desc->get_super_class_id(), PluginClass::SUPERCLASS_EFFECT);
  EXPECT_STREQ(desc->get_name(), "");
  ASSERT_EQ(desc->get_required_device_count(), 1);
  EXPECT_EQ(*desc->get_required_device(0), PluginClass::CLASS_OPENGL_DEVICE);

  // Device, shader, image, PNG, engine effect, scene importer, post effect.
  PluginClass::FactoryC factory;
  Plugins::register_first_group(factory);
  // In the first group the engine effect is the fifth class and its scene importer the sixth, as
  // the list above gives.
  ASSERT_EQ(factory.get_class_count(), 7);
  EXPECT_EQ(factory.get_class(4)->get_class_id(), PluginClass::CLASS_ENGINE_EFFECT);
  EXPECT_EQ(factory.get_class(5)->get_class_id(), PluginClass::CLASS_RMD_IMPORT);

  Edit::DataBlockI* made = factory.create(PluginClass::CLASS_ENGINE_EFFECT);
  auto* effect = static_cast<EngineEffectC*>(made);
  EXPECT_STREQ(effect->get_class_name(), "Simple Engine");
  // With no model the effect has only its transform and attributes gizmos, and an index past them
  // gives null.
  ASSERT_EQ(effect->get_gizmo_count(), 2);
  EXPECT_EQ(effect->get_gizmo(0)->get_name(), "Transform");
  EXPECT_EQ(effect->get_gizmo(1)->get_name(), "Attributes");
  EXPECT_EQ(effect->get_gizmo(2), nullptr);
  // id, name, type, style of every parameter, gizmo by gizmo.
  const struct {
    int gizmo, id;
    const char* name;
    std::uint32_t type;
    std::int32_t style;
  } params[] = {{0, 0, "Position", PARAM_TYPE_VECTOR2, 0x81}, {0, 1, "Pivot", PARAM_TYPE_VECTOR2, 0x301},
                {0, 2, "Scale", PARAM_TYPE_VECTOR2, 0x21},    {1, 0, "Model", PARAM_TYPE_FILE, 0},
                {1, 1, "Camera", PARAM_TYPE_INT, 2},          {1, 2, "skybox", PARAM_TYPE_FILE, 0}};
  for (const auto& p : params) {
    auto* gizmo = static_cast<AutoGizmoC*>(effect->get_gizmo(p.gizmo));
    EXPECT_EQ(gizmo->get_id(), p.gizmo);
    EXPECT_EQ(gizmo->get_parent(), effect);
    ParamI* param = gizmo->get_param_by_id(p.id);
    ASSERT_NE(param, nullptr) << p.name;
    EXPECT_EQ(param->get_name(), p.name);
    EXPECT_EQ(param->get_type(), p.type) << p.name;
    EXPECT_EQ(param->get_style(), p.style) << p.name;
  }
  // Before any model is chosen, the camera parameter's only label is the no-camera choice.
  EXPECT_STREQ(camera_of(*effect)->get_label_text(0), "No Camera");
  EXPECT_EQ(effect->get_default_param(DEFAULT_PARAM_POSITION)->get_name(), "Position");
  EXPECT_EQ(effect->get_default_param(DEFAULT_PARAM_SCALE)->get_name(), "Scale");
  EXPECT_EQ(effect->get_default_param(DEFAULT_PARAM_PIVOT)->get_name(), "Pivot");
  // The effect has no rotation parameter, so that default is null.
  EXPECT_EQ(effect->get_default_param(DEFAULT_PARAM_ROTATION), nullptr);
  // The effect was made by the factory, so it is released through the data block interface.
  made->release();
}

TEST(EngineEffect, ExposesTheModelScenesGizmosAndNamesItsCameras) {
  DocumentFixture f;
  Import::FileHandleC* file = f.add_sample();
  auto effect = std::make_unique<EngineEffectC>();
  // The model is set before initialise, so initialise builds the scene gizmos from it straight
  // away.
  model_of(*effect)->set_file(0, file);
  effect->initialise(1, f.demo());

  // Node order (preorder of the hierarchy), each node's transform first.
  EXPECT_EQ(exposed_names(*effect),
            (std::vector<std::string>{"Scene Parameters", "Box01_XForm", "Box01_part_0", "Camera01_XForm",
                                      "Camera01_Attribs", "Omni01_XForm", "Omni01_Attribs", "Spot01_XForm",
                                      "Spot01_Attribs", "Target01_XForm", "Fountain01_XForm"}));
  EXPECT_EQ(effect->get_gizmo(1), effect->attributes_gizmo());
  EXPECT_EQ(effect->get_gizmo(effect->get_gizmo_count()), nullptr);
  // Every exposed gizmo names the effect as its parent while the effect is alive.
  for (GizmoI* gizmo : effect->get_exposed_gizmos()) EXPECT_EQ(gizmo->get_parent(), effect.get()) << gizmo->get_name();

  ParamIntC* camera = camera_of(*effect);
  // The camera's name, and past it the value that draws without one.
  ASSERT_EQ(camera->get_label_count(), 2);
  EXPECT_EQ(camera->get_label_key(0), 0);
  EXPECT_STREQ(camera->get_label_text(0), "Camera01");
  EXPECT_EQ(camera->get_label_key(1), 1);
  EXPECT_STREQ(camera->get_label_text(1), "No Camera");
  EXPECT_EQ(camera->get_min(), 0);
  EXPECT_EQ(camera->get_max(), 1);

  DemoEngine::Scene* scene = effect->model_scene(0);
  ASSERT_NE(scene, nullptr);
  // The scene is set to count time in the document's ticks per second.
  EXPECT_EQ(scene->get_composition_ticks_per_second(),
            static_cast<float>(f.document->get_time_context()->get_ticks_per_second()));

  // Gone with the effect, the gizmos no longer name it.
  const std::vector<GizmoI*> exposed = effect->get_exposed_gizmos();
  // The pointers are read after the effect is destroyed, so the gizmos must stay valid past it
  // while their parent is reset to null.
  effect.reset();
  for (GizmoI* gizmo : exposed) EXPECT_EQ(gizmo->get_parent(), nullptr) << gizmo->get_name();
}

TEST(EngineEffect, FollowsModelAndProgramChanges) {
  DocumentFixture f;
  Import::FileHandleC* sample = f.add_sample();
  // An importer that has loaded nothing gives a file with no scene.
  auto* empty = new RMDImportC;
  Import::FileHandleC* no_scene = f.files().add_file(empty, nullptr);
  EngineEffectC effect;
  effect.initialise(1, f.demo());
  EXPECT_EQ(effect.get_gizmo_count(), 2) << "no model yet";

  // Choosing the model initialises the effect with it.
  ParamFileC* model = model_of(effect);
  EXPECT_EQ(effect.update_notify(model), 1);
  // Setting the file alone re-initialises the effect: 2 own gizmos plus the 11 scene gizmos listed
  // in the previous test give 13.
  model->set_file(0, sample);
  ASSERT_EQ(effect.get_gizmo_count(), 13);
  const std::vector<GizmoI*> first = effect.get_exposed_gizmos();

  // A program change in a part gizmo remakes the list.
  AutoGizmoC* part = nullptr;
  for (GizmoI* g : first)
    if (g->get_name() == "Box01_part_0") part = static_cast<AutoGizmoC*>(g);
  ASSERT_NE(part, nullptr);
  // The first parameter of a part gizmo is its program parameter.
  ParamI* program = part->get_param(0);
  ASSERT_EQ(program->get_name(), DemoEngine::Mesh::PROGRAM_PARAM);
  effect.update_notify(program);
  // After a program change the list is compared by pointer, so it must be rebuilt from the same
  // gizmos, not from new ones.
  EXPECT_EQ(effect.get_exposed_gizmos(), first);

  // A file without scene empties the list, and the old gizmos let go.
  model->set_file(0, no_scene);
  EXPECT_EQ(effect.get_gizmo_count(), 2);
  // Gizmos from the dropped scene no longer name the effect as their parent.
  for (GizmoI* gizmo : first) EXPECT_EQ(gizmo->get_parent(), nullptr);
}

TEST(EngineEffect, CornersFollowTheTransformAndHitTestIsHalfOpen) {
  DocumentFixture f;
  TivaSystem::GraphicsDeviceI* device = nullptr;
  TivaSystem::GraphicsViewportI* viewport = nullptr;
  auto* gl = f.document->get_device_context()->find_device(PluginClass::CLASS_OPENGL_DEVICE);
  device = static_cast<TivaSystem::GraphicsDeviceI*>(gl);
  viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device->query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  // A 64 by 32 layout gives the box half extents of 32 and 16.
  viewport->set_layout({{0, 0}, {64, 32}});
  EngineEffectC effect;
  effect.initialise(1, f.demo());
  auto set = [&](int id, TivaTypes::Vector2C v) {
    static_cast<ParamVector2C*>(effect.transform_gizmo()->get_param_by_id(id))->set_value(0, v);
  };
  set(EngineEffectC::TRANSFORM_POSITION, {10, 0});
  set(EngineEffectC::TRANSFORM_PIVOT, {1, 1});
  set(EngineEffectC::TRANSFORM_SCALE, {2, 2});
  // No model: the box is laid out, nothing is drawn (and no GL is touched).
  effect.do_frame(0);
  // Each corner is (half extent + pivot) * scale + position: the first is ((-32 + 1) * 2 + 10,
  // (-16 + 1) * 2) = (-52, -30), and the third is (76, 34).
  const TivaTypes::Vector2C* c = effect.get_corners();
  EXPECT_EQ(c[0], TivaTypes::Vector2C((-32 + 1) * 2 + 10, (-16 + 1) * 2));
  EXPECT_EQ(c[2], TivaTypes::Vector2C((32 + 1) * 2 + 10, (16 + 1) * 2));
  // With positive scale and no rotation the first and third corners are the bounding box's minimum
  // and maximum.
  EXPECT_EQ(effect.get_bounding_box().min, c[0]);
  EXPECT_EQ(effect.get_bounding_box().max, c[2]);

  const struct {
    TivaTypes::Vector2C point;
    bool inside;
  } cases[] = {{{0, 0}, true},   {{80, 0}, false}, {{-60, 0}, false}, {{0, -30}, true},
               {{0, 34}, false}, {{-52, 0}, true}, {{76, 0}, false}};
  // Points on the minimum edge, such as (-52, 0) and (0, -30), are inside; points on the maximum
  // edge, (76, 0) and (0, 34), are outside.
  for (const auto& h : cases) EXPECT_EQ(effect.hit_test(h.point), h.inside) << h.point.x << ", " << h.point.y;
}

TEST(EngineEffect, SavesWhatItLoads) {
  DocumentFixture f;
  Import::FileHandleC* sample = f.add_sample();
  // The saved model reference is this identifier; after loading it is resolved by looking up that
  // index in the file list.
  sample->set_identifier(0);
  EngineEffectC effect;
  effect.set_name("Sky");
  model_of(effect)->set_file(0, sample);
  effect.initialise(1, f.demo());
  // With the sample's one camera, value 1 is the no-camera choice.
  camera_of(effect)->set_value(0, 1);
  auto* position =
      static_cast<ParamVector2C*>(effect.transform_gizmo()->get_param_by_id(EngineEffectC::TRANSFORM_POSITION));
  // The position is animated with keys at ticks 0 and 100, so its controller and both key values
  // are saved too.
  position->add_flags(PARAM_ANIMATED);
  position->get_controller()->add_key_at_time(0, false);
  position->set_value(0, {3, 4});
  position->get_controller()->add_key_at_time(100, false);
  position->set_value(100, {-5, 6});

  const TestSupport::Bytes saved = TestSupport::save_wrapped(effect);
  EngineEffectC loaded;
  {
    // Loaded as the document loads it: file references resolved afterwards.
    FileIO::LoadMemC load(nullptr);
    // The wrapped bytes are loaded with an empty file name.
    ASSERT_EQ(load.open_memory(saved.data(), static_cast<std::uint32_t>(saved.size()), "", 0), FileIO::IO_OK);
    // The chunk that wraps the effect is opened before the effect reads its own chunks.
    ASSERT_EQ(load.open_chunk(), FileIO::IO_OK);
    const int result = loaded.load(&load);
    // Either result is accepted; both mean the effect read everything.
    EXPECT_TRUE(result == FileIO::IO_OK || result == FileIO::IO_END) << result;
    // The model is the only file reference, so exactly one patch is left to fill after loading.
    ASSERT_EQ(load.get_file_patch_count(), 1);
    *load.get_file_patch_address(0) = f.files().get_file(load.get_file_patch_index(0));
  }
  // The loaded effect saves back byte for byte, key animation included.
  EXPECT_EQ(TestSupport::save_wrapped(loaded), saved);
  EXPECT_EQ(model_of(loaded)->get_file_handle(0), sample);
  EXPECT_EQ(loaded.get_name(), "Sky");
  EXPECT_EQ(camera_of(loaded)->get_int(0), 1);
  TivaTypes::Vector2C at;
  // Reading at tick 100 gives the second key's value.
  static_cast<ParamVector2C*>(loaded.transform_gizmo()->get_param_by_id(0))->get_value(100, at);
  EXPECT_EQ(at, TivaTypes::Vector2C(-5, 6));
}

// A document with a program, an engine scene built in code and an engine
// effect on a layer: saved, loaded by the factory's classes and saved again
// it is the same bytes, and `info` summarises the scene.
TEST(EngineDocument, SurvivesSaveAndLoadAndIsSummarised) {
  std::vector<std::uint8_t> first;
  {
    // The first document is destroyed before the second loads its bytes, so nothing is shared
    // between them.
    DocumentFixture f;
    // A program whose two stages are separated by the //SPLIT marker.
    auto* shader = new ShaderPlugin::ShaderImportC;
    shader->set_file_name("lit.shader");
    shader->set_source("void main() {}\n//SPLIT\nvoid main() {}\n");
    Import::FileHandleC* program = f.files().add_file(shader, nullptr);
    DemoEngine::Scene scene;
    scene.set_time_base(1, 64);
    // The material refers to the program file, which links the scene file to the shader file.
    const std::int32_t material = EngineTest::add_material(scene, program, {1, 0.5f, 0.25f});
    DemoEngine::Mesh* box = EngineTest::add_mesh(scene);
    EngineTest::set_box(*box->add_part(), material, {0, 0, 0}, 3);
    DemoEngine::Node* target = EngineTest::add_node(scene, "Box", {0, 0, 0}, box);
    EngineTest::add_omni(scene, "Lamp", {0, -1000, 0}, {1, 1, 1, 1});
    EngineTest::add_camera(scene, "Camera", {-10, -10, 0}, target);
    scene.link_objects();
    scene.attach_gizmos();
    Import::FileHandleC* model = EngineTest::add_scene_file(f.files(), scene, "box.3ds");
    ASSERT_NE(model, nullptr);

    auto* layer = new LayerC(f.document->get_scene());
    // Layer and effect both get keys at 0 and 1000 so their time segments are saved.
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(1000);
    f.document->get_scene()->add_layer(layer);
    auto* effect = new EngineEffectC;
    effect->get_time_segment()->add_key(0);
    effect->get_time_segment()->add_key(1000);
    model_of(*effect)->set_file(0, model);
    layer->insert_effect(effect);

    FileIO::SaveC save;
    // A result of 0 means the save succeeded.
    ASSERT_EQ(f.document->save_document(&save), 0);
    first = save.take();
  }
  // The second document has no device added, so the device it uses comes only from the loaded
  // data.
  DocumentFixture g(false);
  ASSERT_EQ(g.document->load_from_memory(first.data(), static_cast<std::uint32_t>(first.size())), 0);
  // A clean load leaves no messages.
  EXPECT_TRUE(g.document->get_load_messages().empty());
  FileIO::SaveC again;
  ASSERT_EQ(g.document->save_document(&again), 0);
  // The load and resave reproduce the first save byte for byte.
  EXPECT_EQ(again.take(), first);

  Composition::EffectI* effect = g.document->get_scene()->get_layer(0)->get_effect(0);
  EXPECT_EQ(effect->get_class_id(), PluginClass::CLASS_ENGINE_EFFECT);
  // The model scene exists only if the file reference was resolved after loading.
  EXPECT_NE(static_cast<EngineEffectC*>(effect)->model_scene(0), nullptr) << "the reference was resolved";

  const nlohmann::json info = Tools::document_to_json(*g.document, 0);
  // The shader file was added first, so the scene file is at index 1.
  const nlohmann::json& summary = info["files"][1]["engine_scene"];
  // The box's six faces of four vertices each give 24 vertices and 12 triangles.
  EXPECT_EQ(summary["nodes"], 4) << "the root and three nodes";
  EXPECT_EQ(summary["meshes"], nlohmann::json::parse(R"([{"node": "Box", "vertices": 24, "triangles": 12}])"));
  EXPECT_EQ(summary["cameras"], nlohmann::json::array({"Camera"}));
  EXPECT_EQ(summary["lights"], nlohmann::json::array({"Lamp"}));
  // 64 frames per second comes from the set_time_base(1, 64) call above.
  EXPECT_EQ(summary["frames_per_second"], 64);
  // The shader file carries no engine scene summary.
  EXPECT_FALSE(info["files"][0].contains("engine_scene"));
  // The text summary repeats the JSON counts in one line.
  EXPECT_NE(
      Tools::document_summary(*g.document, 0).find("4 nodes, 1 meshes (12 triangles), 1 cameras, 1 lights, 64 fps"),
      std::string::npos);
}

}  // namespace
