/*
 * Checks that JobLocks excludes holders of one job, lets other keys through and drops entries that
 * are no longer used.
 */
#include "planner/planner/job_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ovra::planner {
namespace {

TEST(JobLocks, KeepsSavesOfOneJobApartAndForgetsJobsThatNobodyHolds) {
  JobLocks locks;
  std::atomic<int> inside = 0;
  std::atomic<int> most = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 200; ++n) {
        auto held = locks.Lock("job-1");
        const int now = ++inside;
        int seen = most.load();
        // Raises the maximum without a lock: a failed exchange reloads `seen`, and the loop ends
        // once `most` is at least `now`.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --inside;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(locks.Size(), 0u);
}

TEST(JobLocks, OtherJobsAndTheEmptyKeyDoNotWait) {
  JobLocks locks;
  auto first = locks.Lock("job-1");
  EXPECT_EQ(locks.Size(), 1u);
  std::thread other([&] {
    auto second = locks.Lock("job-2");
    auto none = locks.Lock("");
    // Would deadlock on its own thread if the empty key were a real lock.
    auto again = locks.Lock("");
  });
  other.join();
  EXPECT_EQ(locks.Size(), 1u);
  // The move empties `first`, so the job is released once, by `moved`.
  JobLocks::Held moved = std::move(first);
  EXPECT_EQ(locks.Size(), 1u);
}

}  // namespace
}  // namespace ovra::planner
