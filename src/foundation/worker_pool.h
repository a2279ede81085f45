#pragma once
// Background work for loading: jobs that only compute (decoding stored
// pictures) run on a few worker threads while the loading thread goes on
// reading the document, opening the device and uploading.
//
// A job is a self-contained function: it may touch only data that nobody
// else uses until its ticket has been waited for. wait() is what hands the
// results over: after it returns, everything the job wrote is visible to the
// waiting thread. A ticket nobody took yet is run by the waiting thread
// itself, so waiting never idles while the work is still queued, and a
// process whose workers cannot start still finishes every job.
//
// Jobs may carry a weight (the memory their results will hold): it counts
// from the moment the job starts until its owner calls release(). Workers
// start no job that would take the total past the pool's limit (unless
// nothing is held at all), so work done ahead of its use stays bounded;
// a job its waiter runs itself is never held back (it still counts).
// Jobs start in the order they were queued.
//
// The shared pool has one worker per hardware thread: the loading thread
// mostly parses, waits or talks to the driver, and a worker more than cores
// would only add switching.
//
// Thread-safe. Jobs must not throw (an escaping exception ends the
// program, as it would on the thread that submitted them).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Foundation {

class WorkerPoolC {
public:
  class TicketC;

  // Decoded pictures waiting for their upload: enough to keep the workers
  // ahead of the uploads, little next to the textures themselves.
  static constexpr std::size_t SHARED_WEIGHT_LIMIT = std::size_t{32} << 20;

  // `workers` 0 runs every job on the thread that waits for it.
  WorkerPoolC(std::size_t workers, std::size_t weight_limit);
  WorkerPoolC(const WorkerPoolC&) = delete;
  WorkerPoolC& operator=(const WorkerPoolC&) = delete;
  // Runs what is still queued, then stops the workers.
  ~WorkerPoolC();

  // The process's pool, started on first use and kept until the process
  // ends.
  static WorkerPoolC& shared();

  // Queues the job; the ticket is how its results are collected.
  std::shared_ptr<TicketC> submit(std::function<void()> job, std::size_t weight = 0);
  // Returns once the job has run: at once when it has, after running it
  // here when no worker has taken it yet, else when its worker is done.
  void wait(TicketC& ticket);
  // Gives back the weight of a job whose results are gone.
  void release(std::size_t weight);

  std::size_t worker_count() const { return threads_.size(); }
  std::size_t held_weight();

private:
  void work();
  // Takes `ticket` off the queue when it is still there.
  bool claim(TicketC& ticket);
  bool front_fits() const;

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<TicketC>> queue_;
  std::vector<std::thread> threads_;
  std::size_t weight_limit_;
  std::size_t held_ = 0;
  bool stopping_ = false;
};

class WorkerPoolC::TicketC {
public:
  bool is_done() const;
  // Whether the job started (ran or runs), so its weight is held.
  bool was_started() const;

private:
  friend class WorkerPoolC;
  enum class StateE { QUEUED, RUNNING, DONE };
  std::function<void()> job_;
  std::size_t weight_ = 0;
  StateE state_ = StateE::QUEUED;
  WorkerPoolC* pool_ = nullptr;
};

}  // namespace Foundation
