#pragma once
// The driver's own error reports (KHR_debug) instead of scattered
// glGetError checks: once installed on a context, every GL error raised in
// it is reported at once, through the diagnostics channel, with the call
// the driver names and what our code was drawing at the time (the
// innermost ScopeC: an effect, an importable).
//
// OpenGLDeviceC installs it on its context in debug builds (without
// NDEBUG); release builds pay nothing but two pointer stores per scope.
// Main thread only, like all GL work.
#include <cstdint>
#include <string>

namespace TivaSystem {

class GLDebugC {
public:
  // With a context current: turns on synchronous debug output and routes
  // its errors here. False (and nothing done) when the driver lacks
  // KHR_debug or no context is current. Safe to call again.
  static bool install();
  // Errors reported since the start of the process, and the last report
  // ("GL error in effect Image \"logo\": GL_INVALID_ENUM in glEnable(...)").
  static std::uint64_t get_error_count();
  static const std::string& get_last_error();

  // Names what is drawing while it lives; `what` and `name` must outlive it.
  class ScopeC {
  public:
    ScopeC(const char* what, const std::string* name);
    ScopeC(const ScopeC&) = delete;
    ScopeC& operator=(const ScopeC&) = delete;
    ~ScopeC();

  private:
    const char* previous_what_;
    const std::string* previous_name_;
  };
};

}  // namespace TivaSystem
