#pragma once
// A generated picture source: one off-screen render buffer of a stored size
// that post-process effects and nested scenes draw into and that any image
// effect shows like a PNG file. Stored in the document as a file handle
// holding only its name and size; the buffer itself is made on the
// graphics device when the importable is initialised (or resized).
//
// Rebuilding (initialise(1), set_buffer_size to a new size, set_mark, copy,
// restore, or eval_state after a rebuild request) needs a demo interface
// whose device context holds a graphics device; it makes the device's
// context current. Without one it does nothing. A buffer whose init fails is
// released, so bind_texture then binds nothing and get_render_buffer is
// null. Nothing is reported.
//
// Ownership: the importable owns its buffer and releases it when destroyed
// (with the device's context current); a snapshot shares its source's buffer
// and never creates, rebuilds or releases one.
#include <cstdint>
#include <string>

#include "composition/import/importable.h"

namespace TivaSystem {
class GraphicsBufferI;
}

namespace ScenePlugin {

class SharedBufferImportC : public Import::RenderBufferImportableI {
public:
  SharedBufferImportC() = default;
  explicit SharedBufferImportC(Edit::EditableI* snapshot_source) : Import::RenderBufferImportableI(snapshot_source) {}
  ~SharedBufferImportC() override;

  // Edit::DataBlockI / EditableI
  Edit::DataBlockI* create() override { return new SharedBufferImportC; }
  Edit::EditableI* create_snapshot_of(Edit::EditableI* source) override { return new SharedBufferImportC(source); }
  void set_mark(std::uint8_t mark) override;
  // Name and size; the copy makes its own buffer.
  void copy(Edit::EditableI* source) override;
  // Name, size and the source's buffer; then rebuilds and tells the file
  // handle's users (not for a snapshot).
  void restore(Edit::EditableI* source) override;
  int update_notify(Edit::EditableI* changed) override;
  // Chunk 0x1000 version 1: name (cut to 255 bytes), int32 width, height.
  int save(FileIO::SaveC* save) override;
  int load(FileIO::LoadC* load) override;

  // Import::ImportableI
  const char* get_file_name() override { return name_.c_str(); }
  void set_file_name(const char* name) override { name_ = name ? name : ""; }
  // Named "Shared Buffer"; the size stays as it is (0 x 0 when new).
  bool create_empty(TivaSystem::DemoInterfaceC* demo) override;
  bool is_generated() override { return true; }
  // Reason 1 rebuilds the buffer.
  void initialise(int reason, TivaSystem::DemoInterfaceC* demo) override;
  PluginClass::SuperClassIdC get_super_class_id() override { return PluginClass::SUPERCLASS_IMAGE; }
  PluginClass::ClassIdC get_class_id() override { return PluginClass::CLASS_SHARED_BUFFER_IMPORT; }
  const char* get_class_name() override { return "Shared Buffer"; }
  // "W x H" while a buffer exists; otherwise the last text given (empty at
  // first).
  std::string get_info_text() override;
  // Honours a pending rebuild request.
  void eval_state(std::int32_t t) override;
  PluginClass::ClassIdC get_default_effect() override { return PluginClass::CLASS_IMAGE_EFFECT; }
  bool equals(Import::ImportableI*) override { return false; }

  // Import::ImportableImageI: the size; no pixels in memory.
  float get_width() override { return static_cast<float>(width_); }
  float get_height() override { return static_cast<float>(height_); }
  int get_data_width() override { return 0; }
  int get_data_height() override { return 0; }
  int get_data_pitch() override { return 0; }
  TivaTypes::BBox2C get_tex_rect() override { return tex_bounds_; }
  int get_data_bpp() override { return 0; }
  std::uint8_t* get_data() override { return nullptr; }
  // The buffer's bind_texture with the same arguments, when there is one.
  void bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) override;

  // Rebuilds when either dimension differs from the stored size.
  void set_buffer_size(std::int32_t width, std::int32_t height) override;
  // May be null (no device yet, or the buffer could not be made).
  TivaSystem::GraphicsBufferI* get_render_buffer() override { return buffer_; }

  std::int32_t get_buffer_width() const { return width_; }
  std::int32_t get_buffer_height() const { return height_; }
  // Asks the next eval_state to rebuild (and so clear) the buffer.
  void request_rebuild() { rebuild_requested_ = true; }

private:
  // Everything but the buffer, which copy and restore take differently.
  void take_settings(const SharedBufferImportC& source);
  void rebuild();
  void release_buffer();

  void* reserved_ = nullptr;
  std::string name_;
  TivaSystem::GraphicsBufferI* buffer_ = nullptr;
  TivaTypes::BBox2C tex_bounds_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool rebuild_requested_ = false;
  std::string info_text_;
};

}  // namespace ScenePlugin
