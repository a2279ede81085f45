#pragma once
// Base of every importer: an object holding imported data stored inside the
// document (a picture, a shader source, a 3D scene, a nested scene, a shared
// render buffer). ImportableImageI adds what a picture offers.
#include <cstdint>
#include <string>
#include <vector>

#include "composition/edit/editable.h"
#include "foundation/tiva_types/math_types.h"

namespace TivaSystem {
class DemoInterfaceC;
class GraphicsBufferI;
class GraphicsDeviceI;
}  // namespace TivaSystem

namespace Import {

class FileHandleC;

// Flags of bind_texture; importables and buffers test only clamp and linear.
enum ImagePropertyE : std::uint32_t {
  IMAGE_REPEAT = 0x08,
  IMAGE_CLAMP = 0x10,
  IMAGE_LINEAR = 0x20,
  IMAGE_NEAREST = 0x40,
};

class ImportableI : public Edit::EditableI {
public:
  ImportableI() = default;
  explicit ImportableI(Edit::EditableI* snapshot_source) : Edit::EditableI(snapshot_source) {}

  PluginClass::SuperClassIdC get_type_id() const override;

  virtual const char* get_file_name() = 0;
  virtual void set_file_name(const char* name) = 0;
  // Reads a file from disk; most importers of this player do not.
  virtual bool import_file(const char* file_name, TivaSystem::DemoInterfaceC* demo);
  // The counterpart of import_file for `kelvanto export`: the file as a user
  // would edit it (PNG bytes, shader source text) and its extension without
  // the dot. Importers that can give their data back implement it, so that
  // importing the bytes again reproduces the importable; others answer false
  // and are exported as their stored chunks. Cost: one copy of the data.
  virtual bool export_file(std::vector<std::uint8_t>& bytes, std::string& extension) {
    (void)bytes;
    (void)extension;
    return false;
  }
  virtual bool create_empty(TivaSystem::DemoInterfaceC* demo);
  virtual bool is_ready() { return true; }
  virtual bool is_generated() { return false; }
  // Stores the interface when not null; reason 1 creates device resources,
  // reason 2 releases them.
  virtual void initialise(int reason, TivaSystem::DemoInterfaceC* demo);
  virtual int get_reference_count() { return 0; }
  virtual FileHandleC* get_reference(int index) {
    (void)index;
    return nullptr;
  }
  virtual void register_references();
  virtual PluginClass::SuperClassIdC get_super_class_id() = 0;
  virtual PluginClass::ClassIdC get_class_id() = 0;
  virtual const char* get_class_name() = 0;
  // One line for the user, e.g. "(PNG) name 256 x 256 x 32bit".
  virtual std::string get_info_text() = 0;
  // Brings time-dependent content to time t (ticks).
  virtual void eval_state(std::int32_t t) { (void)t; }
  // Ticks; -1 for content without a duration.
  virtual std::int32_t get_duration() { return -1; }
  virtual float get_first_frame() { return 0.0f; }
  virtual float get_last_frame() { return 0.0f; }
  virtual PluginClass::ClassIdC get_default_effect() = 0;
  // Same class and byte-for-byte the same file name; never for generated
  // importables.
  virtual bool equals(ImportableI* other);
  // The first step of the file list's teardown, taken by every importable
  // before any of them is released: let go of what may use other files of
  // the document (a nested scene's layers and effects), while every file
  // still exists. Importables that hold no such users do nothing.
  virtual void release_file_users() {}

  TivaSystem::DemoInterfaceC* get_demo_interface() const { return demo_; }
  void set_demo_interface(TivaSystem::DemoInterfaceC* demo) { demo_ = demo; }
  FileHandleC* get_file_handle() const { return file_handle_; }
  void set_file_handle(FileHandleC* handle) { file_handle_ = handle; }

private:
  TivaSystem::DemoInterfaceC* demo_ = nullptr;
  FileHandleC* file_handle_ = nullptr;
};

class ImportableImageI : public ImportableI {
public:
  ImportableImageI() = default;
  explicit ImportableImageI(Edit::EditableI* snapshot_source) : ImportableI(snapshot_source) {}

  // Picture size in layout units.
  virtual float get_width() = 0;
  virtual float get_height() = 0;
  // The pixel data held in memory (0 / null when none).
  virtual int get_data_width() = 0;
  virtual int get_data_height() = 0;
  virtual int get_data_pitch() = 0;
  // The part of the texture holding the picture, in texture coordinates.
  virtual TivaTypes::BBox2C get_tex_rect() = 0;
  virtual int get_data_bpp() = 0;
  virtual std::uint8_t* get_data() = 0;
  // Binds the picture on a texture unit; flags IMAGE_CLAMP / IMAGE_LINEAR.
  virtual void bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) = 0;

  // Pictures made of a sequence of frames (an animation stored as several
  // images) let effects pick the frame that bind_texture shows. A single
  // picture has no frames to pick: 0, and choosing one does nothing.
  virtual std::int32_t get_frame_count() const { return 0; }
  virtual void set_current_frame(std::int32_t frame) { (void)frame; }
};

// A picture drawn by the program itself into an off-screen buffer (a shared
// buffer): effects render into get_render_buffer and others show it. Users
// check the class before the cast (PluginClass::CLASS_SHARED_BUFFER_IMPORT).
class RenderBufferImportableI : public ImportableImageI {
public:
  RenderBufferImportableI() = default;
  explicit RenderBufferImportableI(Edit::EditableI* snapshot_source) : ImportableImageI(snapshot_source) {}

  // Resizes (and rebuilds) the buffer when the size differs.
  virtual void set_buffer_size(std::int32_t width, std::int32_t height) = 0;
  // The buffer, or null when none could be made; owned by the importable.
  virtual TivaSystem::GraphicsBufferI* get_render_buffer() = 0;
};

}  // namespace Import
