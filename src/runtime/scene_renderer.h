#pragma once
// The walk of one frame over a scene's layers and effects: the code the
// player's frame loop, the file renderer and nested-scene effects share, so
// that all of them order, time and route effects identically.
//
// Drawing order: the last layer of the scene is drawn first and, inside a
// layer, the last effect first, so list position 0 ends up on top. A layer
// whose time segment is inactive at t is skipped; an effect is skipped when
// its segment is inactive at the layer-local time. An effect of the
// post-process family first has every effect queued so far in its layer
// (those after it in the list) drawn into its render buffer, then is queued
// itself; an effect without a usable buffer or viewport is left out that
// frame while the queue stays. Every effect draws with do_frame at its own
// local time: t minus the layer's offset minus its own.
//
// Cost: O(effects) per frame plus the effects' own drawing; no allocation
// once the scratch queues have grown to the largest layer.
//
// Not re-entrant: an effect that walks a nested scene from inside do_frame
// uses a renderer of its own. GL-free; everything goes through the device
// interfaces, on the thread that owns the device.
#include <cstdint>
#include <vector>

#include "composition/controller.h"

namespace Composition {
class EffectI;
class EffectPostProcessI;
class LayerC;
class SceneC;
}  // namespace Composition

namespace TivaSystem {
class GraphicsDeviceI;
class TimeContextC;
}  // namespace TivaSystem

namespace Runtime {

class SceneRendererC {
public:
  // How a post-process pass sets up its buffer.
  struct PassStyleS {
    // The layout the buffer covers: (0, 0)-(layout_width, layout_height).
    float layout_width = 0.0f;
    float layout_height = 0.0f;
    // What the buffer is cleared to before the effects below draw.
    Composition::ColorC clear;
  };

  SceneRendererC() = default;
  SceneRendererC(const SceneRendererC&) = delete;
  SceneRendererC& operator=(const SceneRendererC&) = delete;

  // The style of the top-level frame: the scene's layout, its background
  // colour with alpha 0.
  static PassStyleS frame_style(const Composition::SceneC& scene);
  // A nested scene's: its layout, its background colour with its own alpha.
  static PassStyleS nested_style(const Composition::SceneC& scene);

  // One whole frame at composition time t: frame number to the time context
  // (when given; the renderer counts frames from 1), activate, clear to the
  // background (colour, depth 1, stencil 0), begin_draw, push_state, walk,
  // pop_state, end_draw, flush. Returns false when begin_draw refused (then
  // nothing was drawn or presented).
  bool render_frame(Composition::SceneC& scene, TivaSystem::GraphicsDeviceI& device, std::int32_t t,
                    TivaSystem::TimeContextC* time = nullptr);

  // The layers and effects alone, into whatever the device currently draws
  // into, without clearing or state handling: for nested scenes.
  void walk(Composition::SceneC& scene, TivaSystem::GraphicsDeviceI& device, std::int32_t t, const PassStyleS& style);

  // Frames counted by render_frame so far.
  std::int32_t get_frame_number() const { return frame_number_; }
  void set_frame_number(std::int32_t next) { frame_number_ = next; }

private:
  void walk_layer(Composition::LayerC& layer, TivaSystem::GraphicsDeviceI& device, std::int32_t t,
                  const PassStyleS& style);
  // Draws the queue into `effect`'s buffer; false when the effect has no
  // usable buffer or viewport (the queue then stays as it is).
  bool post_process_pass(Composition::EffectPostProcessI& effect, TivaSystem::GraphicsDeviceI& device,
                         const PassStyleS& style);
  void draw_pending();

  std::vector<Composition::EffectI*> pending_;
  std::vector<std::int32_t> times_;
  std::size_t count_ = 0;
  std::int32_t frame_number_ = 1;
};

}  // namespace Runtime
