/*
 * Carries out the frame walk that SceneRendererC describes: render_frame wraps one walk in
 * clearing and device state, walk visits the layers, and walk_layer queues each layer's effects
 * with their local times in the member scratch vectors pending_, times_ and count_. A post-process
 * effect drains the queue into its own buffer through post_process_pass, which calls draw_pending,
 * and then becomes the only entry in the queue. Whatever is queued when the layer's list ends is
 * drawn by draw_pending. Because the queue lives in members, one renderer can serve only one walk
 * at a time.
 */
#include "runtime/scene_renderer.h"

#include <algorithm>

#include "composition/effect.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/time_segment.h"
#include "composition/tiva_system/graphics_buffer.h"
#include "composition/tiva_system/graphics_device.h"
#include "composition/tiva_system/graphics_viewport.h"
#include "composition/tiva_system/time_context.h"
#include "opengl/gl_debug.h"

namespace Runtime {

using Composition::ColorC;
using Composition::EffectI;
using TivaSystem::GraphicsDeviceI;

namespace {

// The flag value passed to every clear_device call in this file, for the frame and for
// post-process buffers alike.
constexpr std::uint32_t CLEAR_ALL = 15;

// A null segment counts as inactive, so a layer or effect without one is never drawn.
bool segment_active(const Composition::TimeSegmentC* segment, std::int32_t t) {
  return segment && segment->is_active(t);
}

// A null segment shifts nothing.
std::int32_t segment_offset(const Composition::TimeSegmentC* segment) { return segment ? segment->get_offset() : 0; }

}  // namespace

SceneRendererC::PassStyleS SceneRendererC::frame_style(const Composition::SceneC& scene) {
  PassStyleS style;
  style.layout_width = static_cast<float>(scene.get_layout_width());
  style.layout_height = static_cast<float>(scene.get_layout_height());
  style.clear = scene.get_background();
  // Whatever lies below a post-process effect is composited by it; the
  // empty parts of its picture must be transparent.
  style.clear.a = 0.0f;
  return style;
}

SceneRendererC::PassStyleS SceneRendererC::nested_style(const Composition::SceneC& scene) {
  PassStyleS style = frame_style(scene);
  // Differs from frame_style only in alpha, which comes from the scene's own background.
  style.clear.a = scene.get_background().a;
  return style;
}

bool SceneRendererC::render_frame(Composition::SceneC& scene, GraphicsDeviceI& device, std::int32_t t,
                                  TivaSystem::TimeContextC* time) {
  // The time context gets the number before it is counted, so the first frame it sees is 1, or
  // whatever set_frame_number chose.
  if (time) time->set_frame(frame_number_);
  ++frame_number_;
  device.activate();
  const ColorC& bg = scene.get_background();
  // The frame is counted and cleared before begin_draw is asked, so a frame whose begin_draw
  // refuses is still counted.
  device.clear_device(CLEAR_ALL, bg.r, bg.g, bg.b, bg.a, 1.0f, 0);
  if (!device.begin_draw()) return false;
  device.push_state();
  walk(scene, device, t, frame_style(scene));
  device.pop_state();
  device.end_draw();
  device.flush();
  return true;
}

void SceneRendererC::walk(Composition::SceneC& scene, GraphicsDeviceI& device, std::int32_t t,
                          const PassStyleS& style) {
  // From the last layer to the first, so layer 0 is drawn last and ends up on top.
  for (int i = scene.get_layer_count() - 1; i >= 0; --i) {
    Composition::LayerC* layer = scene.get_layer(i);
    if (!layer || !segment_active(layer->get_time_segment(), t)) continue;
    walk_layer(*layer, device, t, style);
  }
}

void SceneRendererC::walk_layer(Composition::LayerC& layer, GraphicsDeviceI& device, std::int32_t t,
                                const PassStyleS& style) {
  // One slot per effect plus one: a post-process effect restarts the queue at slot 0, so count_
  // never passes the number of effects seen.
  const std::size_t needed = static_cast<std::size_t>(layer.get_effect_count()) + 1;
  // Grown only, never shrunk: a steady scene allocates nothing per frame.
  if (pending_.size() < needed) {
    pending_.resize(needed);
    times_.resize(needed);
  }
  // The whole vectors are reset, including slots a larger earlier layer left behind.
  std::fill(pending_.begin(), pending_.end(), nullptr);
  std::fill(times_.begin(), times_.end(), 0);
  count_ = 0;
  // Layer-local time: t = 500 with a layer offset of 200 and an effect offset of 50 gives the
  // effect 250.
  const std::int32_t local = t - segment_offset(layer.get_time_segment());
  for (int i = layer.get_effect_count() - 1; i >= 0; --i) {
    EffectI* effect = layer.get_effect(i);
    if (!effect || !segment_active(effect->get_time_segment(), local)) continue;
    const std::int32_t effect_time = local - segment_offset(effect->get_time_segment());
    // Example with A at 0, post-process P at 1 and B at 2: B is queued first, P draws B into its
    // buffer and takes over the queue, then A is added, so draw_pending draws P's picture and then
    // A.
    if (effect->get_super_class_id() == PluginClass::SUPERCLASS_EFFECT_POSTPROCESS) {
      // When the pass fails, P is left out and the queue keeps B, which is then drawn into the
      // outer target.
      if (!post_process_pass(static_cast<Composition::EffectPostProcessI&>(*effect), device, style)) continue;
      pending_[0] = effect;
      times_[0] = effect_time;
      count_ = 1;
    } else {
      pending_[count_] = effect;
      times_[count_] = effect_time;
      ++count_;
    }
  }
  draw_pending();
}

void SceneRendererC::draw_pending() {
  for (std::size_t k = 0; k < count_; ++k) {
    // Each do_frame runs inside a debug scope named after the effect's class and name.
    const TivaSystem::GLDebugC::ScopeC scope(pending_[k]->get_class_name(), &pending_[k]->get_name());
    pending_[k]->do_frame(times_[k]);
  }
}

bool SceneRendererC::post_process_pass(Composition::EffectPostProcessI& effect, GraphicsDeviceI& device,
                                       const PassStyleS& style) {
  TivaSystem::GraphicsBufferI* buffer = effect.get_render_buffer();
  if (!buffer) return false;
  // The previous target is kept so that every exit below puts it back.
  TivaSystem::GraphicsBufferI* previous = device.set_render_target(buffer);
  // A buffer whose init state is 1 is not drawn into; the target is restored before giving up.
  if (buffer->get_init_state() == 1) {
    device.set_render_target(previous);
    return false;
  }
  auto* viewport =
      static_cast<TivaSystem::GraphicsViewportI*>(device.query_interface(PluginClass::SUPERCLASS_GRAPHICSVIEWPORT));
  if (!viewport) {
    device.set_render_target(previous);
    return false;
  }
  // The viewport's layout, visible box and pixel aspect are saved so the outer walk finds them
  // unchanged after the pass.
  const TivaTypes::BBox2C saved_layout = viewport->get_layout();
  const TivaTypes::BBox2C saved_visible = viewport->get_viewport();
  const float saved_aspect = viewport->get_pixel_aspect();
  const TivaTypes::BBox2C box{{0.0f, 0.0f}, {style.layout_width, style.layout_height}};
  // For the aspect below: a 1920 x 1080 layout in a 1024 x 1024 buffer gives (1080 / 1920) / (1024
  // / 1024) = 0.5625.
  viewport->set_layout(box);
  viewport->set_viewport(box);
  // Effects below see the layout as if the buffer had its proportions; a
  // buffer of another shape stretches, and the pixel aspect undoes that for
  // perspective projections.
  viewport->set_pixel_aspect((style.layout_height / style.layout_width) /
                             (static_cast<float>(viewport->get_height()) / static_cast<float>(viewport->get_width())));
  device.clear_device(CLEAR_ALL, style.clear.r, style.clear.g, style.clear.b, style.clear.a, 1.0f, 0);
  device.begin_draw();
  device.push_state();
  draw_pending();
  // Restored before pop_state and end_draw, so the queued effects alone see the buffer's layout.
  viewport->set_layout(saved_layout);
  viewport->set_viewport(saved_visible);
  viewport->set_pixel_aspect(saved_aspect);
  device.pop_state();
  device.end_draw();
  device.flush();
  // The rest of the layer, and the walk after it, draw into the outer target again.
  device.set_render_target(previous);
  return true;
}

}  // namespace Runtime
