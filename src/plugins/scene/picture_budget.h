#pragma once
// How large the pictures the program draws itself (shared buffers, scene
// pictures' own buffers) may be, one at a time and all together. A stored
// size is the document's to state, but 2147483647 x 1 or four 16384² buffers
// must not make the driver abort or allocate gigabytes: each buffer takes a
// frame's default size for its stored size (at most 3840 x 2160 pixels and
// 8192 on a side, proportions kept; the picture is shown whole at any
// size), and all of them together at most MAX_PIXELS, about 512 MiB with
// their depth buffers: 32 full-HD pictures or eight at 3840 x 2160, many
// times what productions use. A
// buffer past that is not made (its picture shows nothing) and the problem
// channel says so once.
//
// Process-wide, on the drawing thread only, like the GL objects it counts.
// Owners are the importables; a claim replaces the owner's previous one.
#include <cstdint>
#include <string_view>

namespace ScenePlugin {

class PictureBudgetC {
public:
  static constexpr std::int64_t MAX_PIXELS = 8LL * 3840 * 2160;

  struct SizeS {
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  // The size a buffer stored as width x height is made at.
  static SizeS fit(std::int32_t width, std::int32_t height);
  // Whether `owner` may hold a buffer of that many pixels (its own previous
  // claim given back first); when not, it holds none, and `what` (the
  // picture's name) is reported once per process.
  static bool claim(const void* owner, std::int64_t pixels, std::string_view what);
  // The owner's buffer is gone.
  static void give_back(const void* owner);
  // Pixels claimed by every owner together.
  static std::int64_t claimed();
};

}  // namespace ScenePlugin
