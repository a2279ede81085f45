#include "foundation/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace Foundation {

WorkerPoolC::WorkerPoolC(std::size_t workers, std::size_t weight_limit) : weight_limit_(weight_limit) {
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer workers only means more of the work is done by whoever waits.
      break;
    }
  }
}

WorkerPoolC::~WorkerPoolC() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Jobs nobody waited for still run: their owners may rely on the results
  // being there even if they never asked.
  while (!queue_.empty()) {
    std::shared_ptr<TicketC> ticket = std::move(queue_.front());
    queue_.pop_front();
    ticket->job_();
    ticket->job_ = nullptr;
    ticket->state_ = TicketC::StateE::DONE;
  }
}

WorkerPoolC& WorkerPoolC::shared() {
  // Never destroyed: objects destroyed at exit (after any function-local
  // static) may still wait for or drop their jobs. Idle workers simply end
  // with the process.
  static WorkerPoolC* const pool =
      new WorkerPoolC(std::max(1u, std::thread::hardware_concurrency()), SHARED_WEIGHT_LIMIT);
  return *pool;
}

bool WorkerPoolC::TicketC::is_done() const {
  std::lock_guard<std::mutex> lock(pool_->mutex_);
  return state_ == StateE::DONE;
}

bool WorkerPoolC::TicketC::was_started() const {
  std::lock_guard<std::mutex> lock(pool_->mutex_);
  return state_ == StateE::RUNNING || state_ == StateE::DONE;
}

std::shared_ptr<WorkerPoolC::TicketC> WorkerPoolC::submit(std::function<void()> job, std::size_t weight) {
  auto ticket = std::make_shared<TicketC>();
  ticket->job_ = std::move(job);
  ticket->weight_ = weight;
  ticket->pool_ = this;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(ticket);
  }
  queued_.notify_one();
  return ticket;
}

bool WorkerPoolC::claim(TicketC& ticket) {
  if (ticket.state_ != TicketC::StateE::QUEUED) return false;
  const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const auto& t) { return t.get() == &ticket; });
  if (it == queue_.end()) return false;
  queue_.erase(it);
  return true;
}

void WorkerPoolC::wait(TicketC& ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (claim(ticket)) {
    ticket.state_ = TicketC::StateE::RUNNING;
    held_ += ticket.weight_;
    std::function<void()> job = std::move(ticket.job_);
    lock.unlock();
    // Taking it off the queue may let a worker start the next one.
    queued_.notify_all();
    job();
    job = nullptr;
    lock.lock();
    ticket.state_ = TicketC::StateE::DONE;
    finished_.notify_all();
    return;
  }
  finished_.wait(lock, [&] { return ticket.state_ == TicketC::StateE::DONE; });
}

void WorkerPoolC::release(std::size_t weight) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= std::min(weight, held_);
  }
  queued_.notify_all();
}

std::size_t WorkerPoolC::held_weight() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

bool WorkerPoolC::front_fits() const {
  return !queue_.empty() && (held_ == 0 || held_ + queue_.front()->weight_ <= weight_limit_);
}

void WorkerPoolC::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // When stopping, the limit no longer holds anything back.
    queued_.wait(lock, [&] { return (stopping_ && !queue_.empty()) || front_fits() || (stopping_ && queue_.empty()); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::shared_ptr<TicketC> ticket = std::move(queue_.front());
    queue_.pop_front();
    ticket->state_ = TicketC::StateE::RUNNING;
    held_ += ticket->weight_;
    std::function<void()> job = std::move(ticket->job_);
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    ticket->state_ = TicketC::StateE::DONE;
    finished_.notify_all();
  }
}

}  // namespace Foundation
