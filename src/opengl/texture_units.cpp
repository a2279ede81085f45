/*
 * Resets each of the first `units` texture units to disabled with nothing bound, and leaves unit 0
 * active. Without the multitexture entry point only the current unit is reset.
 */
#include "opengl/texture_units.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "opengl/gl_ext/gl_extensions.h"

namespace TivaSystem {

void reset_texture_units(int units) {
  if (!GLExt::glActiveTextureARB) {
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  for (int unit = 0; unit < units; ++unit) {
    GLExt::glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  GLExt::glActiveTextureARB(GL_TEXTURE0_ARB);
}

}  // namespace TivaSystem
