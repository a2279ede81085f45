#pragma once
// The words a description uses for key interpolation and out-of-range
// modes, shared by the builder (which reads them) and the exporter (which
// writes them), so the two can never disagree.
#include <cstdint>
#include <string>

#include "composition/controller.h"

namespace Tools {

inline constexpr const char* DESCRIPTION_FORMAT = "kelvanto-description";
inline constexpr int DESCRIPTION_VERSION = 1;
inline constexpr const char* DESCRIPTION_FILE_NAME = "description.json";

// Key flags are one of the three interpolations in documents this project
// writes; any other combination is written as raw "flags".
inline const char* interpolation_name(std::uint32_t flags) {
  switch (flags) {
    case Composition::KEY_LINEAR: return "linear";
    case Composition::KEY_SMOOTH: return "smooth";
    case Composition::KEY_HOLD: return "hold";
    default: return nullptr;
  }
}

inline bool interpolation_flags(const std::string& name, std::uint32_t& flags) {
  if (name == "linear")
    flags = Composition::KEY_LINEAR;
  else if (name == "smooth")
    flags = Composition::KEY_SMOOTH;
  else if (name == "hold")
    flags = Composition::KEY_HOLD;
  else
    return false;
  return true;
}

// The flags add_key_at_time gives a new key of a controller type: what a
// key left without "interp" or "flags" gets.
inline std::uint32_t default_key_flags(std::uint32_t controller_type) {
  switch (controller_type) {
    case Composition::CONTROLLER_INT: return Composition::KEY_HOLD;
    case Composition::CONTROLLER_FILE: return Composition::KEY_FILE;
    case Composition::CONTROLLER_QUAT: return Composition::KEY_LINEAR;
    default: return Composition::KEY_SMOOTH;
  }
}

inline const char* range_mode_name(std::uint32_t mode) {
  switch (mode) {
    case Composition::ORT_CONSTANT: return "constant";
    case Composition::ORT_REPEAT: return "repeat";
    case Composition::ORT_LOOP: return "loop";
    default: return nullptr;
  }
}

inline bool range_mode_value(const std::string& name, std::uint32_t& mode) {
  if (name == "constant")
    mode = Composition::ORT_CONSTANT;
  else if (name == "repeat")
    mode = Composition::ORT_REPEAT;
  else if (name == "loop")
    mode = Composition::ORT_LOOP;
  else
    return false;
  return true;
}

}  // namespace Tools
