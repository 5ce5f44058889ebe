// Runs on threads: every index once, the same outcome and the same failure whatever the threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "trainer/running/parallel_runs.h"

namespace trainer {
namespace {

// Waits with `condition` polled until it holds, and says whether it did. The bound only keeps a
// broken run from hanging the suite: minutes, which no loaded machine takes for a few steps.
constexpr auto kHangGuard = std::chrono::minutes(5);

template <typename Condition>
bool wait_until(Condition condition) {
  const auto give_up = std::chrono::steady_clock::now() + kHangGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ThreadCount, NeverMoreThanTheRunsNorFewerThanOne) {
  EXPECT_EQ(thread_count(1, 8), 1u);
  EXPECT_EQ(thread_count(4, 8), 4u);
  EXPECT_EQ(thread_count(4, 3), 3u);
  EXPECT_EQ(thread_count(4, 0), 1u);
  const unsigned cores = thread_count(0, 1000);
  EXPECT_GE(cores, 1u);
  EXPECT_EQ(cores, std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(thread_count(0, 1), 1u);
}

TEST(ParallelRuns, EveryIndexOnceWhateverTheThreads) {
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    const std::size_t count = 37;
    std::vector<std::atomic<int>> calls(count);
    std::vector<std::size_t> results(count);
    ParallelRuns(count, threads).run([&](std::size_t index) {
      ++calls[index];
      results[index] = index * index;
    });
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(calls[i], 1) << i << " with " << threads << " threads";
      EXPECT_EQ(results[i], i * i);
    }
  }
}

TEST(ParallelRuns, RunsReallyOverlap) {
  // Each call waits for the other to have started: with two threads both get there, with one
  // they would wait for each other in vain (until the timeout).
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::vector<bool> met(2, false);
  ParallelRuns(2, 2).run([&](std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    changed.notify_all();
    met[index] = changed.wait_for(lock, kHangGuard, [&] { return started == 2; });
  });
  EXPECT_TRUE(met[0]);
  EXPECT_TRUE(met[1]);
}

TEST(ParallelRuns, NothingToRun) {
  int calls = 0;
  ParallelRuns(0, 4).run([&](std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

std::string failure_of(ParallelRuns& runs, const std::function<void(std::size_t)>& work) {
  try {
    runs.run(work);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(ParallelRuns, TheLowestFailingIndexIsReportedEvenWhenItFailsLast) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    ParallelRuns runs(6, threads);
    const std::string message = failure_of(runs, [&](std::size_t index) {
      if (index == 2) {
        // With threads to spare, run 3 fails first: run 2 waits until run 4 is abandoned, which
        // only run 3's failure does. One thread reaches run 3 only after run 2.
        if (threads > 1) {
          EXPECT_TRUE(wait_until([&] { return runs.abandoned(4); }));
        }
        throw std::runtime_error("run 2");
      }
      if (index == 3) throw std::runtime_error("run 3");
    });
    EXPECT_EQ(message, "run 2") << threads << " threads";
    EXPECT_TRUE(runs.abandoned(3));
    EXPECT_FALSE(runs.abandoned(2));
    EXPECT_FALSE(runs.abandoned(0));
  }
}

TEST(ParallelRuns, NoRunStartsAfterALowerOneFailed) {
  ParallelRuns runs(10, 1);
  std::vector<std::size_t> started;
  const std::string message = failure_of(runs, [&](std::size_t index) {
    started.push_back(index);
    if (index == 4) throw std::runtime_error("run 4");
  });
  EXPECT_EQ(message, "run 4");
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(ParallelRuns, RunsOfHigherIndexesSeeThemselvesAbandoned) {
  // Run 0 fails once run 1 is under way; run 1 then waits, looking at abandoned(), for the
  // failure. Runs of lower indexes are never abandoned. Run 2 can start only if abandoned()
  // misses the failure, since it is taken by run 0's thread once that failure is recorded:
  // run 1 stops waiting then, so that a broken abandoned() fails the test at once.
  ParallelRuns runs(3, 2);
  std::promise<void> run_1_started;
  std::atomic<bool> run_2_started{false};
  std::atomic<bool> saw_abandoned{false};
  const std::string message = failure_of(runs, [&](std::size_t index) {
    if (index == 0) {
      EXPECT_EQ(run_1_started.get_future().wait_for(kHangGuard), std::future_status::ready);
      throw std::runtime_error("run 0");
    }
    if (index == 2) {
      run_2_started = true;
      return;
    }
    run_1_started.set_value();
    wait_until([&] { return runs.abandoned(index) || run_2_started; });
    saw_abandoned = runs.abandoned(index);
  });
  EXPECT_EQ(message, "run 0");
  EXPECT_TRUE(saw_abandoned);
  EXPECT_FALSE(run_2_started);
}

TEST(ParallelRuns, CanRunAgainAfterAFailure) {
  ParallelRuns runs(3, 2);
  EXPECT_EQ(failure_of(runs, [](std::size_t) { throw std::runtime_error("all"); }), "all");
  std::atomic<int> calls{0};
  runs.run([&](std::size_t) { ++calls; });
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(runs.abandoned(2));
}

}  // namespace
}  // namespace trainer
