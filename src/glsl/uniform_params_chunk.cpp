/*
 * Wraps a gizmo as an effect chunk whose writer and reader call UniformParamsC::save and load. The
 * lambdas capture the gizmo pointer and the style's address, not copies, and the writer drops
 * save's result.
 */
#include "glsl/uniform_params_chunk.h"

#include "fileio/load.h"
#include "fileio/save.h"

namespace DemoEngine {

Composition::EffectChunkS uniform_params_chunk(std::uint32_t id, Composition::AutoGizmoC* gizmo,
                                               const UniformParamsC::StyleS& style) {
  if (!gizmo) return {id, {}, {}};
  const UniformParamsC::StyleS* kept = &style;
  return {id, [gizmo](FileIO::SaveC& save) { UniformParamsC::save(*gizmo, &save); },
          [gizmo, kept](FileIO::LoadC& load) { return UniformParamsC::load(*gizmo, &load, *kept); }};
}

}  // namespace DemoEngine
