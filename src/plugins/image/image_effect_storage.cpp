// Copies and storage of the image effect.
#include "plugins/image/image_effect.h"

#include "composition/effect_chunks.h"
#include "composition/param.h"
#include "fileio/chunk_loop.h"
#include "fileio/load.h"
#include "fileio/save.h"
#include "glsl/uniform_params.h"
#include "glsl/uniform_params_chunk.h"

namespace ImagePlugin {

using namespace Composition;
using DemoEngine::UniformParamsC;
using FileIO::IO_END;
using FileIO::IO_OK;

namespace {

constexpr std::uint32_t CHUNK_BASE = 0x10;
constexpr std::uint32_t CHUNK_TRANSFORM = 0x20;
constexpr std::uint32_t CHUNK_ATTRIBUTES = 0x30;
constexpr std::uint32_t CHUNK_SHADER_PARAMS = 0x50;
// The layout of older documents.
constexpr std::uint32_t CHUNK_OLD_BASE = 0x1000;
constexpr std::uint32_t CHUNK_OLD_TRANSFORM = 0x3000;
constexpr std::uint32_t CHUNK_OLD_ATTRIBUTES = 0x4000;
// This has the same value as CHUNK_OLD_BASE without a clash, because load_old_gizmo matches it
// only among one gizmo's sub-chunks.
constexpr std::uint32_t CHUNK_OLD_GIZMO_NAME = 0x1000;

// save() and load() both pass this same style to uniform_params_chunk, so the shader parameters
// are written and read with one description.
const UniformParamsC::StyleS& image_style() {
  static const UniformParamsC::StyleS style{nullptr, ColorC{0, 0, 0, 1}, true};
  return style;
}

// Pairs an old sub-chunk id with the id of the parameter it fills in the gizmo.
struct OldParamS {
  std::uint32_t chunk;
  int id;
};

// Older documents stored each gizmo as name chunk plus one sub-chunk per
// parameter, numbered by the parameter rather than by its id.
int load_old_gizmo(FileIO::LoadC* load, AutoGizmoC* gizmo, std::initializer_list<OldParamS> map) {
  // Sub-chunks whose version is not 1 are passed over with IO_OK, and so is everything when the
  // gizmo is null. An id found neither as the name chunk nor in `map` is passed over too, and so
  // is a parameter id the gizmo lacks.
  const int result = FileIO::for_each_chunk(*load, [&](std::uint32_t id, std::uint32_t version) -> int {
    int chunk_result = IO_OK;
    if (version == 1 && gizmo) {
      if (id == CHUNK_OLD_GIZMO_NAME) {
        std::string name;
        std::uint32_t flags = 0;
        load->read_string(name);
        // Only the flags read decides the result. When it fails, neither the name nor the flags
        // are applied.
        chunk_result = load->read_value(flags);
        if (chunk_result == IO_OK) {
          // The name is trimmed to what SaveC::cut_text keeps within MAX_NAME_BYTES before the
          // gizmo gets it.
          name.resize(FileIO::SaveC::cut_text(name, FileIO::MAX_NAME_BYTES).size());
          gizmo->set_name(name);
          gizmo->set_flags(flags);
        }
      } else {
        for (const OldParamS& m : map)
          if (m.chunk == id)
            if (ParamI* p = gizmo->get_param_by_id(m.id)) chunk_result = p->load(load);
      }
    }
    return chunk_result;
  });
  // IO_END means the chunks simply ran out, so the caller sees success.
  return result == IO_END ? IO_OK : result;
}

}  // namespace

void ImageEffectC::copy(Edit::EditableI* source) {
  EffectI::copy(source);
  // The static_cast assumes `source` is an ImageEffectC.
  auto* s = static_cast<ImageEffectC*>(source);
  // Each gizmo's contents are copied only when both effects have that gizmo; a missing one on
  // either side is skipped.
  if (transform_gizmo_ && s->transform_gizmo_) transform_gizmo_->copy(s->transform_gizmo_);
  if (attributes_gizmo_ && s->attributes_gizmo_) attributes_gizmo_->copy(s->attributes_gizmo_);
  if (shader_gizmo_ && s->shader_gizmo_) shader_gizmo_->copy(s->shader_gizmo_);
}

void ImageEffectC::restore(Edit::EditableI* source) {
  EffectI::restore(source);
  auto* s = static_cast<ImageEffectC*>(source);
  // These assignments take the source's gizmo pointers rather than copying their contents, so this
  // effect then refers to the same gizmo objects.
  transform_gizmo_ = s->transform_gizmo_;
  attributes_gizmo_ = s->attributes_gizmo_;
  shader_gizmo_ = s->shader_gizmo_;
}

// Older documents are read through chunks of their own ids; they are never
// written again.
int ImageEffectC::save(FileIO::SaveC* save) {
  // Writes version 1 with three chunks: the transform gizmo, the attributes gizmo and the uniform
  // parameters of the shader gizmo.
  return save_effect_chunks(
      *this, save, CHUNK_BASE, 1,
      {gizmo_chunk(CHUNK_TRANSFORM, transform_gizmo_), gizmo_chunk(CHUNK_ATTRIBUTES, attributes_gizmo_),
       DemoEngine::uniform_params_chunk(CHUNK_SHADER_PARAMS, shader_gizmo_, image_style())});
}

int ImageEffectC::load(FileIO::LoadC* load) {
  // In the old layout the effect base has a chunk of its own, read by EffectI::load.
  const auto old_base = [this](FileIO::LoadC& l) { return EffectI::load(&l); };
  const auto old_transform = [this](FileIO::LoadC& l) {
    return load_old_gizmo(&l, transform_gizmo_,
                          {{0x2000, TRANSFORM_POSITION},
                           {0x3000, TRANSFORM_PIVOT},
                           {0x4000, TRANSFORM_ROTATION},
                           {0x5000, TRANSFORM_SCALE}});
  };
  // Old attribute sub-chunks fill blend, resample, colour and image. Any other old attribute
  // sub-chunk is skipped.
  const auto old_attributes = [this](FileIO::LoadC& l) {
    return load_old_gizmo(&l, attributes_gizmo_,
                          {{0x3000, ATTR_BLEND}, {0x4000, ATTR_RESAMPLE}, {0x7000, ATTR_COLOR}, {0x8000, ATTR_IMAGE}});
  };
  // One table serves both layouts: the three new chunks, then the three old ids, each of which
  // carries only a loader function.
  return load_effect_chunks(*this, load, CHUNK_BASE, 1,
                            {gizmo_chunk(CHUNK_TRANSFORM, transform_gizmo_),
                             gizmo_chunk(CHUNK_ATTRIBUTES, attributes_gizmo_),
                             DemoEngine::uniform_params_chunk(CHUNK_SHADER_PARAMS, shader_gizmo_, image_style()),
                             {CHUNK_OLD_BASE, {}, old_base},
                             {CHUNK_OLD_TRANSFORM, {}, old_transform},
                             {CHUNK_OLD_ATTRIBUTES, {}, old_attributes}});
}

}  // namespace ImagePlugin
