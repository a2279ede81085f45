/*
 * Loads and saves a spot light's record: the base Light fields first, then extra_ last.
 */
#include "engine/spot_light.h"

namespace DemoEngine {

int SpotLight::load_record(DaFile& file) {
  Light::load_record(file);
  return file.read_value(extra_);
}

int SpotLight::save_record(DaFile& file) {
  Light::save_record(file);
  return file.write_value(extra_);
}

}  // namespace DemoEngine
