/*
 * Declares the test effect, importable and device under test-only ids, the DescC template that
 * lets the factory create each of them, and helpers that turn a document into bytes. TestEffectC
 * exposes each gizmo parameter through a typed accessor, which build_sample_document uses to set
 * values before saving. TestImportableC carries only a name, a size and a duration, so documents
 * can refer to a picture with no pixel data behind it. register_test_classes must be called on a
 * factory before it can create these classes by id.
 */
#pragma once
// Small classes the tests register under test-only class ids: an effect
// with one parameter of every kind, an importable, a graphics device and a
// post-process effect. Real class ids are never used for them.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/effect.h"
#include "composition/import/importable.h"
#include "composition/param_color.h"
#include "composition/param_file.h"
#include "composition/param_float.h"
#include "composition/param_int.h"
#include "composition/param_link.h"
#include "composition/param_quat.h"
#include "composition/param_vector2.h"
#include "composition/param_vector3.h"
#include "composition/tiva_system/device_interface.h"
#include "document/document.h"
#include "fileio/save.h"
#include "foundation/plugin_class/class_desc.h"
#include "foundation/plugin_class/factory.h"

namespace TestClasses {

// These ids share their high word with the recording ids, which use low words in the 0x200 range,
// so neither set collides with the other.
inline const PluginClass::ClassIdC TEST_EFFECT_ID{0x7E570000, 0x00000001};
inline const PluginClass::ClassIdC TEST_POST_EFFECT_ID{0x7E570000, 0x00000002};
inline const PluginClass::ClassIdC TEST_IMPORTABLE_ID{0x7E570000, 0x00000003};
inline const PluginClass::ClassIdC TEST_DEVICE_ID{0x7E570000, 0x00000004};

// Gizmo "Transform" (id 1): Position (vector2, id 0), Rotation (float, 1),
// Scale (vector3, 2), Orientation (quat, 3). Gizmo "Attributes" (id 2):
// Image (file, 0), Mode (int, 1, labels), Color (colour, 2), Opacity
// (float [0,1], 3), Mask (link, 4).
class TestEffectC : public Composition::EffectI {
public:
  TestEffectC();
  // Used by create_snapshot_of; this constructor passes the source on to EffectI and builds no
  // gizmos.
  explicit TestEffectC(Edit::EditableI* snapshot_source);
  ~TestEffectC() override;

  Edit::DataBlockI* create() override { return new TestEffectC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new TestEffectC(source); }
  void copy(Edit::EditableI* source) override;
  void restore(Edit::EditableI* source) override;
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  // Must agree with get_gizmo, which answers only for indices 0 and 1.
  int get_gizmo_count() override { return 2; }
  Composition::GizmoI* get_gizmo(int index) override;
  PluginClass::ClassIdC get_class_id() const override { return TEST_EFFECT_ID; }
  const char* get_class_name() const override { return "Test Effect"; }
  void set_default_file(std::int32_t t, Import::FileHandleC* file) override;
  Composition::ParamI* get_default_param(int role) override;
  bool hit_test(const TivaTypes::Vector2C&) override { return false; }
  // Stores every frame time it is given so tests can check which times the frame walk asked for.
  void do_frame(std::int32_t t) override { frames.push_back(t); }
  TivaTypes::BBox2C get_bounding_box() override { return {}; }
  const TivaTypes::Matrix2C* get_transform() override { return &transform_; }

  Composition::ParamVector2C* position() const;
  Composition::ParamFloatC* rotation() const;
  Composition::ParamVector3C* scale() const;
  Composition::ParamQuatC* orientation() const;
  Composition::ParamFileC* image() const;
  Composition::ParamIntC* mode() const;
  Composition::ParamColorC* color() const;
  Composition::ParamFloatC* opacity() const;
  Composition::ParamLinkC* mask() const;

  // Times appear in call order and are never cleared by this class.
  std::vector<std::int32_t> frames;

private:
  void make_gizmos();

