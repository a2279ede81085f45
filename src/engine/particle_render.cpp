// Drawing of the point-sprite fountain.
#include <algorithm>

#include "composition/import/file_handle.h"
#include "composition/import/importable.h"
#include "engine/particle.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "opengl/gl_ext/gl_extensions.h"
#include "platform/video/video_system.h"

namespace DemoEngine {

namespace {

constexpr std::uint32_t PICTURE_FLAGS = Import::IMAGE_LINEAR | Import::IMAGE_REPEAT | 0x02;

// Optional point-parameter entry points; either stays null where the context does not provide it,
// and the draw then skips that setup.
struct PointParametersS {
  PFNGLPOINTPARAMETERFARBPROC parameter = nullptr;
  PFNGLPOINTPARAMETERFVARBPROC parameters = nullptr;
};

// Looked up once per process, on the first fountain's first draw.
const PointParametersS& point_parameters() {
  static const PointParametersS entries{
      reinterpret_cast<PFNGLPOINTPARAMETERFARBPROC>(Platform::gl_proc_address("glPointParameterfARB")),
      reinterpret_cast<PFNGLPOINTPARAMETERFVARBPROC>(Platform::gl_proc_address("glPointParameterfvARB"))};
  return entries;
}

}  // namespace

void Particle::render_first(Node*) {
  const PointParametersS& points = point_parameters();
  // Stepping before drawing allocates the records on the first call; empty records mean the budget
  // refused, so nothing is drawn and no GL state is touched.
  step();
  if (records_.empty()) return;

  glDisable(GL_LIGHTING);
  // Sprites shrink with distance, never below 5 pixels.
  if (points.parameters) {
    // Quadratic attenuation only: at distance 400 the size is 40 × √(1 / (0.0001 × 400²)) = 10
    // pixels.
    const GLfloat attenuation[3] = {0.0f, 0.0f, 0.0001f};
    points.parameters(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLfloat largest = MAX_POINT_SIZE;
  // The driver's largest point size replaces the default, and the result is capped at
  // MAX_POINT_SIZE.
  glGetFloatv(GL_POINT_SIZE_MAX_ARB, &largest);
  const GLfloat size = std::min(largest, MAX_POINT_SIZE);
  glPointSize(size);
  if (points.parameter) {
    points.parameter(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 5.0f);
    points.parameter(GL_POINT_SIZE_MIN_ARB, 5.0f);
    points.parameter(GL_POINT_SIZE_MAX_ARB, size);
  }

  const Texture* texture = get_texture();
  Import::FileHandleC* file = texture ? texture->get_file_handle() : nullptr;
  Import::ImportableI* importable = file ? file->get_importable() : nullptr;
  if (GLExt::glActiveTextureARB) GLExt::glActiveTextureARB(GL_TEXTURE0_ARB);
  // Only an image importable can be bound; any other texture, or none, draws untextured sprites in
  // their vertex colours.
  if (importable && importable->get_super_class_id() == PluginClass::SUPERCLASS_IMAGE) {
    glEnable(GL_TEXTURE_2D);
    static_cast<Import::ImportableImageI*>(importable)
        ->bind_texture(get_scene() ? get_scene()->get_device() : nullptr, 0, PICTURE_FLAGS);
  } else {
    glDisable(GL_TEXTURE_2D);
  }

  // Sprites are depth-tested against the scene but do not write depth, so overlapping translucent
  // sprites blend instead of hiding each other.
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  // Each sprite gets texture coordinates spanning the whole image across its square.
  glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, 1.0f);
  glEnable(GL_POINT_SPRITE_ARB);
  glBegin(GL_POINTS);
  for (const RecordS& r : records_) {
    // Dead records are skipped; the next step respawns them.
    if (!r.alive) continue;
    glColor4f(r.colour[0], r.colour[1], r.colour[2], r.colour[3]);
    glVertex3fv(r.position);
  }
  glEnd();
  glDisable(GL_POINT_SPRITE_ARB);
  // The fountain's origin, marked.
  glPointSize(4.0f);
  glBegin(GL_POINTS);
  glColor3f(1, 0, 0);
  glVertex3f(0, 0, 0);
  glEnd();
}

}  // namespace DemoEngine
