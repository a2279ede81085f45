/*
 * Supplies the factory with new audio spectrum devices through one function-local static
 * descriptor.
 */
#include "plugins/audiospectrum/audio_spectrum_desc.h"

#include <new>

#include "plugins/audiospectrum/audio_spectrum.h"

namespace AudioSpectrumPlugin {

// nothrow new, so an allocation failure yields null.
Edit::DataBlockI* AudioSpectrumDescC::create() { return new (std::nothrow) AudioSpectrumC; }

AudioSpectrumDescC* AudioSpectrumDescC::instance() {
  static AudioSpectrumDescC desc;
  return &desc;
}

}  // namespace AudioSpectrumPlugin