  Composition::AutoGizmoC* transform_gizmo_ = nullptr;
  Composition::AutoGizmoC* attributes_gizmo_ = nullptr;
  TivaTypes::Matrix2C transform_;
};

// An image importable that reports a size and duration but has no pixels: its data getters return
// zero or null and bind_texture does nothing.
class TestImportableC : public Import::ImportableImageI {
public:
  TestImportableC() = default;
  explicit TestImportableC(Edit::EditableI* snapshot_source) : Import::ImportableImageI(snapshot_source) {}

  Edit::DataBlockI* create() override { return new TestImportableC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new TestImportableC(source); }
  void copy(Edit::EditableI* source) override;
  // Restore is the same as copy: all four fields are taken from the source.
  void restore(Edit::EditableI* source) override { copy(source); }
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  const char* get_file_name() override { return name_.c_str(); }
  // A null name is stored as an empty string.
  void set_file_name(const char* name) override { name_ = name ? name : ""; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return TEST_IMPORTABLE_ID; }
  const char* get_class_name() override { return "Test Picture"; }
  std::string get_info_text() override;
  std::int32_t get_duration() override { return duration_; }
  // Dropping this picture into a scene creates the test effect.
  PluginClass::ClassIdC get_default_effect() override { return TEST_EFFECT_ID; }
  float get_width() override { return static_cast<float>(width_); }
  float get_height() override { return static_cast<float>(height_); }
  int get_data_width() override { return 0; }
  int get_data_height() override { return 0; }
  int get_data_pitch() override { return 0; }
  TivaTypes::BBox2C get_tex_rect() override { return {{0, 0}, {1, 1}}; }
  int get_data_bpp() override { return 0; }
  std::uint8_t* get_data() override { return nullptr; }
  void bind_texture(TivaSystem::GraphicsDeviceI*, int, std::uint32_t) override {}

  void set_size(std::int32_t w, std::int32_t h) {
    width_ = w;
    height_ = h;
  }
  void set_duration(std::int32_t d) { duration_ = d; }

private:
  std::string name_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  // A duration of -1 is kept until set_duration sets a real one.
  std::int32_t duration_ = -1;
};

// A device with no behaviour that registers as a graphics driver; its save and load write and read
// nothing and return 0.
class TestDeviceC : public TivaSystem::DeviceInterfaceI {
public:
  Edit::DataBlockI* create() override { return new TestDeviceC; }
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_GRAPHICSDEVICE; }
  PluginClass::ClassIdC get_class_id() override { return TEST_DEVICE_ID; }
  const char* get_class_name() override { return "Test Device"; }
  bool is_driver() override { return true; }
  std::uint32_t save(FileIO::SaveC*) override { return 0; }
  std::uint32_t load(FileIO::LoadC*) override { return 0; }
};

// A descriptor for any of the above.
template <typename T>
class DescC : public PluginClass::ClassDescC {
public:
  // The name is kept as a pointer, not copied, so it must outlive the descriptor; the callers here
  // pass string literals.
  DescC(PluginClass::ClassIdC id, PluginClass::SuperClassIdC super, const char* name)
      : id_(id), super_(super), name_(name) {}
  Edit::DataBlockI* create() override { return new T; }
  int get_class_type() override { return 1; }
  PluginClass::ClassIdC get_class_id() override { return id_; }
  PluginClass::SuperClassIdC get_super_class_id() override { return super_; }
  const char* get_name() override { return name_; }
  // The description reuses the name.
  const char* get_description() override { return name_; }

private:
  PluginClass::ClassIdC id_;
  PluginClass::SuperClassIdC super_;
  const char* name_;
};

// Registers the test effect, importable and device.
void register_test_classes(PluginClass::FactoryC& factory);

// Builds a document in memory with the test classes: folder, picture, the
// test device, one layer with effects, keys on every parameter kind.
struct SampleS {
  std::vector<std::uint8_t> bytes;
};
// Registers the test classes in a local factory and returns the saved document's bytes.
std::vector<std::uint8_t> build_sample_document();

// Saves a document to bytes.
std::vector<std::uint8_t> save_document(Document::DocumentC& document);

}  // namespace TestClasses
