#pragma once
// Shared OpenGL buffer objects for the mesh data of one scene: one pool for
// vertices (GL_ARRAY_BUFFER), one for indices (GL_ELEMENT_ARRAY_BUFFER).
// Each buffer holds 1 MiB and is filled front to back, never compacted, so
// a scene binds few buffers per frame. Data larger than one pool buffer
// gets a buffer of exactly its own size.
//
// Needs the scene's OpenGL context current and the buffer-object entry
// points loaded for place() and release(); the rest is bookkeeping. The
// pool owns its buffers: release() (or destruction with buffers left)
// deletes them, which also needs the context.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DemoEngine {

class BufferPool {
public:
  static constexpr std::int64_t BUFFER_BYTES = 0x100000;

  enum class TargetE { VERTICES, INDICES };

  struct EntryS {
    std::uint32_t name = 0;
    std::int64_t free = 0;
    std::int64_t used = 0;
  };
  // Where data went: the buffer's name (0 when it could not be placed) and
  // the byte offset inside it.
  struct PlacementS {
    std::uint32_t buffer = 0;
    std::int64_t offset = 0;
  };

  explicit BufferPool(TargetE target) : target_(target) {}
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;
  ~BufferPool();

  // Copies `size` bytes into the first buffer with room for them, making a
  // new buffer when none has. Leaves the chosen buffer bound to the pool's
  // target; callers rebind what they had. Nothing is placed for size 0 or
  // without the buffer entry points.
  PlacementS place(const void* data, std::size_t size);
  // Deletes every buffer; the pool is empty afterwards.
  void release();

  const std::vector<EntryS>& get_entries() const { return entries_; }
  std::uint32_t get_gl_target() const;

private:
  TargetE target_;
  std::vector<EntryS> entries_;
};

}  // namespace DemoEngine
