#include "engine/buffer_pool.h"

#include "opengl/gl_ext/gl_extensions.h"

namespace DemoEngine {

BufferPool::~BufferPool() { release(); }

std::uint32_t BufferPool::get_gl_target() const {
  return target_ == TargetE::VERTICES ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
}

BufferPool::PlacementS BufferPool::place(const void* data, std::size_t size) {
  if (size == 0 || !GLExt::glGenBuffers || !GLExt::glBindBuffer || !GLExt::glBufferData || !GLExt::glBufferSubData)
    return {};
  const GLenum target = get_gl_target();
  const auto bytes = static_cast<std::int64_t>(size);
  EntryS* chosen = nullptr;
  for (EntryS& entry : entries_)
    if (entry.free >= bytes) {
      chosen = &entry;
      break;
    }
  if (!chosen) {
    GLuint name = 0;
    GLExt::glGenBuffers(1, &name);
    if (name == 0) return {};
    // A piece that does not fit a pool buffer gets one of its own size, full
    // from the start, so nothing else is ever placed in it.
    const std::int64_t capacity = bytes > BUFFER_BYTES ? bytes : BUFFER_BYTES;
    GLExt::glBindBuffer(target, name);
    if (capacity == bytes) {
      // Filled whole at once: no empty storage first and a copy after.
      GLExt::glBufferData(target, static_cast<GLsizeiptr>(capacity), data, GL_STATIC_DRAW);
      entries_.push_back({name, 0, capacity});
      return {name, 0};
    }
    GLExt::glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STATIC_DRAW);
    entries_.push_back({name, capacity, 0});
    chosen = &entries_.back();
  }
  GLExt::glBindBuffer(target, chosen->name);
  const PlacementS placement{chosen->name, chosen->used};
  GLExt::glBufferSubData(target, static_cast<GLintptr>(placement.offset), static_cast<GLsizeiptr>(bytes), data);
  chosen->used += bytes;
  chosen->free -= bytes;
  return placement;
}

void BufferPool::release() {
  if (entries_.empty()) return;
  if (GLExt::glDeleteBuffers)
    for (const EntryS& entry : entries_) {
      const GLuint name = entry.name;
      GLExt::glDeleteBuffers(1, &name);
    }
  entries_.clear();
}

}  // namespace DemoEngine
