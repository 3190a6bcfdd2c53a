// Digests of whole files, computed on the worker team while the caller goes
// on copying. The jobs only open, read and hash the files they are given;
// they never touch a window or a ProgressView, so the thread that owns the
// window stays the only one that talks to it. Digests of different files are
// independent, so they finish in any order; the caller asks for them by the
// number Add returned.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <optional>
#include <string>

#include "engine/hash/sha256.h"
#include "engine/io/file_system.h"
#include "engine/work/worker_team.h"

namespace parcella {

class FileDigests {
 public:
  // The files are read through `fs`, from several threads at once.
  FileDigests(FileSystem& fs, unsigned workers);
  // Drops what is still queued, stops the running jobs at their next read
  // and waits for them. Never raises.
  ~FileDigests() = default;
  FileDigests(const FileDigests&) = delete;
  FileDigests& operator=(const FileDigests&) = delete;

  // Queues the file at `path`; its digest is job number the result.
  std::size_t Add(std::wstring path);
  // The digest of job `job` when it is done, nothing while it is not; does
  // not wait. A file that could not be read raises its error (IoError)
  // here, for its own job only: the others go on, and the caller, which
  // takes the digests in order, reports the first problem in that order.
  std::optional<Sha256Digest> TryGet(std::size_t job);
  // Waits for job `job`; raises its error like TryGet.
  Sha256Digest Get(std::size_t job);
  // Waits for job `job` at most `limit`, so that a caller that owns a window
  // can keep it responsive meanwhile; raises its error like TryGet.
  std::optional<Sha256Digest> WaitFor(std::size_t job, std::chrono::milliseconds limit);

 private:
  // What a job hands over, under the team's lock.
  struct Result {
    bool done = false;
    Sha256Digest digest{};
    std::exception_ptr error;  // the file's own IoError
  };

  void Hash(std::size_t job, const std::wstring& path);
  std::optional<Sha256Digest> ResultOf(std::size_t job);

  FileSystem& fs_;
  std::deque<Result> results_;  // every job so far, by number
  // Last, so that it ends its jobs before what they write to goes.
  WorkerTeam team_;
};

}  // namespace parcella
