#pragma once

// Error numbers of the sound layer. The numbers and their texts are the ones
// the player has always shown to users; every failure of the decoder and the
// outputs is mapped onto the closest of them, so callers only ever see these.

namespace Platform {

enum SoundError : int {
  SOUND_OK = 0,
  SOUND_ERR_BUSY = 1,           // initialising a sound system that is already initialised
  SOUND_ERR_UNINITIALISED = 2,  // using the sound system before init()
  SOUND_ERR_INIT = 3,           // no output could be set up
  SOUND_ERR_ALLOCATED = 4,
  SOUND_ERR_PLAY = 5,  // starting playback failed
  SOUND_ERR_OUTPUT_FORMAT = 6,
  SOUND_ERR_COOPERATIVE_LEVEL = 7,
  SOUND_ERR_CREATE_BUFFER = 8,
  SOUND_ERR_FILE_NOT_FOUND = 9,  // the music file cannot be opened
  SOUND_ERR_FILE_FORMAT = 10,    // the data holds no MP3 stream
  SOUND_ERR_FILE_BAD = 11,       // the decoder failed inside the stream
  SOUND_ERR_MEMORY = 12,
  SOUND_ERR_VERSION = 13,
  SOUND_ERR_INVALID_PARAM = 14,  // null or empty data, no stream to play
  SOUND_ERR_NO_ENVIRONMENT = 15,
  SOUND_ERR_CHANNEL_ALLOC = 16,
  SOUND_ERR_RECORD = 17,
  SOUND_ERR_MEDIAPLAYER = 18,
};

// The user-facing text of an error number; "Unknown error" for numbers outside
// the table. Returns a static string; never null.
const char* sound_error_text(int error);

// Caption of every message box that reports a sound error.
inline constexpr const char* SOUND_ERROR_CAPTION = "Sound Error";

}  // namespace Platform
