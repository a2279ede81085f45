#pragma once
// A census of the OpenGL objects our code creates and deletes, by kind, so
// that a test can check every one is deleted by shutdown. Every place that
// generates or deletes a GL object reports it here with the number of
// non-zero names involved.
//
// Counting is compiled in for debug builds only (without NDEBUG); in other
// builds the calls cost nothing and is_counting() is false. Main thread
// only, like all GL work. Holds no GL types, so every layer may report.
#include <cstdint>

namespace Foundation {

enum class GLObjectKindE { TEXTURE, FRAMEBUFFER, RENDERBUFFER, SHADER, PROGRAM, DISPLAY_LIST, BUFFER, COUNT };

class GLObjectCountC {
public:
  static bool is_counting();
  static void created(GLObjectKindE kind, std::int64_t count = 1);
  static void deleted(GLObjectKindE kind, std::int64_t count = 1);
  // Objects of the kind created and not deleted since the start (or reset).
  static std::int64_t live(GLObjectKindE kind);
  static const char* kind_name(GLObjectKindE kind);
  static void reset();
};

}  // namespace Foundation
