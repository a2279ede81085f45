#pragma once
// A scene used as a picture ("Scene to Image"): renders a scene file into a
// buffer that any image effect shows like a PNG file. The buffer is its own,
// sized like the scene's layout, or the one of a shared buffer file chosen
// as its target. It renders during eval_state, before the caller draws, and
// only when the requested time (plus the stored time offset) differs from
// the last one: two image effects showing it at one time cost one rendering.
// The scene's time loops over its length as in the scene effect.
//
// A picture asked for while it renders (its scene shows the picture
// itself, directly or through other scenes) does not render again: the
// recursion ends after one level, whatever the times. From then on it
// renders into a spare buffer of the same size and swaps, so that inside
// itself it shows its previous picture, as a feedback effect wants. Depth
// and count of nested walks are bounded by Runtime::NestedSceneGuardC; a
// refused scene leaves the picture as it was.
//
// Storage: chunk 0x1000 version 2 (name, scene file index, target file
// index, -1 for none; version 1 has no target), chunk 0x1001 (time offset).
//
// Ownership: the importable owns its own buffer (a snapshot shares its
// source's and never makes or releases one); the two files are the file
// list's. Making, rendering and releasing the buffer need the graphics
// device's context current.
#include <cstdint>
#include <limits>
#include <string>

#include "composition/import/scene_picture.h"
#include "runtime/scene_renderer.h"

namespace Composition {
class SceneC;
}
namespace TivaSystem {
class GraphicsBufferI;
class GraphicsDeviceI;
}  // namespace TivaSystem

namespace ScenePlugin {

class SceneToImageImportC : public Import::ScenePictureI {
public:
  // The last time when nothing has been rendered yet.
  static constexpr std::int32_t NEVER = std::numeric_limits<std::int32_t>::max();

  SceneToImageImportC() = default;
  explicit SceneToImageImportC(Edit::EditableI* snapshot_source) : Import::ScenePictureI(snapshot_source) {}
  ~SceneToImageImportC() override;

  // Edit::DataBlockI / EditableI
  Edit::DataBlockI* create() override { return new SceneToImageImportC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new SceneToImageImportC(source); }
  // Makes sure of the own buffer; the next eval_state renders.
  void set_mark(std::uint8_t mark) override;
  // Files and name; the copy makes its own buffer when it needs one.
  void copy(Edit::EditableI* source) override;
  // Files, name and the source's buffer; then, unless a snapshot, makes
  // sure of the own buffer and renders at the next eval_state.
  void restore(Edit::EditableI* source) override;
  // A change of the scene file renders again at the next eval_state; a
  // change of the target file also resizes or drops the own buffer.
  int update_notify(Edit::EditableI* changed) override;
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  // Import::ImportableI
  const char* get_file_name() override { return name_.c_str(); }
  void set_file_name(const char* name) override { name_ = name ? name : ""; }
  // Named "Scene to Image".
  bool create_empty(TivaSystem::DemoInterfaceC* demo) override;
  bool is_generated() override { return true; }
  // Reason 1 makes the own buffer (when there is no target file) and
  // renders at the next eval_state.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  // 0: the scene file, 1: the target file (either may be null).
  int get_reference_count() override { return 2; }
  Import::FileHandleC* get_reference(int index) override;
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SCENE_TO_IMAGE_IMPORT; }
  const char* get_class_name() override { return "Scene to Image"; }
  // "W x H" of the scene's layout; empty without a scene.
  std::string get_info_text() override;
  // Renders the scene at t + time offset into the target, unless that is
  // the time rendered last. Switches the device's render target and back.
  void eval_state(std::int32_t t) override;
  // The scene's length; 0 without a scene.
  std::int32_t get_duration() override;
  float get_last_frame() override;
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_IMAGE_EFFECT; }
  bool equals(Import::ImportableI*) override { return false; }

  // Import::ImportableImageI: the scene's layout size; no pixels in memory.
  float get_width() override;
  float get_height() override;
  int get_data_width() override { return 0; }
  int get_data_height() override { return 0; }
  int get_data_pitch() override { return 0; }
  // The part of the texture that holds the picture: the target's buffer's
  // when there is a target file, the own buffer's otherwise.
  TivaTypes::BBox2C get_tex_rect() override;
  int get_data_bpp() override { return 0; }
  std::uint8_t* get_data() override { return nullptr; }
  // The target file's buffer, or the own one; nothing without a buffer.
  void bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) override;

  // Import::ScenePictureI. Changing a file renders again at the next
  // eval_state and makes sure of the own buffer.
  Import::FileHandleC* get_scene_file() const override { return scene_file_; }
  void set_scene_file(Import::FileHandleC* file) override;
  Import::FileHandleC* get_target_file() const override { return target_file_; }
  void set_target_file(Import::FileHandleC* file) override;
  std::int32_t get_time_offset() const override { return time_offset_; }
  void set_time_offset(std::int32_t ticks) override { time_offset_ = ticks; }

  // The own buffer (null with a target file, before initialise, or when it
  // could not be made).
  TivaSystem::GraphicsBufferI* get_own_buffer() const { return own_buffer_; }
  // How many times the scene was rendered; for tests and diagnostics.
  std::int64_t get_render_count() const { return render_count_; }

private:
  // Everything but the buffer, which copy and restore take differently.
  void take_settings(const SceneToImageImportC& source);
  Composition::SceneC* scene() const;
  // The shared buffer importable of the target file, when it is one.
  Import::RenderBufferImportableI* target_importable() const;
  void ensure_own_buffer();
  void release_own_buffer();
  void ensure_spare_buffer(TivaSystem::GraphicsDeviceI& device);
  void release_spare_buffer();

  Import::FileHandleC* scene_file_ = nullptr;
  Import::FileHandleC* target_file_ = nullptr;
  std::string name_;
  TivaTypes::BBox2C tex_bounds_;
  std::int32_t last_time_ = NEVER;
  std::int32_t time_offset_ = 0;
  TivaSystem::GraphicsBufferI* own_buffer_ = nullptr;
  // Made once the picture was asked for inside its own rendering; owned
  // like the own buffer, never shared with a snapshot.
  TivaSystem::GraphicsBufferI* spare_buffer_ = nullptr;
  bool shows_itself_ = false;
  bool rendering_ = false;
  TivaSystem::GraphicsBufferI* rendering_into_ = nullptr;
  std::int32_t reserved_ = 0;
  std::int64_t render_count_ = 0;
  Runtime::SceneRendererC renderer_;
};

}  // namespace ScenePlugin
