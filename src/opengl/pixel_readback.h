#pragma once
// Frames read back from an OpenGL device without waiting for them: start()
// asks the driver to copy what the device shows into a pixel buffer object
// and returns at once; finish(), typically called after the next frame has
// been drawn, maps the oldest such copy and hands it over. The driver thus
// copies one frame while the program draws the next. Drivers without buffer
// objects are read at once into memory instead; the results are the same.
//
// Needs the device's context current on the calling thread for every call,
// the destructor included. Owns its buffers; the device is not owned and
// must outlive this object. Memory: `slots` frames of width x height x 4.
#include <cstdint>
#include <functional>
#include <vector>

namespace TivaSystem {

class OpenGLDeviceC;

class PixelReadbackC {
public:
  // The frame as read_pixels gives it: RGBA, bottom row first, tightly
  // packed. Valid only during the call.
  using UseF = std::function<void(const std::uint8_t* rgba, std::int32_t width, std::int32_t height)>;

  // At most `slots` reads (at least 1) are on their way at a time.
  PixelReadbackC(OpenGLDeviceC& device, int slots);
  PixelReadbackC(const PixelReadbackC&) = delete;
  PixelReadbackC& operator=(const PixelReadbackC&) = delete;
  ~PixelReadbackC();

  // Queues the read of the device's current contents (windowed devices:
  // after end_draw, before flush). False when the device has no window or
  // every slot is taken.
  bool start();
  // Reads started and not finished yet.
  int pending() const { return count_; }
  int slots() const { return static_cast<int>(slots_.size()); }
  // Hands the oldest started read to `use` and frees its slot. False when
  // none is pending or the driver could not map it (the slot is freed
  // either way).
  bool finish(const UseF& use);

private:
  struct SlotS {
    std::uint32_t buffer = 0;
    std::size_t buffer_bytes = 0;
    std::vector<std::uint8_t> memory;
    std::int32_t width = 0;
    std::int32_t height = 0;
  };

  bool use_buffers() const;

  OpenGLDeviceC& device_;
  // glMapBuffer and glUnmapBuffer, typed as the GL headers give them.
  void* (*map_buffer_)(unsigned target, unsigned access) = nullptr;
  unsigned char (*unmap_buffer_)(unsigned target) = nullptr;
  std::vector<SlotS> slots_;
  int first_ = 0;
  int count_ = 0;
};

}  // namespace TivaSystem
