// The one worker team every parallel part of the engine runs on: jobs run,
// the first failure stops the team and reaches every wait, a cancel from
// the window stops it, and ranges are covered exactly once.
#include "engine/work/worker_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace parcella {
namespace {

TEST(WorkerTeam, RunsEveryPostedJob) {
  WorkerTeam team(3);
  std::atomic<int> sum{0};
  for (int i = 1; i <= 100; ++i) team.Post([&sum, i] { sum += i; });
  team.Wait();
  EXPECT_EQ(sum, 5050);
  EXPECT_FALSE(team.stopping());
}

TEST(WorkerTeam, FirstFailureStopsTheTeamAndReachesEveryWait) {
  WorkerTeam team(1);
  std::atomic<int> ran{0};
  team.Post([] { throw std::runtime_error("first"); });
  for (int i = 0; i < 10; ++i) team.Post([&ran] { ++ran; });
  try {
    team.Wait();
    FAIL() << "the failure did not reach the wait";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_TRUE(team.stopping());
  // Jobs queued behind the failure are dropped, later ones never run.
  team.Post([&ran] { ++ran; });
  EXPECT_THROW(team.WaitUntil([] { return false; }, std::chrono::milliseconds(1)), std::runtime_error);
  EXPECT_EQ(ran, 0);
}

TEST(WorkerTeam, WaitUntilSeesWhatJobsHandOverUnderTheLock) {
  WorkerTeam team(2);
  std::vector<int> results;
  for (int i = 0; i < 8; ++i) team.Post([&, i] { team.Locked([&] { results.push_back(i); }); });
  const bool all = team.WaitUntil([&] { return results.size() == 8; }, std::chrono::seconds(30));
  EXPECT_TRUE(all);
  EXPECT_FALSE(team.WaitUntil([] { return false; }, std::chrono::milliseconds(1)));
}

TEST(WorkerTeam, ForEachCoversEveryIndexOnce) {
  WorkerTeam team(4);
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1001}}) {
    std::vector<std::atomic<int>> seen(count);
    team.ForEach(count, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i], 1) << "index " << i << " of " << count;
  }
}

TEST(WorkerTeam, CancelInTheViewStopsTheTeamAndEndsTheWait) {
  WorkerTeam team(2);
  std::atomic<int> blocks{0};
  // A long job that looks at the stop flag between blocks, as the hashing
  // and the recovery arithmetic do.
  for (int job = 0; job < 2; ++job) {
    team.Post([&] {
      while (!team.stopping()) {
        ++blocks;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  testing::RecordingView view;
  view.on_block = [&] { view.cancel = view.pumps >= 3; };
  EXPECT_THROW(team.Wait(view), OperationCancelled);
  EXPECT_TRUE(team.stopping());
  EXPECT_GE(view.pumps, 3);
  // Both jobs are over: nothing runs on after the cancel was answered.
  const int after = blocks;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(blocks, after);
  EXPECT_THROW(team.ForEach(4, [](std::size_t, std::size_t) {}), OperationCancelled);
}

TEST(WorkerTeam, WaitShowsThePositionTheJobsCountAtEveryPump) {
  WorkerTeam team(2);
  std::atomic<std::int64_t> fed{0};
  std::atomic<bool> release{false};
  for (int job = 0; job < 2; ++job) {
    team.Post([&] {
      fed += 10;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  testing::RecordingView view;
  // The jobs end once the bar has shown what both of them took in.
  view.on_block = [&] { release = view.positions.back() == 20; };
  team.Wait(view, [&] { return fed.load(); });
  EXPECT_EQ(view.positions.size(), static_cast<std::size_t>(view.pumps));
  EXPECT_EQ(view.positions.back(), 20);
}

TEST(WorkerTeam, AFailureEndsTheResponsiveWaitBeforeACancel) {
  WorkerTeam team(2);
  std::atomic<bool> failed{false};
  // One job fails while the other is in the middle of a long block.
  team.Post([&] {
    while (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  team.Post([&] {
    failed = true;
    throw std::runtime_error("unreadable");
  });
  EXPECT_THROW(team.WaitUntil([] { return false; }, std::chrono::seconds(30)), std::runtime_error);
  // The window asks to stop meanwhile: the wait still reports the failure,
  // once the block is over, and pumps no more.
  testing::RecordingView view;
  view.cancel = true;
  EXPECT_THROW(team.Wait(view), std::runtime_error);
  EXPECT_EQ(view.pumps, 0);
}

}  // namespace
}  // namespace parcella
