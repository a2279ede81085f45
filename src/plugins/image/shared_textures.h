#pragma once
// The two 4 x 4 textures every image effect shares: all white and all black
// (RGB), linear, clamped. Some blend modes draw an extra texture stage that
// pushes the picture toward the blend's neutral colour where it is
// transparent; these are that stage's textures.
//
// Process-wide, counted: the first acquire() creates both, the last
// release() deletes them. Rendering thread only, with the context that
// made them (or one sharing with it) current; nothing is locked.
#include <cstdint>

namespace ImagePlugin {

class SharedTexturesC {
public:
  // Takes one reference, creating the textures when needed (also when the
  // context they were made in has gone, so a new context gets its own).
  static void acquire();
  // Gives one reference back; the last one deletes both textures.
  static void release();
  static std::uint32_t white();
  static std::uint32_t black();
  static int get_user_count();
};

}  // namespace ImagePlugin
