/*
 * Keeps a per-kind tally of live GL objects in debug builds: created() adds and deleted()
 * subtracts the reported number in one array slot, live() reads that slot and reset() zeroes them
 * all. Release builds compile the same calls to no-ops, and live() answers zero.
 */
#include "foundation/gl_object_count.h"

#include <array>
#include <cstddef>

namespace Foundation {

namespace {

#ifndef NDEBUG
// One slot per kind; COUNT, the last enumerator, sizes the array, so a new kind must go before it.
std::array<std::int64_t, static_cast<std::size_t>(GLObjectKindE::COUNT)> live_objects{};
#endif

}  // namespace

bool GLObjectCountC::is_counting() {
#ifndef NDEBUG
  return true;
#else
  return false;
#endif
}

void GLObjectCountC::created(GLObjectKindE kind, std::int64_t count) {
#ifndef NDEBUG
  live_objects[static_cast<std::size_t>(kind)] += count;
#else
  (void)kind;
  (void)count;
#endif
}

void GLObjectCountC::deleted(GLObjectKindE kind, std::int64_t count) {
#ifndef NDEBUG
  live_objects[static_cast<std::size_t>(kind)] -= count;
#else
  (void)kind;
  (void)count;
#endif
}

std::int64_t GLObjectCountC::live(GLObjectKindE kind) {
#ifndef NDEBUG
  return live_objects[static_cast<std::size_t>(kind)];
#else
  (void)kind;
  return 0;
#endif
}

const char* GLObjectCountC::kind_name(GLObjectKindE kind) {
  switch (kind) {
    case GLObjectKindE::TEXTURE: return "texture";
    case GLObjectKindE::FRAMEBUFFER: return "framebuffer";
    case GLObjectKindE::RENDERBUFFER: return "renderbuffer";
    case GLObjectKindE::SHADER: return "shader";
    case GLObjectKindE::PROGRAM: return "program";
    case GLObjectKindE::DISPLAY_LIST: return "display list";
    case GLObjectKindE::BUFFER: return "buffer";
    case GLObjectKindE::COUNT: break;
  }
  // Reached for COUNT or for a value outside the enumeration.
  return "?";
}

void GLObjectCountC::reset() {
#ifndef NDEBUG
  live_objects.fill(0);
#endif
}

}  // namespace Foundation
