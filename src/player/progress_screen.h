#pragma once
// The picture shown while a demo loads: a caption, a bar filled to the
// fraction done and the percentage, on black, centred in the device's
// visible area. Presented at once (one whole frame), so it can be called
// between steps of a long load.
//
// Draws through the device's GUI drawing interface and viewport; needs the
// device initialised, its context current (activate() is called) and no
// render target. Draws nothing when the device has no GUI interface.
#include <string>

namespace TivaSystem {
class GraphicsDeviceI;
}

namespace Player {

void draw_progress_screen(TivaSystem::GraphicsDeviceI& device, float fraction, const std::string& caption);

}  // namespace Player
