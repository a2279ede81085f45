#include "opengl/gl_ext/gl_extensions.h"

#include <cstring>
#include <initializer_list>

#include "platform/video/video_system.h"

namespace GLExt {

#define KELVANTO_GL_DEFINE(type, name) type name = nullptr;
KELVANTO_GL_MULTITEXTURE(KELVANTO_GL_DEFINE)
KELVANTO_GL_SHADER_OBJECTS(KELVANTO_GL_DEFINE)
KELVANTO_GL_BLEND_EQUATION(KELVANTO_GL_DEFINE)
KELVANTO_GL_BUFFER_OBJECTS(KELVANTO_GL_DEFINE)
KELVANTO_GL_FRAMEBUFFER_OBJECTS(KELVANTO_GL_DEFINE)
#undef KELVANTO_GL_DEFINE

bool multitexture_available = false;
bool shader_objects_available = false;
bool blend_equation_available = false;
bool buffer_objects_loaded = false;
bool framebuffer_objects_loaded = false;

namespace {

bool contains_all(const char* extensions, std::initializer_list<const char*> names) {
  if (extensions == nullptr) {
    return false;
  }
  for (const char* name : names) {
    if (std::strstr(extensions, name) == nullptr) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Converting the looked-up address to the pointer's own type is the one
// unavoidable cast of any GL loader.
#define KELVANTO_GL_FETCH(type, name) name = reinterpret_cast<type>(lookup(#name));

void load_gl_extensions_from(const char* extensions, ProcLookupF lookup) {
  if (!multitexture_available && contains_all(extensions, {"GL_ARB_multitexture", "GL_EXT_texture_env_combine"})) {
    KELVANTO_GL_MULTITEXTURE(KELVANTO_GL_FETCH)
    multitexture_available = true;
  }
  if (!shader_objects_available && contains_all(extensions, {"GL_ARB_shader_objects"})) {
    KELVANTO_GL_SHADER_OBJECTS(KELVANTO_GL_FETCH)
    shader_objects_available = true;
  }
  if (!blend_equation_available &&
      contains_all(extensions, {"GL_EXT_blend_color", "GL_EXT_blend_minmax", "GL_EXT_blend_subtract"})) {
    KELVANTO_GL_BLEND_EQUATION(KELVANTO_GL_FETCH)
    blend_equation_available = true;
  }
  // A lookup that answers nothing for core entry points is not ready (no
  // window system yet): marking them loaded would keep them null for good.
  if (!buffer_objects_loaded) {
    KELVANTO_GL_BUFFER_OBJECTS(KELVANTO_GL_FETCH)
    buffer_objects_loaded = glBindBuffer != nullptr;
  }
  if (!framebuffer_objects_loaded) {
    KELVANTO_GL_FRAMEBUFFER_OBJECTS(KELVANTO_GL_FETCH)
    framebuffer_objects_loaded = glBindFramebuffer != nullptr;
  }
}

#undef KELVANTO_GL_FETCH

void load_gl_extensions() {
  // Without a current context this returns null (and may set a GL error,
  // which nobody can see without a context either).
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  load_gl_extensions_from(extensions, &Platform::gl_proc_address);
}

void reset_gl_extensions() {
#define KELVANTO_GL_CLEAR(type, name) name = nullptr;
  KELVANTO_GL_MULTITEXTURE(KELVANTO_GL_CLEAR)
  KELVANTO_GL_SHADER_OBJECTS(KELVANTO_GL_CLEAR)
  KELVANTO_GL_BLEND_EQUATION(KELVANTO_GL_CLEAR)
  KELVANTO_GL_BUFFER_OBJECTS(KELVANTO_GL_CLEAR)
  KELVANTO_GL_FRAMEBUFFER_OBJECTS(KELVANTO_GL_CLEAR)
#undef KELVANTO_GL_CLEAR
  multitexture_available = false;
  shader_objects_available = false;
  blend_equation_available = false;
  buffer_objects_loaded = false;
  framebuffer_objects_loaded = false;
}

}  // namespace GLExt
