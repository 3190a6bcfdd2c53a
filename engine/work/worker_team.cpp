#include "engine/work/worker_team.h"

#include <algorithm>

namespace parcella {

unsigned WorkerCount() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void PumpOrCancel(ProgressView& view) {
  view.Update();
  view.ProcessMessages();
  if (view.CancelRequested()) throw OperationCancelled();
}

void ShowPositionOrCancel(ProgressView& view, std::int64_t done) {
  view.SetPosition(done);
  PumpOrCancel(view);
}

WorkerTeam::WorkerTeam(unsigned count) {
  threads_.reserve(std::max(count, 1u));
  try {
    for (unsigned i = 0; i < std::max(count, 1u); ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // Without a single worker no job would ever run; fewer than asked for
    // only take longer.
    if (threads_.empty()) throw;
  }
}

WorkerTeam::~WorkerTeam() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    stop_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::Post(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    // A stopped team runs nothing more: its waits raise the error that
    // stopped it, or the caller stopped it on purpose.
    if (stop_) return;
    queue_.push_back(std::move(job));
  }
  queued_.notify_one();
}

void WorkerTeam::Stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  ended_.notify_all();
}

void WorkerTeam::RethrowLocked() {
  if (error_) std::rethrow_exception(error_);
}

void WorkerTeam::Wait() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] { return IdleLocked(); });
  RethrowLocked();
}

bool WorkerTeam::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const bool met = ended_.wait_for(lock, limit, [&] { return error_ || done(); });
  RethrowLocked();
  return met;
}

void WorkerTeam::Wait(ProgressView& view) {
  WaitPumping([&] { PumpOrCancel(view); });
}

void WorkerTeam::Wait(ProgressView& view, const std::function<std::int64_t()>& position) {
  WaitPumping([&] { ShowPositionOrCancel(view, position()); });
}

void WorkerTeam::WaitPumping(const std::function<void()>& pump) {
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, kPumpInterval, [&] { return IdleLocked() || error_; })) {
          // After a failure the queue is empty and the running jobs end at
          // their next block.
          ended_.wait(lock, [&] { return running_ == 0; });
          RethrowLocked();
          return;
        }
      }
      pump();
    }
  } catch (const OperationCancelled&) {
    Stop();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return running_ == 0; });
    throw;
  }
}

void WorkerTeam::ForEach(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
  const std::size_t parts = std::min(count, size());
  for (std::size_t part = 0; part < parts; ++part) {
    const std::size_t begin = count * part / parts;
    const std::size_t end = count * (part + 1) / parts;
    Post([&body, begin, end] { body(begin, end); });
  }
  Wait();
  // A team stopped from outside ran only part of the ranges, if any.
  if (stop_) throw OperationCancelled();
}

void WorkerTeam::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    if (closing_) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    std::exception_ptr error;
    try {
      job();
    } catch (...) {
      error = std::current_exception();
    }
    // The job's own state goes before the waiters hear of its end.
    job = nullptr;
    lock.lock();
    --running_;
    if (error) {
      if (!error_) error_ = error;
      stop_ = true;
      queue_.clear();
    }
    ended_.notify_all();
  }
}

}  // namespace parcella
