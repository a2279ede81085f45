#pragma once
// The program context of `kelvanto play`: a description is built on a
// worker thread, but its shader programs must be compiled, and "Shader
// Params" learnt from them, where the window's OpenGL context is current,
// on the drawing thread. The building thread posts each piece of GL work
// here and waits; the drawing thread runs what was posted whenever it
// calls serve() (between frames, and while a load shows its progress).
// The work runs with the drawing thread's context current; the programs it
// builds belong to that context, as the player's own do.
//
// Threads: open, check_program and run_in_context from the building thread
// (they block until the work ran, or until close); serve and close from the
// drawing thread. close() makes every waiting and later request fail, so no
// worker waits for a drawing thread that has stopped serving.
//
// Cost: a round trip per request (the builder sends one per shader file and
// one per effect file it reads once programs are in use); serve() goes on
// while requests follow one another closely, so a build is not paced by
// the frame rate.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "tools/description/description_builder.h"

namespace Tools {

class DrawingThreadProgramsC : public ProgramContextI {
public:
  // Tools::ProgramContextI: building thread.
  // False once closed.
  bool open(std::string& error) override;
  // check_built_program, run on the drawing thread.
  bool check_program(Import::ImportableI& importable, const std::string& file, std::string& error) override;
  bool run_in_context(const std::function<void()>& work, std::string& error) override;

  // Drawing thread, with the context current: runs posted work, waiting up
  // to `wait` for the first request and then as long as the next follows
  // within a few milliseconds (at most `wait` in all after the first).
  // Returns how many requests ran.
  int serve(std::chrono::milliseconds wait);
  // Drawing thread: fails every waiting and later request.
  void close();

private:
  struct RequestS {
    const std::function<void()>* work = nullptr;
    bool done = false;
    std::exception_ptr thrown;
  };

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable finished_;
  std::deque<RequestS*> queue_;
  bool closed_ = false;
};

}  // namespace Tools
