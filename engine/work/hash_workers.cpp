/*
 * Hashes queued files on a few threads and keeps each outcome until asked for. Add appends a job
 * and wakes a worker; Run takes jobs in number order, hashes without the lock, then stores the
 * digest or exception under it. The getters read the same jobs under mutex_, so a result can be
 * fetched repeatedly.
 */
#include "engine/work/hash_workers.h"

#include <algorithm>
#include <memory>

namespace parcella {
namespace {

// Large reads keep the per-call overhead small next to the hashing itself.
constexpr std::size_t kReadBlock = 1048576;

}  // namespace

unsigned HashWorkers::DefaultCount() {
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that 1, and 16
  // becomes 4.
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, 4u);
}

HashWorkers::HashWorkers(FileSystem& fs, unsigned count) : fs_(fs) {
  threads_.reserve(count);
  try {
    for (unsigned i = 0; i < std::max(count, 1u); ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // Without a single worker nothing would ever be hashed.
    if (threads_.empty()) throw;
  }
}

HashWorkers::~HashWorkers() {
  {
    // Setting the flag under the lock keeps a worker from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t HashWorkers::Add(std::wstring path) {
  std::size_t number = 0;
  {
    std::lock_guard lock(mutex_);
    number = jobs_.size();
    jobs_.push_back(Job{std::move(path), std::nullopt, nullptr, false});
  }
  queued_.notify_one();
  return number;
}

std::optional<Sha256Digest> HashWorkers::ResultOf(const Job& job) const {
  if (!job.done) return std::nullopt;
  if (job.error) std::rethrow_exception(job.error);
  return job.digest;
}

std::optional<Sha256Digest> HashWorkers::TryGet(std::size_t job) {
  std::lock_guard lock(mutex_);
  return ResultOf(jobs_.at(job));
}

Sha256Digest HashWorkers::Get(std::size_t job) {
  std::unique_lock lock(mutex_);
  Job& wanted = jobs_.at(job);
  finished_.wait(lock, [&] { return wanted.done; });
  return *ResultOf(wanted);
}

std::optional<Sha256Digest> HashWorkers::WaitFor(std::size_t job, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  Job& wanted = jobs_.at(job);
  // On a timeout ResultOf sees done still false and returns nothing.
  finished_.wait_for(lock, limit, [&] { return wanted.done; });
  return ResultOf(wanted);
}

void HashWorkers::Run() {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kReadBlock);
  const std::span<std::byte> block(buffer.get(), kReadBlock);
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stop_ || next_ < jobs_.size(); });
    if (stop_) return;
    Job& job = jobs_[next_++];  // a deque keeps its elements in place as it grows
    lock.unlock();
    std::optional<Sha256Digest> digest;
    std::exception_ptr error;
    try {
      digest = HashFile(fs_, job.path, block, &stop_);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    job.digest = digest;
    job.error = error;
    job.done = true;
    // Waiters for different jobs share this condition, so notify_one could wake a thread whose job
    // is still unfinished.
    finished_.notify_all();
  }
}

}  // namespace parcella
