#pragma once
// Raw RGB frames piped into an ffmpeg process that encodes them, with an
// optional music file muxed in from a given start offset.
//
// ffmpeg is found on PATH and started with an argument vector (never a
// shell), so no file name is ever interpreted. The container follows the
// output's extension: .mp4 and .mkv get H.264 with AAC sound, .webm VP9 with
// Opus. Owns the child process: the destructor closes the pipe and waits for
// it. Writing to a pipe whose reader died must not kill the program, so
// open() ignores SIGPIPE for the whole process.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/render/frame_schedule.h"

namespace Tools {

class VideoPipeC {
public:
  struct SettingsS {
    std::string output;
    std::int32_t width = 0;
    std::int32_t height = 0;
    FrameScheduleC::RateS rate;
    // Empty: a silent video.
    std::string music;
    double music_offset_seconds = 0.0;
    // The encoder's constant rate factor; -1: 18 for H.264, 30 for VP9.
    int crf = -1;
    // H.264 only: the x264 preset; empty: ffmpeg's default (medium).
    std::string preset;
  };

  VideoPipeC() = default;
  VideoPipeC(const VideoPipeC&) = delete;
  VideoPipeC& operator=(const VideoPipeC&) = delete;
  ~VideoPipeC();

  // True for the extensions a video is written for.
  static bool is_video_path(const std::string& path);
  // The full path of the ffmpeg program on PATH, or nothing.
  static std::optional<std::string> find_ffmpeg();
  // The argument vector that encodes `settings` (without the program path).
  static std::vector<std::string> arguments(const SettingsS& settings);

  // Starts ffmpeg. False with a readable reason (ffmpeg missing, cannot
  // start).
  bool open(const SettingsS& settings, std::string* error);
  // One frame, top row first, width x height x 3 bytes (RGB). False when ffmpeg
  // has stopped reading.
  bool write_frame(std::span<const std::uint8_t> rgb);
  // Ends the stream and waits for ffmpeg; false (with the reason) when it
  // failed: a status other than 0, or any error it reported (some, such as
  // a full disk at the end of the file, leave the status at 0).
  bool close(std::string* error);

private:
  int fd_ = -1;
  pid_t pid_ = -1;
  int log_fd_ = -1;  // ffmpeg's standard error, read when it ends
};

}  // namespace Tools
