// Digests of whole files, computed on worker threads while the caller goes
// on copying. The workers only open, read and hash the files they are given;
// they never touch a window or a ProgressView, so the thread that owns the
// window stays the only one that talks to it. Digests of different files are
// independent, so they finish in any order; the caller asks for them by the
// number Add returned.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/hash/sha256.h"
#include "engine/io/file_system.h"

namespace parcella {

class HashWorkers {
 public:
  // Workers for this machine: one per processor, at most four. Hashing is
  // the slow part; the copy beside it is mostly the kernel's work.
  static unsigned DefaultCount();

  // The files are read through `fs`, from several threads at once.
  explicit HashWorkers(FileSystem& fs, unsigned count = DefaultCount());
  // Drops what is still queued, stops the running jobs at their next read
  // and waits for the workers. Never raises.
  ~HashWorkers();
  HashWorkers(const HashWorkers&) = delete;
  HashWorkers& operator=(const HashWorkers&) = delete;

  // Queues the file at `path`; its digest is job number the result.
  std::size_t Add(std::wstring path);
  // The digest of job `job` when it is done, nothing while it is not; does
  // not wait. A job that failed raises its error (IoError) here.
  std::optional<Sha256Digest> TryGet(std::size_t job);
  // Waits for job `job`; raises its error like TryGet.
  Sha256Digest Get(std::size_t job);
  // Waits for job `job` at most `limit`, so that a caller that owns a window
  // can keep it responsive meanwhile; raises its error like TryGet.
  std::optional<Sha256Digest> WaitFor(std::size_t job, std::chrono::milliseconds limit);

 private:
  struct Job {
    std::wstring path;
    std::optional<Sha256Digest> digest;
    std::exception_ptr error;
    bool done = false;
  };

  void Run();
  std::optional<Sha256Digest> ResultOf(const Job& job) const;

  FileSystem& fs_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a job was added, or the workers must stop
  std::condition_variable finished_;  // a job is done
  std::deque<Job> jobs_;              // every job so far, by number; never moved
  std::size_t next_ = 0;              // the first job no worker has taken
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace parcella
