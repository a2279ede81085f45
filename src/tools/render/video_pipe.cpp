/*
 * Runs ffmpeg as a child process that reads raw RGB frames from a pipe and encodes them. open()
 * finds the program on PATH, builds its arguments with arguments(), and spawns it with the pipe's
 * read end as standard input and an unnamed temporary file as standard error. write_frame() pushes
 * each frame's bytes into the write end. close() ends the input, waits for the child, and turns
 * its exit status and anything it wrote into success or a reason. fd_, pid_ and log_fd_ hold -1
 * whenever nothing is open, so close() can run twice and the destructor can follow an explicit
 * close.
 */
#include "tools/render/video_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Passed to posix_spawn so that ffmpeg inherits this process's environment.
extern char** environ;

namespace Tools {

namespace {

// Returns the text after the last dot, lower-cased for ASCII letters, or an empty string when
// there is no dot or the last dot is in a directory name. For example, "out/a.MP4" gives "mp4" and
// "my.dir/clip" gives nothing.
std::string lower_extension(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace

// No error string is passed, so at destruction only ffmpeg's own messages, echoed by close(),
// reach the user.
VideoPipeC::~VideoPipeC() { close(nullptr); }

bool VideoPipeC::is_video_path(const std::string& path) {
  const std::string ext = lower_extension(path);
  return ext == "mp4" || ext == "mkv" || ext == "webm";
}

std::optional<std::string> VideoPipeC::find_ffmpeg() {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to a fixed list of directories.
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, such as a leading colon or "::", stands for the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/ffmpeg";
    struct stat info {};
    // The candidate must be a regular file that this process may execute; the first match in PATH
    // order wins.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> VideoPipeC::arguments(const SettingsS& s) {
  char offset[64];
  // Six decimals, so an offset of 1.5 is passed to -ss as "1.500000".
  std::snprintf(offset, sizeof offset, "%.6f", s.music_offset_seconds);
  // The input options come first. Frames arrive on standard input as packed rgb24 of the given
  // size, at the exact rational rate, for example 30000/1001.
  std::vector<std::string> args = {"-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-nostdin",
                                   "-y",
                                   "-f",
                                   "rawvideo",
                                   "-pix_fmt",
                                   "rgb24",
                                   "-s",
                                   std::to_string(s.width) + "x" + std::to_string(s.height),
                                   "-framerate",
                                   std::to_string(s.rate.num) + "/" + std::to_string(s.rate.den),
                                   "-i",
                                   "pipe:0"};
  if (!s.music.empty()) {
    // -ss placed before the music's -i seeks within that input. The two maps take video from the
    // pipe and the first audio stream of the music, and -shortest ends the file when either one
    // runs out.
    args.insert(args.end(), {"-ss", offset, "-i", s.music, "-map", "0:v:0", "-map", "1:a:0", "-shortest"});
  }
  if (lower_extension(s.output) == "webm") {
    // With -b:v 0, -crf selects constant-quality VP9. A crf of -1 means the default of 30.
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0", "-crf",
                             std::to_string(s.crf >= 0 ? s.crf : 30)});
    if (!s.music.empty()) args.insert(args.end(), {"-c:a", "libopus"});
  } else {
    // yuv420p needs even sizes; the pad filter adds a pixel to odd ones.
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-crf",
                             std::to_string(s.crf >= 0 ? s.crf : 18)});
    // Only the H.264 branch passes a preset; an empty one leaves ffmpeg's default.
    if (!s.preset.empty()) args.insert(args.end(), {"-preset", s.preset});
    if (!s.music.empty()) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  }
  // The output file must be the last argument, after all the options that apply to it.
  args.push_back(s.output);
  return args;
}

bool VideoPipeC::open(const SettingsS& settings, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  const auto program = find_ffmpeg();
  if (!program)
    return fail(
        "ffmpeg was not found on PATH; video output needs it (Debian package 'ffmpeg'), "
        "or write PNG frames instead");
  // Ignored before the first write, so when ffmpeg has exited, write() fails with EPIPE instead of
  // the signal ending the program.
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  std::vector<std::string> args = arguments(settings);
  // argv[0] is the program's full path.
  args.insert(args.begin(), *program);
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive and unchanged until posix_spawn
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // ffmpeg reports some failures (a full disk while it writes the end of
  // the file) only as messages and still exits with 0: its messages are
  // kept in an anonymous file and read when it ends. A file, not a pipe, so
  // that ffmpeg can never block on a reader that waits for it.
  log_fd_ = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // When the temporary file cannot be made, ffmpeg keeps this process's standard error, and
  // close() then has no messages to judge by.
  if (log_fd_ >= 0) posix_spawn_file_actions_adddup2(&actions, log_fd_, STDERR_FILENO);
  // Both pipe ends are closed in the child after the dup2, so ffmpeg holds only its standard input
  // and sees end of file once the parent closes the write end.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // posix_spawn returns the error number instead of setting errno, which is why strerror takes rc.
  if (rc != 0) {
    ::close(fds[1]);
    if (log_fd_ >= 0) ::close(log_fd_);
    log_fd_ = -1;
    return fail("cannot start " + *program + ": " + std::strerror(rc));
  }
  fd_ = fds[1];
  pid_ = pid;
  return true;
}

// Loops until every byte is written, because a pipe write may accept fewer than asked. EINTR is
// retried; any other error, such as EPIPE after ffmpeg exits, returns false. The span's size is
// not checked against the frame size.
bool VideoPipeC::write_frame(std::span<const std::uint8_t> rgb) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  while (done < rgb.size()) {
    const ssize_t n = ::write(fd_, rgb.data() + done, rgb.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool VideoPipeC::close(std::string* error) {
  // Closing the write end first gives ffmpeg end of input so that it finishes the file; waiting
  // before this would leave both processes blocked.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Nothing was spawned, so only a log file can be left to release.
  if (pid_ < 0) {
    if (log_fd_ >= 0) ::close(log_fd_);
    log_fd_ = -1;
    return true;
  }
  int status = 0;
  // Retries only when a signal interrupts the wait; any other failure leaves status at 0.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  pid_ = -1;
  // What ffmpeg said (errors only, at its log level) reaches the user as
  // before, and counts as a failure whatever its exit status.
  std::string said;
  if (log_fd_ >= 0) {
    char buffer[4096];
    ssize_t n = 0;
    // pread from explicit offsets reads the whole log from its start, whatever file position
    // ffmpeg left on the shared descriptor.
    for (off_t at = 0; (n = ::pread(log_fd_, buffer, sizeof buffer, at)) > 0; at += n) said.append(buffer, n);
    ::close(log_fd_);
    log_fd_ = -1;
    std::fwrite(said.data(), 1, said.size(), stderr);
  }
  // Success needs a normal exit, status 0 and an empty log.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && said.empty()) return true;
  if (error) {
    // The reason is picked in order: a signal, then a non-zero status, then the first line of
    // ffmpeg's messages.
    if (!WIFEXITED(status))
      *error = "ffmpeg was stopped by a signal";
    else if (WEXITSTATUS(status) != 0)
      *error = "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
    else
      *error = "ffmpeg reported errors: " + said.substr(0, said.find('\n'));
  }
  return false;
}

}  // namespace Tools
