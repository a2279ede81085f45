// Drawing of light glows and particle streams in the scene's second pass.
#include <algorithm>

#include "composition/import/importable.h"
#include "engine/light.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "opengl/gl_ext/gl_extensions.h"

namespace DemoEngine {

namespace {

// Linear filtering, repeat, and the program wrapper's extra bit: the flags
// every engine picture is bound with.
constexpr std::uint32_t PICTURE_FLAGS = Import::IMAGE_LINEAR | Import::IMAGE_REPEAT | 0x02;

struct AxesS {
  float right[3];
  float up[3];
};

// A camera-facing square of half-size s around c.
void billboard(const AxesS& axes, const float c[3], float s) {
  float corner[3];
  auto vertex = [&](float u, float v, float along_right, float along_up) {
    for (int a = 0; a < 3; ++a) corner[a] = c[a] + along_right * s * axes.right[a] + along_up * s * axes.up[a];
    glTexCoord2f(u, v);
    glVertex3fv(corner);
  };
  vertex(0, 0, -1, -1);
  vertex(1, 0, 1, -1);
  vertex(1, 1, 1, 1);
  vertex(0, 1, -1, 1);
}

}  // namespace

void Light::render_second(Node* node) {
  Scene* scene = get_scene();
  if (!particle_image_ || !scene || !node) return;
  scene->release_program();
  const ModeE mode = mode_of(node->get_name());
  if (mode == ModeE::NONE) return;

  // The camera's axes in the node's space: the rows of the model-view's
  // rotation.
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const AxesS axes{{m[0], m[4], m[8]}, {m[1], m[5], m[9]}};

  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  if (GLExt::glActiveTextureARB) GLExt::glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  particle_image_->bind_texture(scene->get_device(), 0, PICTURE_FLAGS);
  glDepthMask(GL_FALSE);
  glBegin(GL_QUADS);
  if (mode == ModeE::GLOW) {
    const float origin[3] = {0, 0, 0};
    glColor4f(color_.r, color_.g, color_.b, 1.0f);
    billboard(axes, origin, std::max(glow_size_, 0.0f));
  } else {
    const TivaTypes::Vector3C at = node->get_world_position();
    const int count = std::min(active_count_, static_cast<int>(particles_.size()));
    for (int i = 0; i < count; ++i) {
      const ParticleS& p = particles_[static_cast<std::size_t>(i)];
      // A particle born with no life at all has nothing to show.
      if (!(p.initial_life > 0.0f)) continue;
      const float f = p.life / p.initial_life;
      const float s = (glow_size_ * 0.5f * (1.0f - f) + 2.0f) * 0.5f;
      glColor4f(p.colour[0] * f * 0.5f, p.colour[1] * f * 0.5f, p.colour[2] * f * 0.5f, 1.0f);
      const float centre[3] = {p.position[0] - at.x, p.position[1] - at.y, p.position[2] - at.z};
      billboard(axes, centre, s);
    }
  }
  glEnd();
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // Texturing goes back off for whatever draws next, as every effect
  // leaves it.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
}

}  // namespace DemoEngine
