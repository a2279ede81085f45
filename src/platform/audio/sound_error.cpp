/*
 * Maps a sound-layer error number to the text shown to users by indexing one fixed table; any
 * number outside the table gets a single fallback text.
 */
#include "platform/audio/sound_error.h"

#include <array>

namespace Platform {

const char* sound_error_text(int error) {
  // Kept word for word (including the trailing blank of entry 12): users and
  // old bug reports quote these texts.
  static constexpr std::array<const char*, 19> TEXTS = {
      "No errors",
      "Cannot call this command after the sound system was started.  Close it first.",
      "This command failed because the sound system was not started",
      "Error initializing output device.",
      "The output device is already in use and cannot be reused.",
      "Playing the sound failed.",
      "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
      "Error setting cooperative level for hardware.",
      "Error creating hardware sound buffer.",
      "File not found",
      "Unknown file format",
      "Error loading file",
      "Not enough memory ",
      "The version number of this file format is not supported",
      "An invalid parameter was passed to this function",
      "Tried to use an environmental effect on a channel or output without them.",
      "Failed to allocate a new channel",
      "Recording not supported on this device",
      "Required Mediaplayer codec is not installed",
  };
  // Negative numbers and numbers past the 19 entries fall back to the fixed text instead of
  // indexing out of range; for example, 19 or -1 both give "Unknown error".
  if (error < 0 || error >= static_cast<int>(TEXTS.size())) return "Unknown error";
  // After the range check the index is 0 to 18, so SOUND_ERR_INVALID_PARAM (14) picks the
  // invalid-parameter text.
  return TEXTS[static_cast<std::size_t>(error)];
}

}  // namespace Platform
