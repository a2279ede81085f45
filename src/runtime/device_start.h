#pragma once
// Starting a document's OpenGL device and its first initialisation: the one
// start-up path of the player, `kelvanto render` and `kelvanto check`, so
// that all of them lay out the device, letterbox and initialise alike.
//
// Needs a started window system (VideoSessionC). Runs on the thread that
// owns the devices; initialise_all needs the device's context current.
#include <cstdint>
#include <functional>

namespace Composition {
class SceneC;
}
namespace Document {
class DocumentC;
}
namespace TivaSystem {
class DeviceContextC;
class DeviceFeedbackC;
class DeviceInterfaceI;
class OpenGLDeviceC;
}  // namespace TivaSystem

namespace Runtime {

// The child-window id every device window is made with; no host window
// exists here, so it only has to be the same everywhere.
inline constexpr std::int32_t DEVICE_CHILD_ID = 123;

// The device as an OpenGLDeviceC when it is of that class. Other classes may
// claim the graphics family (tools and tests register their own); only this
// class is known to be an OpenGLDeviceC.
TivaSystem::OpenGLDeviceC* as_opengl_device(TivaSystem::DeviceInterfaceI* device);
// The first OpenGL device of the context; null when there is none.
TivaSystem::OpenGLDeviceC* find_opengl_device(TivaSystem::DeviceContextC& devices);

struct DeviceStartS {
  // DEVICE_MODE_WINDOWED, DEVICE_MODE_FULLSCREEN or DEVICE_MODE_OFFSCREEN.
  std::int32_t mode = 0;
  // The window, screen mode or off-screen surface in pixels.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Colour depth; 0 or 32 mean "as the desktop".
  std::int32_t bits_per_pixel = 0;
  // Full screen: the refresh rate of the chosen display mode; 0 any.
  std::int32_t refresh_rate = 0;
  std::uint8_t device_mode_byte = 0;
};

// The size a window or frame takes when only the layout says: the layout
// size, shrunk (keeping its proportions) to at most MAX_DEFAULT_PIXELS
// pixels and MAX_DEFAULT_SIDE on a side. A document's layout is its own
// to state, but a damaged or hostile one (16384 x 16384) must not make the
// player or a renderer ask for gigabytes of frame buffers; the letterboxing
// shows the layout at any size. Sizes below 1 give 1.
inline constexpr std::int64_t MAX_DEFAULT_PIXELS = 3840 * 2160;
inline constexpr std::int32_t MAX_DEFAULT_SIDE = 8192;
struct FrameSizeS {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
FrameSizeS default_frame_size(std::int32_t layout_width, std::int32_t layout_height);

// Lays the device out for a layout of layout_width x layout_height (the
// layout and visible boxes; full screen shows the whole screen and
// letterboxes the layout into it), then opens its window or surface.
// False when the device could not be initialised; nothing is reported, the
// caller says it in its own words.
bool start_device(TivaSystem::OpenGLDeviceC& device, std::int32_t layout_width, std::int32_t layout_height,
                  const DeviceStartS& start, TivaSystem::DeviceFeedbackC* feedback);

// The first initialisation (reason 1) of every importable of the file list,
// in list order, then of every effect of the scene, layer by layer in list
// order: importers build their textures and programs, effects their device
// resources. `progress`, when given, is told after each object how many of
// how many are done, so a caller can show it.
using InitialiseProgressF = std::function<void(int done, int total)>;
void initialise_all(Document::DocumentC& document, const InitialiseProgressF& progress = {});

}  // namespace Runtime
