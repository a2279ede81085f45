/*
 * Keeps a generated picture's off-screen buffer in step with its stored name and size. Marking,
 * copying, restoring, resizing, initialising and pending rebuild requests all lead into rebuild,
 * which finds the graphics device through the demo interface, claims the pixel area from
 * PictureBudgetC and makes or reinitialises the buffer. release_buffer drops the buffer and calls
 * give_back for this importable, and it is also rebuild's failure path. Save and load carry only
 * the name and size, so a loaded importable has no buffer until it is initialised or marked.
 */
#include "plugins/scene/shared_buffer_import.h"

#include "composition/import/file_handle.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "plugins/scene/picture_budget.h"

namespace ScenePlugin {

namespace {
// Load reads a chunk only when both its id and its version match these.
constexpr std::uint32_t CHUNK_BUFFER = 0x1000;
constexpr std::uint32_t VERSION = 1;
}  // namespace

// A snapshot's buffer belongs to its source, so only the owner releases it.
SharedBufferImportC::~SharedBufferImportC() {
  if (!is_snapshot()) release_buffer();
}

// Runs with or without a buffer; tex_bounds_ is left at its last value.
void SharedBufferImportC::release_buffer() {
  Edit::release(buffer_);
  buffer_ = nullptr;
  PictureBudgetC::give_back(this);
}

// Returns with nothing changed when the demo interface, device context or graphics device is
// missing.
void SharedBufferImportC::rebuild() {
  if (is_snapshot()) return;
  TivaSystem::DemoInterfaceC* demo = get_demo_interface();
  TivaSystem::DeviceContextC* devices = demo ? demo->get_device_context() : nullptr;
  TivaSystem::DeviceInterfaceI* found =
      devices ? devices->find_device_by_family(PluginClass::SUPERCLASS_GRAPHICSDEVICE) : nullptr;
  if (!found) return;
  auto* device = static_cast<TivaSystem::GraphicsDeviceI*>(found);
  // The buffer is made at the size fit returns, while get_width and get_height keep reporting
  // width_ and height_.
  const PictureBudgetC::SizeS size = PictureBudgetC::fit(width_, height_);
  // The area is computed in 64 bits: 50000 x 50000 is 2,500,000,000, above the int32 limit. A
  // refused claim also drops an existing buffer, so the picture shows nothing rather than an old
  // image.
  if (!PictureBudgetC::claim(this, std::int64_t{size.width} * size.height, name_)) {
    release_buffer();
    return;
  }
  // An existing buffer is reused and only reinitialised at the new size.
  if (!buffer_) buffer_ = device->create_graphics_buffer();
  // release_buffer returns void, so this ends rebuild after giving back the claim.
  if (!buffer_) return release_buffer();
  if (buffer_->init(2, size.width, size.height)) {
    // The texture rectangle is read back after init, since the picture may fill only part of the
    // texture.
    tex_bounds_ = buffer_->get_tex_rect();
  } else {
    release_buffer();
  }
}

// Marking rebuilds at once, which also reinitialises a buffer that already exists.
void SharedBufferImportC::set_mark(std::uint8_t mark) {
  Import::RenderBufferImportableI::set_mark(mark);
  rebuild();
}

void SharedBufferImportC::take_settings(const SharedBufferImportC& other) {
  reserved_ = other.reserved_;
  name_ = other.name_;
  width_ = other.width_;
  height_ = other.height_;
}

// The cast assumes the source is a SharedBufferImportC; null and copying onto itself are ignored.
void SharedBufferImportC::copy(Edit::EditableI* source) {
  auto* other = static_cast<SharedBufferImportC*>(source);
  if (!other || other == this) return;
  take_settings(*other);
  // The copy draws into a buffer of its own, never the source's.
  if (!is_snapshot()) release_buffer();
  // A snapshot only forgets the pointer, since the buffer is its source's.
  buffer_ = nullptr;
  rebuild();
}

void SharedBufferImportC::restore(Edit::EditableI* source) {
  auto* other = static_cast<SharedBufferImportC*>(source);
  if (!other || other == this) return;
  take_settings(*other);
  // A buffer we own that the source does not share would be lost.
  if (!is_snapshot() && buffer_ != other->buffer_) release_buffer();
  buffer_ = other->buffer_;
  // A snapshot just shares the source's buffer and does not rebuild.
  if (is_snapshot()) return;
  rebuild();
  // The file handle's users are told after the rebuild, so they see the restored size.
  if (Import::FileHandleC* handle = get_file_handle()) handle->update_notify(this);
}

// The changed object is ignored; the change is passed on to the file handle, and 0 is always
// returned.
int SharedBufferImportC::update_notify(Edit::EditableI*) {
  if (Import::FileHandleC* handle = get_file_handle()) handle->update_notify(this);
  return 0;
}

int SharedBufferImportC::save(FileIO::SaveC* save) {
  // The fields are written in the order load reads them: name, width, height.
  save->begin_chunk(CHUNK_BUFFER, VERSION);
  save->write_name(name_);
  save->write_value(width_);
  save->write_value(height_);
  return save->end_chunk();
}

int SharedBufferImportC::load(FileIO::LoadC* load) {
  using namespace FileIO;
  const int result = for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (id == CHUNK_BUFFER && version == VERSION) {
      load->read_string(name_);
      load->read_value(width_);
      // The chunk's result is that of this last read.
      chunk_result = load->read_value(height_);
    }
    return chunk_result;
  });
  // IO_END from the chunk loop means every chunk was read, so it counts as success.
  return result == IO_END ? IO_OK : result;
}

// Sets only the demo interface and name; no buffer is made until initialise with reason 1.
bool SharedBufferImportC::create_empty(TivaSystem::DemoInterfaceC* demo) {
  set_demo_interface(demo);
  name_ = "Shared Buffer";
  return true;
}

void SharedBufferImportC::initialise(int reason, TivaSystem::DemoInterfaceC* demo) {
  // The base initialise gets the demo interface before rebuild looks it up.
  Import::RenderBufferImportableI::initialise(reason, demo);
  if (reason == 1) rebuild();
}

std::string SharedBufferImportC::get_info_text() {
  // The text changes only while a buffer exists, so after a release it keeps the size last shown
  // with one.
  if (buffer_) info_text_ = std::to_string(width_) + " x " + std::to_string(height_);
  return info_text_;
}

void SharedBufferImportC::eval_state(std::int32_t) {
  if (!rebuild_requested_) return;
  rebuild();
  // The request is cleared whether rebuild made a buffer or not, so a failed rebuild is not
  // retried on every call.
  rebuild_requested_ = false;
}

void SharedBufferImportC::bind_texture(TivaSystem::GraphicsDeviceI* device, int unit, std::uint32_t flags) {
  if (buffer_) buffer_->bind_texture(device, unit, flags);
}

void SharedBufferImportC::set_buffer_size(std::int32_t width, std::int32_t height) {
  // An unchanged size keeps the buffer: 640 x 480 given again does nothing, while 640 x 360
  // rebuilds.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  rebuild();
}

}  // namespace ScenePlugin
