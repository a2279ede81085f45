#include "composition/param_float.h"

#include "composition/effect.h"
#include "composition/gizmo.h"
#include "composition/layer.h"
#include "composition/scene.h"
#include "composition/ticks.h"
#include "composition/tiva_system/audio_spectrum_interface.h"
#include "composition/tiva_system/demo_interface.h"
#include "composition/tiva_system/device_context.h"
#include "foundation/random.h"

namespace Composition {

namespace {

// The audio spectrum device of the effect's document, or null.
TivaSystem::AudioSpectrumI* find_spectrum(EffectI* effect) {
  TivaSystem::DemoInterfaceC* demo = effect ? effect->get_demo_interface() : nullptr;
  TivaSystem::DeviceContextC* devices = demo ? demo->get_device_context() : nullptr;
  if (!devices) return nullptr;
  // Only the audio spectrum class registers under this id.
  return static_cast<TivaSystem::AudioSpectrumI*>(devices->find_device(PluginClass::CLASS_AUDIO_SPECTRUM));
}

}  // namespace

void ParamFloatC::modify(float& out, std::int32_t t) {
  if (flags_ & PARAM_RANDOM) {
    // The player's one sequence (the particles and the image jitter draw
    // from it too), 15 bits as documents were made for.
    const int r = Foundation::RandomC::next();
    out = static_cast<float>(out * r / 32767.0);
  }
  if (flags_ & PARAM_AUDIO) {
    EffectI* effect = gizmo_ ? gizmo_->get_parent() : nullptr;
    TivaSystem::AudioSpectrumI* spectrum = find_spectrum(effect);
    if (!spectrum || spectrum->get_band_count() <= 0) return;
    // The bands are sampled on the composition's time line, so the local
    // time goes back through the effect's and layer's offsets.
    std::int64_t time = static_cast<std::int64_t>(t) + effect->get_time_segment()->get_offset();
    if (LayerC* layer = effect->get_parent()) {
      time += layer->get_time_segment()->get_offset();
      if (SceneC* scene = layer->get_scene()) time += scene->get_extra_value();
    }
    spectrum->update(saturate_to_int32(static_cast<double>(time)), effect->get_demo_interface()->get_time_context());
    out *= spectrum->get_band_level(param_band_index(flags_));
  }
}

}  // namespace Composition
