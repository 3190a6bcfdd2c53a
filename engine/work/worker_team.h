// The engine's threads. Hashing, recovery data and the repair's arithmetic
// run on a team of worker threads while the thread that owns the window
// copies, or waits and keeps the window responsive. Every parallel part of
// the engine is a use of this one team type:
//
// - jobs are posted and run on the next free worker, in the order posted;
// - the first exception a job raises is kept, the team stops (the jobs
//   still queued are dropped, running ones see stopping() at their next
//   block), and every wait rethrows it;
// - a wait that keeps a window responsive pumps its view every
//   kPumpInterval and ends with OperationCancelled when the view asks to
//   stop, after stopping the team.
//
// Workers touch only what their jobs are handed: never a ProgressView,
// never a window. Only the thread that waits talks to the view.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/work/progress_view.h"

namespace parcella {

// Workers for this machine: one per processor, at most four. Hashing and
// the recovery arithmetic are the slow parts; the copy beside them is
// mostly the kernel's work.
unsigned WorkerCount();

// How long a thread that owns a window waits for workers before it
// repaints and handles pending events again.
inline constexpr std::chrono::milliseconds kPumpInterval(50);

// Lets `view` repaint and handle its pending events; raises
// OperationCancelled when the view asks to stop.
void PumpOrCancel(ProgressView& view);
// After every block of a run: shows `done` bytes, then PumpOrCancel.
void ShowPositionOrCancel(ProgressView& view, std::int64_t done);

// Calls `wait(kPumpInterval)` until it returns true, pumping `view` in
// between (PumpOrCancel). Whatever `wait` raises goes to the caller.
template <class Wait>
void WaitResponsively(ProgressView& view, Wait&& wait) {
  while (!wait(kPumpInterval)) PumpOrCancel(view);
}

class WorkerTeam {
 public:
  explicit WorkerTeam(unsigned count = WorkerCount());
  // Stops the team and waits for its workers. Never raises.
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  std::size_t size() const noexcept { return threads_.size(); }

  // Queues `job` for the next free worker. A job that raises stops the
  // team; its exception is kept for the waits.
  void Post(std::function<void()> job);

  // Drops the queued jobs and tells the running ones to end (stopping()).
  // The waits then return once the running jobs are over.
  void Stop() noexcept;
  // True once the team was stopped or a job failed: a long job looks at it
  // between blocks and returns early.
  bool stopping() const noexcept { return stop_; }
  // The same flag, for code that takes a stop flag of its own (HashFile).
  const std::atomic<bool>& stop_flag() const noexcept { return stop_; }

  // Waits until no job is queued or running, then raises the first error
  // of a job, if any.
  void Wait();
  // Waits until `done()` holds, at most `limit`; false when it still does
  // not. `done` is called with the team's lock held, whenever a job ends
  // (and at once), so it may read what the jobs wrote under that lock
  // (Locked). Raises the first error of a job, also while `done()` does
  // not hold yet.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Waits until every job is over while keeping `view` responsive; on a
  // cancel the team stops and OperationCancelled is raised once the
  // running jobs are over. Raises the first error of a job as soon as the
  // running jobs are over, without pumping again: a cancel asked for after
  // a failure does not hide it.
  void Wait(ProgressView& view);
  // The same, and the bar shows `position()` at every pump
  // (ShowPositionOrCancel), for jobs that count what they have done.
  void Wait(ProgressView& view, const std::function<std::int64_t()>& position);

  // Runs `work` with the team's lock held: for jobs that hand results to
  // the waiting thread, and for `done` of WaitUntil to read them.
  template <class Work>
  decltype(auto) Locked(Work&& work) {
    const std::lock_guard lock(mutex_);
    return work();
  }

  // Runs body(begin, end) over [0, count) in up to size() ranges side by
  // side, and waits for them; raises the first error. For arithmetic that
  // splits evenly: the ranges are as equal as they can be.
  void ForEach(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body);

 private:
  void Run();
  // Wait(view) with `pump` (which raises OperationCancelled) in place of
  // PumpOrCancel.
  void WaitPumping(const std::function<void()>& pump);
  bool IdleLocked() const noexcept { return queue_.empty() && running_ == 0; }
  void RethrowLocked();

  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a job was posted, or the workers must end
  std::condition_variable ended_;   // a job ended
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  std::atomic<bool> stop_{false};
  bool closing_ = false;  // the team goes away
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

}  // namespace parcella
