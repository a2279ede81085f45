#pragma once
// The "Shader Params" gizmo as one chunk of an effect's storage
// (composition/effect_chunks.h): written and read by UniformParamsC in the
// effect's style, so the parameters come back with the types and defaults
// the effect gives them.
#include <cstdint>

#include "composition/effect_chunks.h"
#include "glsl/uniform_params.h"

namespace DemoEngine {

// A null gizmo is neither written nor read. The chunk keeps the gizmo and
// `style` by address: both must outlive it (the effect's own gizmo and a
// static style do).
Composition::EffectChunkS uniform_params_chunk(std::uint32_t id, Composition::AutoGizmoC* gizmo,
                                               const UniformParamsC::StyleS& style);

}  // namespace DemoEngine
