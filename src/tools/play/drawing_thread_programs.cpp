/*
 * Lets a building thread hand GL work to the drawing thread and block until it has run.
 * run_in_context queues a pointer to a request on its own stack and waits on finished_. serve pops
 * requests, runs each with the lock released, then marks it done. close marks queued requests done
 * with no work, so their waiters fail.
 */
#include "tools/play/drawing_thread_programs.h"

#include "tools/render/program_context.h"

namespace Tools {

namespace {

constexpr const char* CLOSED_TEXT = "the player stopped before the shader programs were compiled";
// How long serve() waits for the next request of a build in progress.
constexpr std::chrono::milliseconds FOLLOW_UP{5};

}  // namespace

bool DrawingThreadProgramsC::open(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) error = CLOSED_TEXT;
  return !closed_;
}

bool DrawingThreadProgramsC::check_program(Import::ImportableI& importable, const std::string& file,
                                           std::string& error) {
  bool built = false;
  std::string why;
  if (!run_in_context([&] { built = check_built_program(importable, file, why); }, error)) return false;
  if (!built) error = why;
  return built;
}

bool DrawingThreadProgramsC::run_in_context(const std::function<void()>& work, std::string& error) {
  RequestS request;
  request.work = &work;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) {
      error = CLOSED_TEXT;
      return false;
    }
    queue_.push_back(&request);
    posted_.notify_one();
    // The request lives on this stack, so the caller must not return before serve or close has
    // marked it done.
    finished_.wait(lock, [&] { return request.done; });
    // close() clears work, which tells a finished wait apart from one that never ran.
    if (!request.work) {
      error = CLOSED_TEXT;
      return false;
    }
  }
  // An exception from the work is rethrown here, on the building thread, after the lock is
  // released.
  if (request.thrown) std::rethrow_exception(request.thrown);
  return true;
}

int DrawingThreadProgramsC::serve(std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  int served = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // The first request is awaited until `until`; later ones only FOLLOW_UP more, capped by
    // `until`. With wait 8 ms, a 5 ms gap ends serving early.
    const auto deadline = served == 0 ? until : std::min(until, std::chrono::steady_clock::now() + FOLLOW_UP);
    if (!posted_.wait_until(lock, deadline, [&] { return !queue_.empty() || closed_; })) break;
    if (closed_) break;
    RequestS* request = queue_.front();
    queue_.pop_front();
    // The worker waits for this very request, so its objects are ours to
    // touch until it is marked done.
    lock.unlock();
    try {
      (*request->work)();
    } catch (...) {
      request->thrown = std::current_exception();
    }
    lock.lock();
    request->done = true;
    finished_.notify_all();
    ++served;
  }
  return served;
}

void DrawingThreadProgramsC::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (RequestS* request : queue_) {
    request->work = nullptr;
    request->done = true;
  }
  queue_.clear();
  finished_.notify_all();
}

}  // namespace Tools
