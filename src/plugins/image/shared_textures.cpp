/*
 * Backs SharedTexturesC with three file-level globals: a user count, and the GL names of one white
 * and one black texture built by make_texture. acquire() counts up and remakes any texture the
 * current context does not recognise. release() counts down and deletes both textures at zero.
 * white() and black() return 0 before the first acquire and after the last release.
 */
#include "plugins/image/shared_textures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "foundation/gl_object_count.h"

namespace ImagePlugin {

namespace {

int users = 0;
GLuint white_texture = 0;
GLuint black_texture = 0;

GLuint make_texture(GLubyte value) {
  // These are 48 bytes, 4 x 4 pixels of RGB, all set to `value`.
  GLubyte pixels[4 * 4 * 3];
  for (GLubyte& b : pixels) b = value;
  GLuint name = 0;
  glGenTextures(1, &name);
  // The object counter is bumped only when glGenTextures returned a name, which keeps it balanced
  // with the skip of zero names in release().
  if (name) Foundation::GLObjectCountC::created(Foundation::GLObjectKindE::TEXTURE);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  // The binding is reset to 0 so that creating the textures leaves no texture bound.
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

}  // namespace

void SharedTexturesC::acquire() {
  ++users;
  // A name the current context does not know belongs to a context that is
  // gone (tools and tests open several in turn): make the pair again.
  if (white_texture == 0 || glIsTexture(white_texture) != GL_TRUE) white_texture = make_texture(255);
  if (black_texture == 0 || glIsTexture(black_texture) != GL_TRUE) black_texture = make_texture(0);
}

void SharedTexturesC::release() {
  // A release() with no users left does nothing, so the count never goes below zero.
  if (users <= 0) return;
  if (--users > 0) return;
  for (GLuint* texture : {&white_texture, &black_texture}) {
    if (!*texture) continue;
    glDeleteTextures(1, texture);
    Foundation::GLObjectCountC::deleted(Foundation::GLObjectKindE::TEXTURE);
  }
  white_texture = black_texture = 0;
}

std::uint32_t SharedTexturesC::white() { return white_texture; }
std::uint32_t SharedTexturesC::black() { return black_texture; }
int SharedTexturesC::get_user_count() { return users; }

}  // namespace ImagePlugin
