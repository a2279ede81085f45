#pragma once
// What a PARAM_AUDIO float parameter asks of the audio spectrum device: the
// level of one band at a composition time. The device is found in the device
// context by its class id, which only the audio spectrum class registers.
#include <cstdint>

#include "composition/tiva_system/device_interface.h"

namespace TivaSystem {

class TimeContextC;

class AudioSpectrumI : public DeviceInterfaceI {
public:
  virtual int get_band_count() = 0;
  // Brings the band levels to composition time t (ticks).
  virtual void update(std::int32_t t, TimeContextC* time_context) = 0;
  // 0 for a band the device does not have.
  virtual float get_band_level(int band) = 0;
};

}  // namespace TivaSystem
