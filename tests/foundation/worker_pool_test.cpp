// The worker pool: results handed over by wait(), queued jobs run by their
// waiter, and weights holding workers back until they are released.
#include "foundation/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Foundation::WorkerPoolC;

TEST(WorkerPool, WaitHandsOverEveryResult) {
  WorkerPoolC pool(2, 0);
  std::vector<int> results(200, 0);
  std::vector<std::shared_ptr<WorkerPoolC::TicketC>> tickets;
  for (int i = 0; i < 200; ++i)
    tickets.push_back(pool.submit([&results, i] { results[static_cast<std::size_t>(i)] = i * i; }));
  // Waited for from the last, so that some are run here and some by the
  // workers.
  for (int i = 199; i >= 0; --i) {
    pool.wait(*tickets[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(tickets[static_cast<std::size_t>(i)]->is_done());
    EXPECT_EQ(results[static_cast<std::size_t>(i)], i * i);
  }
}

TEST(WorkerPool, WithoutWorkersTheWaiterRunsTheJob) {
  WorkerPoolC pool(0, 0);
  const std::thread::id here = std::this_thread::get_id();
  std::thread::id ran_on;
  auto ticket = pool.submit([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_FALSE(ticket->was_started());
  pool.wait(*ticket);
  EXPECT_EQ(ran_on, here);
  pool.wait(*ticket);  // a second wait returns at once
}

TEST(WorkerPool, WeightsHoldWorkersBackUntilReleased) {
  WorkerPoolC pool(2, 100);
  std::atomic<int> ran{0};
  auto a = pool.submit([&] { ++ran; }, 60);
  auto b = pool.submit([&] { ++ran; }, 60);  // 120 would pass the limit
  pool.wait(*a);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(b->was_started()) << "held back while 60 of 100 are held";
  EXPECT_EQ(pool.held_weight(), 60u);
  pool.release(60);
  pool.wait(*b);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(pool.held_weight(), 60u);

  // The waiter runs a held-back job itself, past the limit.
  auto c = pool.submit([&] { ++ran; }, 90);
  pool.wait(*c);
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(pool.held_weight(), 150u);
  pool.release(150);
  EXPECT_EQ(pool.held_weight(), 0u);

  // One job always may start, whatever its weight.
  auto d = pool.submit([&] { ++ran; }, 1000);
  while (!d->is_done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pool.release(1000);
}

TEST(WorkerPool, JobsLeftAtDestructionStillRun) {
  std::atomic<int> ran{0};
  {
    WorkerPoolC pool(1, 10);
    for (int i = 0; i < 5; ++i) pool.submit([&] { ++ran; }, 10);  // the limit holds all but one back
  }
  EXPECT_EQ(ran, 5);
}

}  // namespace
