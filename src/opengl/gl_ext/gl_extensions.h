#pragma once
// Run-time access to everything newer than OpenGL 1.1.
//
// `load_gl_extensions` fetches the entry points below into process-wide
// pointers, group by group, and records which groups are usable. Call it
// before the first use of any of them, with a context current; calling it
// again is cheap and fetches only groups that were not usable before. One set
// of pointers serves every device window, since all their contexts share the
// main context and the same driver.
//
// The pointers live in namespace GLExt because the GL library exports
// functions of the same names: always call them qualified, e.g.
// `GLExt::glActiveTextureARB(GL_TEXTURE1_ARB)`. Check the group's flag (and,
// inside a fetched group, the pointer itself) before calling: a pointer is
// null when its group was never fetched and may be null inside a fetched
// group when the driver lacks that one function.
//
// Main-thread only; no locks.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

// Each list is X(pointer type, entry-point name). The name doubles as the
// variable name and, stringified, as the name looked up, so the two cannot
// drift apart.

// Tried when the extension string names GL_ARB_multitexture and
// GL_EXT_texture_env_combine.
#define KELVANTO_GL_MULTITEXTURE(X)                      \
  X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB)   \
  X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)   \
  X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
  X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB)   \
  X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB)   \
  X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)       \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)

// Tried when the extension string names GL_ARB_shader_objects. Program
// introspection and vertex attributes come with it because every GLSL user
// needs them together.
#define KELVANTO_GL_SHADER_OBJECTS(X)                              \
  X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB)       \
  X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB)                   \
  X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB)                 \
  X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB)     \
  X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB)                   \
  X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB)                   \
  X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB)                   \
  X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB)                     \
  X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB)           \
  X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB)   \
  X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)                       \
  X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB)       \
  X(PFNGLUNIFORM1IARBPROC, glUniform1iARB)                         \
  X(PFNGLUNIFORM2IARBPROC, glUniform2iARB)                         \
  X(PFNGLUNIFORM3IARBPROC, glUniform3iARB)                         \
  X(PFNGLUNIFORM4IARBPROC, glUniform4iARB)                         \
  X(PFNGLUNIFORM1FARBPROC, glUniform1fARB)                         \
  X(PFNGLUNIFORM2FARBPROC, glUniform2fARB)                         \
  X(PFNGLUNIFORM3FARBPROC, glUniform3fARB)                         \
  X(PFNGLUNIFORM4FARBPROC, glUniform4fARB)                         \
  X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB)                       \
  X(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB)                       \
  X(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB)                       \
  X(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB)                       \
  X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB)                       \
  X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB)                       \
  X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB)                       \
  X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB)                       \
  X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                 \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                 \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)   \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)           \
  X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)               \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)             \
  X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation)         \
  X(PFNGLVERTEXATTRIB2FVPROC, glVertexAttrib2fv)                   \
  X(PFNGLVERTEXATTRIB3FVPROC, glVertexAttrib3fv)                   \
  X(PFNGLVERTEXATTRIB3FPROC, glVertexAttrib3f)                     \
  X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                 \
  X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib)                   \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)

// Tried when the extension string names GL_EXT_blend_color,
// GL_EXT_blend_minmax and GL_EXT_blend_subtract.
#define KELVANTO_GL_BLEND_EQUATION(X)              \
  X(PFNGLBLENDEQUATIONEXTPROC, glBlendEquationEXT) \
  X(PFNGLBLENDCOLOREXTPROC, glBlendColorEXT)

// Fetched once whatever the extension string says.
#define KELVANTO_GL_BUFFER_OBJECTS(X)        \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)       \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)       \
  X(PFNGLBUFFERDATAPROC, glBufferData)       \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData) \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)

// Fetched once whatever the extension string says.
#define KELVANTO_GL_FRAMEBUFFER_OBJECTS(X)                                               \
  X(PFNGLISRENDERBUFFERPROC, glIsRenderbuffer)                                           \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                       \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                 \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                       \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                 \
  X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv)                   \
  X(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer)                                             \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                         \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                   \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                         \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                           \
  X(PFNGLFRAMEBUFFERTEXTURE1DPROC, glFramebufferTexture1D)                               \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                               \
  X(PFNGLFRAMEBUFFERTEXTURE3DPROC, glFramebufferTexture3D)                               \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                         \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv) \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                           \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                         \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)           \
  X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer)

namespace GLExt {

#define KELVANTO_GL_DECLARE(type, name) extern type name;
KELVANTO_GL_MULTITEXTURE(KELVANTO_GL_DECLARE)
KELVANTO_GL_SHADER_OBJECTS(KELVANTO_GL_DECLARE)
KELVANTO_GL_BLEND_EQUATION(KELVANTO_GL_DECLARE)
KELVANTO_GL_BUFFER_OBJECTS(KELVANTO_GL_DECLARE)
KELVANTO_GL_FRAMEBUFFER_OBJECTS(KELVANTO_GL_DECLARE)
#undef KELVANTO_GL_DECLARE

// False until their group has been fetched; never go back to false (except
// through `reset_gl_extensions`).
extern bool multitexture_available;
extern bool shader_objects_available;
extern bool blend_equation_available;
extern bool buffer_objects_loaded;
extern bool framebuffer_objects_loaded;

// Looks up one entry point by name; null when there is none.
using ProcLookupF = void* (*)(const char* name);

// Fetches every group not fetched yet, using the current context's extension
// string and the window system's lookup. With no context current the three
// groups that depend on the extension string are skipped (tried again next
// time), while the two unconditional groups are fetched with whatever the
// lookup gives without a context; they count as loaded only once the lookup
// answers (it answers nothing before the window system starts). Costs a
// string search per untried group; nothing once every group is in.
void load_gl_extensions();

// The same rules over a given extension string (null: none known) and
// lookup. A group counts as present when every name it needs occurs anywhere
// in the string, even as the prefix of a longer name.
void load_gl_extensions_from(const char* extensions, ProcLookupF lookup);

// Forgets every pointer and flag, so that the next load fetches afresh: for
// tests, and for a process that replaces its GL driver.
void reset_gl_extensions();

}  // namespace GLExt
