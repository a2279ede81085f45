#pragma once
// A spot light (type code 3). It never lights the scene; its glow and
// particles still draw. Its record ends with one 4-byte value of unknown
// meaning, kept only so that the record is written back as read.
#include <cstdint>

#include "engine/light.h"

namespace DemoEngine {

class SpotLight : public Light {
public:
  explicit SpotLight(Scene* scene) : Light(scene, OBJECT_SPOT_LIGHT) {}

  int load_record(DaFile& file) override;
  int save_record(DaFile& file) override;

  std::uint32_t get_extra() const { return extra_; }

private:
  std::uint32_t extra_ = 0;
};

}  // namespace DemoEngine
