/*
 * Routes KHR_debug messages of error type into a process-wide counter and a last-error string,
 * each prefixed by the innermost scope's what and name. ScopeC objects form a stack through two
 * globals: each saves the previous pair and restores it when destroyed, so scopes must end in
 * reverse order of creation. install fetches the callback entry point and turns on synchronous
 * output, so a report arrives while the scope that caused it still lives.
 */
#include "opengl/gl_debug.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "foundation/diagnostics.h"
#include "platform/video/video_system.h"

namespace TivaSystem {

namespace {

const char* scope_what = nullptr;
const std::string* scope_name = nullptr;
std::uint64_t error_count = 0;
std::string last_error;

void GLAPIENTRY on_message(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message, const void*) {
  // Messages of other types are dropped without being counted.
  if (type != GL_DEBUG_TYPE_ERROR) return;
  ++error_count;
  last_error = "GL error";
  if (scope_what) {
    last_error += std::string(" in ") + scope_what;
    if (scope_name) last_error += " \"" + *scope_name + "\"";
  }
  last_error += ": ";
  // A negative length means the message is null-terminated, so strlen measures it.
  if (message) last_error.append(message, length >= 0 ? static_cast<std::size_t>(length) : std::strlen(message));
  Foundation::debug_output(last_error);
}

}  // namespace

bool GLDebugC::install() {
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions || !std::strstr(extensions, "GL_KHR_debug")) return false;
  const auto callback =
      reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(Platform::gl_proc_address("glDebugMessageCallback"));
  if (!callback) return false;
  glEnable(GL_DEBUG_OUTPUT);
  // Reported inside the failing call, so the scope is still the right one.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  callback(on_message, nullptr);
  return true;
}

std::uint64_t GLDebugC::get_error_count() { return error_count; }

const std::string& GLDebugC::get_last_error() { return last_error; }

GLDebugC::ScopeC::ScopeC(const char* what, const std::string* name)
    : previous_what_(scope_what), previous_name_(scope_name) {
  scope_what = what;
  scope_name = name;
}

GLDebugC::ScopeC::~ScopeC() {
  scope_what = previous_what_;
  scope_name = previous_name_;
}

}  // namespace TivaSystem
