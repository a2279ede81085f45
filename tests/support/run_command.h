#pragma once
// Runs a shell command the way a user at a terminal would, for the tests
// that drive the built programs from outside: standard output and error
// come back together, in the order written, with the exit status.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace RunCommand {

struct RunS {
  int status = -1;     // the exit status; -1 when the command could not start or was killed
  std::string output;  // standard output and error together
};

// Blocks until the command ends; `command` is handed to /bin/sh as it is.
inline RunS run(const std::string& command) {
  RunS r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// A path as one shell word (paths the tests make hold no single quote).
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace RunCommand
