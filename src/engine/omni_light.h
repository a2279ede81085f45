#pragma once
// A light that lights the scene (type code 2); nodes carrying one join the
// scene's light-node list.
#include "engine/light.h"

namespace DemoEngine {

class OmniLight : public Light {
public:
  explicit OmniLight(Scene* scene) : Light(scene, OBJECT_OMNI_LIGHT) {}
};

}  // namespace DemoEngine
