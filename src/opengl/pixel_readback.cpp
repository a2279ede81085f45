/*
 * Keeps a ring of slots, each holding one frame read from the device. start() fills the slot after
 * the newest pending one and finish() drains the oldest, so frames come out in the order they were
 * read. first_ indexes the oldest pending slot and count_ says how many are pending. Slots keep
 * their buffer object or memory between uses.
 */
#include "opengl/pixel_readback.h"

#include <algorithm>

#include "opengl/gl_ext/gl_extensions.h"
#include "opengl/opengl_device.h"
#include "platform/video/video_system.h"

namespace TivaSystem {

PixelReadbackC::PixelReadbackC(OpenGLDeviceC& device, int slots)
    : device_(device), slots_(static_cast<std::size_t>(std::max(1, slots))) {
  GLExt::load_gl_extensions();
  // Mapping belongs to buffer objects too, but only this class needs it;
  // fetched here with the same lookup the extension groups use.
  map_buffer_ = reinterpret_cast<PFNGLMAPBUFFERPROC>(Platform::gl_proc_address("glMapBuffer"));
  unmap_buffer_ = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(Platform::gl_proc_address("glUnmapBuffer"));
}

PixelReadbackC::~PixelReadbackC() {
  for (SlotS& slot : slots_) {
    if (slot.buffer != 0 && GLExt::glDeleteBuffers) {
      const GLuint name = slot.buffer;
      GLExt::glDeleteBuffers(1, &name);
    }
  }
}

bool PixelReadbackC::use_buffers() const {
  using namespace GLExt;
  return glGenBuffers && glBindBuffer && glBufferData && glDeleteBuffers && map_buffer_ && unmap_buffer_;
}

bool PixelReadbackC::start() {
  if (count_ == static_cast<int>(slots_.size())) return false;
  // Example: with 3 slots, first_ 2 and count_ 2 the new read goes to slot (2+2) % 3 = 1.
  SlotS& slot = slots_[static_cast<std::size_t>(first_ + count_) % slots_.size()];
  if (!device_.get_read_size(slot.width, slot.height)) return false;
  const std::size_t bytes = static_cast<std::size_t>(slot.width) * static_cast<std::size_t>(slot.height) * 4u;
  bool read = false;
  if (use_buffers()) {
    if (slot.buffer == 0) {
      GLuint name = 0;
      GLExt::glGenBuffers(1, &name);
      slot.buffer = name;
    }
    GLExt::glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    if (slot.buffer_bytes != bytes) {
      // Stream-read: written by the driver once, read by us once.
      GLExt::glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
      slot.buffer_bytes = bytes;
    }
    // With a pack buffer bound, the null pointer is offset 0 into that buffer, so the copy goes to
    // the buffer object without waiting for it.
    read = device_.read_pixels_to(nullptr, slot.width, slot.height);
    GLExt::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  } else {
    slot.memory.resize(bytes);
    read = device_.read_pixels_to(slot.memory.data(), slot.width, slot.height);
  }
  // count_ rises only on success, so a failed read leaves its slot free.
  if (!read) return false;
  ++count_;
  return true;
}

bool PixelReadbackC::finish(const UseF& use) {
  if (count_ == 0) return false;
  SlotS& slot = slots_[static_cast<std::size_t>(first_)];
  // The ring advances before mapping, so a failed map still frees the slot.
  first_ = (first_ + 1) % static_cast<int>(slots_.size());
  --count_;
  // Buffer 0 means this slot was read straight into memory at start().
  if (slot.buffer == 0) {
    use(slot.memory.data(), slot.width, slot.height);
    return true;
  }
  GLExt::glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
  const void* mapped = map_buffer_(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  if (mapped) {
    use(static_cast<const std::uint8_t*>(mapped), slot.width, slot.height);
    unmap_buffer_(GL_PIXEL_PACK_BUFFER);
  }
  GLExt::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return mapped != nullptr;
}

}  // namespace TivaSystem
