/*
 * Builds the test effect's two gizmos, gives typed access to their parameters, saves and loads the
 * effect and the test picture as version-1 chunks, and builds a sample document in memory. The
 * effect's accessors fetch parameters by position, so the order of add_param calls in make_gizmos
 * fixes what each accessor returns. Save writes chunks that load reads back, and load closes any
 * chunk it does not know without reading it. build_sample_document registers the classes in a
 * factory of its own, fills a document through the same accessors and returns only the saved
 * bytes.
 */
#include "support/test_classes.h"

#include "fileio/load.h"

namespace TestClasses {

using namespace Composition;

namespace {
// Chunk ids for the three parts of a saved effect; save and load must use the same values.
constexpr std::uint32_t CHUNK_BASE = 0x10;
constexpr std::uint32_t CHUNK_TRANSFORM = 0x20;
constexpr std::uint32_t CHUNK_ATTRIBUTES = 0x30;
}  // namespace

TestEffectC::TestEffectC() { make_gizmos(); }
// The snapshot constructor makes no gizmos, so its gizmo pointers stay null until restore hands it
// the source's.
TestEffectC::TestEffectC(Edit::EditableI* snapshot_source) : EffectI(snapshot_source) {}

// Only an effect that is not a snapshot releases its gizmos; a snapshot built by the second
// constructor makes none of its own.
TestEffectC::~TestEffectC() {
  if (!is_snapshot()) {
    Edit::release(transform_gizmo_);
    Edit::release(attributes_gizmo_);
  }
}

void TestEffectC::make_gizmos() {
  using TivaTypes::QuatC;
  using TivaTypes::Vector2C;
  using TivaTypes::Vector3C;
  // Each parameter's id equals its insertion index (0 to 3 here, 0 to 4 below), so the get_param
  // numbers in the accessors line up with these ids.
  transform_gizmo_ = new AutoGizmoC("Transform", this, 1);
  auto* t = transform_gizmo_;
  t->add_param(ParamVector2C::make(t, {.name = "Position", .id = 0, .increment = 0.1f}));
  t->add_param(ParamFloatC::make(t, {.name = "Rotation", .id = 1}));
  t->add_param(ParamVector3C::make(t, {.name = "Scale", .id = 2, .value = {1, 1, 1}}));
  // Orientation starts at the identity quaternion, and each component is limited to [-1, 1].
  t->add_param(ParamQuatC::make(
      t, {.name = "Orientation", .id = 3, .value = {0, 0, 0, 1}, .min = {-1, -1, -1, -1}, .max = {1, 1, 1, 1}}));

  attributes_gizmo_ = new AutoGizmoC("Attributes", this, 2);
  auto* a = attributes_gizmo_;
  a->add_param(ParamFileC::make(a, {.name = "Image", .id = 0, .family = PluginClass::SUPERCLASS_IMAGE}));
  // Mode runs from 0 to its max of 2, and each of those three values gets a label.
  auto* mode = ParamIntC::make(a, {.name = "Mode", .id = 1, .max = 2});
  mode->add_label(0, "Clamp");
  mode->add_label(1, "Repeat");
  mode->add_label(2, "Mirror");
  a->add_param(mode);
  a->add_param(ParamColorC::make(a, {.name = "Color", .id = 2, .value = {1, 1, 1, 1}}));
  a->add_param(ParamFloatC::make(a, {.name = "Opacity", .id = 3, .value = 1, .max = 1}));
  // The unnamed link parameter is what mask() returns.
  a->add_param(ParamLinkC::make(a, {.id = 4, .style = STYLE_REFERENCE}));
}

// The base is copied first, then both gizmos, and then each gizmo is pointed back at this effect
// with set_parent.
void TestEffectC::copy(Edit::EditableI* source) {
  EffectI::copy(source);
  auto* s = static_cast<TestEffectC*>(source);
  transform_gizmo_->copy(s->transform_gizmo_);
  attributes_gizmo_->copy(s->attributes_gizmo_);
  transform_gizmo_->set_parent(this);
  attributes_gizmo_->set_parent(this);
}

// Restore copies no parameter values: it takes over the source's gizmo pointers and then restores
// the base.
void TestEffectC::restore(Edit::EditableI* source) {
  auto* s = static_cast<TestEffectC*>(source);
  transform_gizmo_ = s->transform_gizmo_;
  attributes_gizmo_ = s->attributes_gizmo_;
  EffectI::restore(source);
}

// Index 0 is Transform and 1 is Attributes; any other index gives null, matching the count of 2.
GizmoI* TestEffectC::get_gizmo(int index) {
  return index == 0 ? transform_gizmo_ : index == 1 ? attributes_gizmo_ : nullptr;
}

// A default file lands on the Image parameter at time t.
void TestEffectC::set_default_file(std::int32_t t, Import::FileHandleC* file) { image()->set_file(t, file); }

// Only position, rotation and scale have default roles; every other role returns null.
ParamI* TestEffectC::get_default_param(int role) {
  switch (role) {
    case DEFAULT_PARAM_POSITION: return position();
    case DEFAULT_PARAM_ROTATION: return rotation();
    case DEFAULT_PARAM_SCALE: return scale();
    default: return nullptr;
  }
}

ParamVector2C* TestEffectC::position() const { return static_cast<ParamVector2C*>(transform_gizmo_->get_param(0)); }
ParamFloatC* TestEffectC::rotation() const { return static_cast<ParamFloatC*>(transform_gizmo_->get_param(1)); }
ParamVector3C* TestEffectC::scale() const { return static_cast<ParamVector3C*>(transform_gizmo_->get_param(2)); }
ParamQuatC* TestEffectC::orientation() const { return static_cast<ParamQuatC*>(transform_gizmo_->get_param(3)); }
ParamFileC* TestEffectC::image() const { return static_cast<ParamFileC*>(attributes_gizmo_->get_param(0)); }
ParamIntC* TestEffectC::mode() const { return static_cast<ParamIntC*>(attributes_gizmo_->get_param(1)); }
ParamColorC* TestEffectC::color() const { return static_cast<ParamColorC*>(attributes_gizmo_->get_param(2)); }
ParamFloatC* TestEffectC::opacity() const { return static_cast<ParamFloatC*>(attributes_gizmo_->get_param(3)); }
ParamLinkC* TestEffectC::mask() const { return static_cast<ParamLinkC*>(attributes_gizmo_->get_param(4)); }

// Writes three version-1 chunks in order: base, transform, attributes. Only the last end_chunk
// result is returned.
int TestEffectC::save(FileIO::SaveC* save) {
  save->begin_chunk(CHUNK_BASE, 1);
  EffectI::save(save);
  save->end_chunk();
  save->begin_chunk(CHUNK_TRANSFORM, 1);
  transform_gizmo_->save(save);
  save->end_chunk();
  save->begin_chunk(CHUNK_ATTRIBUTES, 1);
  attributes_gizmo_->save(save);
  return save->end_chunk();
}

// Reads chunks until open_chunk stops returning IO_OK. A chunk whose version is not 1, or whose id
// is unknown (say 0x99), is closed unread and skipped. IO_END at the end of the loop becomes
// IO_OK.
int TestEffectC::load(FileIO::LoadC* load) {
  int result = load->open_chunk();
  while (result == FileIO::IO_OK) {
    int chunk_result = FileIO::IO_OK;
    if (load->get_chunk_version() == 1) {
      switch (load->get_chunk_id()) {
        case CHUNK_BASE: chunk_result = EffectI::load(load); break;
        case CHUNK_TRANSFORM: chunk_result = transform_gizmo_->load(load); break;
        case CHUNK_ATTRIBUTES: chunk_result = attributes_gizmo_->load(load); break;
        default: break;
      }
    }
    load->close_chunk();
    // A part that returns IO_END is not treated as a failure; any other result stops the load with
    // that value.
    if (chunk_result != FileIO::IO_OK && chunk_result != FileIO::IO_END) return chunk_result;
    result = load->open_chunk();
  }
  return result == FileIO::IO_END ? FileIO::IO_OK : result;
}

// Copies the four fields directly, with no call to a base copy.
void TestImportableC::copy(Edit::EditableI* source) {
  auto* s = static_cast<TestImportableC*>(source);
  name_ = s->name_;
  width_ = s->width_;
  height_ = s->height_;
  duration_ = s->duration_;
}

// With name "pic.png" and a size of 64 x 32 this gives "(TEST) pic.png 64 x 32".
std::string TestImportableC::get_info_text() {
  return "(TEST) " + name_ + " " + std::to_string(width_) + " x " + std::to_string(height_);
}

// One chunk, 0x1000 version 1, holding the name, width, height and duration in that order; load
// reads them back in the same order.
int TestImportableC::save(FileIO::SaveC* save) {
  save->begin_chunk(0x1000, 1);
  save->write_string(name_);
  save->write_value(width_);
  save->write_value(height_);
  save->write_value(duration_);
  return save->end_chunk();
}

int TestImportableC::load(FileIO::LoadC* load) {
  int result = load->open_chunk();
  while (result == FileIO::IO_OK) {
    int chunk_result = FileIO::IO_OK;
    if (load->get_chunk_id() == 0x1000 && load->get_chunk_version() == 1) {
      load->read_string(name_);
      load->read_value(width_);
      load->read_value(height_);
      // Only the result of the last read is checked.
      chunk_result = load->read_value(duration_);
    }
    load->close_chunk();
    // Unlike the effect's load, any result other than IO_OK from the chunk stops the load here.
    if (chunk_result != FileIO::IO_OK) return chunk_result;
    result = load->open_chunk();
  }
  return result == FileIO::IO_END ? FileIO::IO_OK : result;
}

void register_test_classes(PluginClass::FactoryC& factory) {
  // The descriptors are static, so the pointers given to the factory stay valid after this
  // function returns.
  static DescC<TestEffectC> effect(TEST_EFFECT_ID, PluginClass::SUPERCLASS_EFFECT, "Test Effect");
  static DescC<TestImportableC> importable(TEST_IMPORTABLE_ID, PluginClass::SUPERCLASS_IMAGE, "Test Picture");
  static DescC<TestDeviceC> device(TEST_DEVICE_ID, PluginClass::SUPERCLASS_GRAPHICSDEVICE, "Test Device");
  factory.register_class(&effect);
  factory.register_class(&importable);
  factory.register_class(&device);
}

// Saves into a fresh SaveC and hands back its bytes.
std::vector<std::uint8_t> save_document(Document::DocumentC& document) {
  FileIO::SaveC save;
  document.save_document(&save);
  return save.take();
}

// The factory and document are locals and are gone on return; only the saved bytes leave this
// function.
std::vector<std::uint8_t> build_sample_document() {
  PluginClass::FactoryC factory;
  register_test_classes(factory);
  Document::DocumentC doc(&factory);
  doc.set_music_path("music\\track.mp3");
  doc.get_device_context()->add_device(new TestDeviceC);

  Import::FileListC* files = doc.get_file_list();
  files->add_folder("Pictures", nullptr);
  auto* picture = new TestImportableC;
  picture->set_file_name("pic.png");
  picture->set_size(64, 32);
  picture->set_duration(1000);
  // The folder is entry 0 and this picture entry 1, the indices used by set_parent_index here and
  // by get_file(1) below.
  files->add_file(picture, nullptr)->set_parent_index(0);

  SceneC* scene = doc.get_scene();
  scene->set_name("Main Scene");
  scene->set_layout_size(320, 200);
  scene->set_length(8192);
  scene->set_beats_per_minute(136);
  scene->set_edit_accuracy(8);
  scene->set_extra_value(5);
  scene->set_background({0.25f, 0.5f, 0.75f, 1.0f});
  scene->add_marker(10, "start", 1);
  scene->add_marker(20, "drop", 2);

  auto* layer = new LayerC(scene);
  layer->set_name("Layer 1");
  layer->get_time_segment()->add_key(0);
  // The layer's keys at 0 and 8192 span the whole scene length set above.
  layer->get_time_segment()->add_key(8192);
  scene->add_layer(layer);

  auto* bottom = new TestEffectC;
  bottom->set_name("bottom");
  bottom->get_time_segment()->add_key(0);
  bottom->get_time_segment()->add_key(4096);
  layer->insert_effect(bottom);

  // Top is inserted after bottom, with a segment offset of 100 and keys from 100 to 8192.
  auto* top = new TestEffectC;
  top->set_name("top");
  top->get_time_segment()->set_offset(100);
  top->get_time_segment()->add_key(100);
  top->get_time_segment()->add_key(8192);
  layer->insert_effect(top);

  // PARAM_ANIMATED is set before the keyed values, so position goes from (0,0) at 0 to (100,50) at
  // 1000.
  top->position()->add_flags(PARAM_ANIMATED);
  top->position()->set_value(0, {0, 0});
  top->position()->set_value(1000, {100, 50});
  top->opacity()->add_flags(PARAM_ANIMATED);
  top->opacity()->set_value(0, 0.0f);
  top->opacity()->set_value(2000, 1.0f);
  top->orientation()->add_flags(PARAM_ANIMATED);
  top->orientation()->set_value(0, {0, 0, 0, 1});
  // 0.70710678 is the square root of one half, so this key is a quarter turn about z.
  top->orientation()->set_value(1000, {0, 0, 0.70710678f, 0.70710678f});
  // Mode and colour get no animated flag, so each holds one value set at time 0.
  top->mode()->set_value(0, 1);
  top->color()->set_value(0, {1, 0.5f, 0.25f, 1});
  top->image()->set_file(0, files->get_file(1));
  top->image()->set_time_offset(0, 10);
  bottom->image()->add_flags(PARAM_ANIMATED);
  bottom->image()->set_file(0, files->get_file(1));
  // Bottom's image is the picture from time 0 and no file from time 500.
  bottom->image()->set_file(500, nullptr);
  bottom->mask()->add_link(top);
  return save_document(doc);
}

}  // namespace TestClasses
