// The recovery data at work, as a companion of its set: a split feeds every
// finished segment to the PAR2 writer on worker threads (each owns a share
// of the recovery slices; the first also takes the checksums) and writes
// the index and the volume before the set is complete; a merge of a set
// whose segments are missing or damaged rebuilds them from it (RepairSet).
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/par2.h"
#include "engine/set_companion.h"

namespace parcella {

// How many whole segments the recovery data rebuilds unless the settings
// say otherwise: one when a segment is at most a tenth of the file (ten or
// more segments), else none. With fewer segments one more segment's worth
// of data could need one more disc or stick than the set itself.
int DefaultRecoverySegments(std::int64_t size, std::int64_t segment_size) noexcept;

// The most memory the recovery data of a split may take: it is computed in
// one pass over the segments as they are written, so all of it is held at
// once (11 MiB for a set of 11 MiB segments with one segment's worth).
// More goes in stripes (StripedSplitRecovery) in as much memory. The
// program itself takes about 40 MiB beside it under Wine (232 MiB in all
// at 192 MiB), so that a split stays well below 256 MiB at any size.
inline constexpr std::size_t kSplitRecoveryMemory = 128u << 20;
bool RecoveryFitsInMemory(std::int64_t size, std::int32_t segment_size, int recovery_segments,
                          std::size_t memory = kSplitRecoveryMemory);

class SplitRecovery final : public SplitCompanion {
 public:
  SplitRecovery(const SplitPlan& plan, FileSystem& fs);
  ~SplitRecovery() override;
  SplitRecovery(const SplitRecovery&) = delete;
  SplitRecovery& operator=(const SplitRecovery&) = delete;

  void SegmentDone(const std::wstring& path, const std::wstring& name) override;
  bool Finish(ProgressView& view, RunOutput& written) override;

 private:
  void Work(std::size_t worker);

  SplitPlan plan_;
  FileSystem& fs_;
  Par2Writer writer_;
  std::vector<Par2Share> shares_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::wstring> segments_;  // finished, in order
  std::size_t done_workers_ = 0;
  bool last_ = false;   // every segment is there
  bool stop_ = false;   // give up: a failure or a cancel
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

// The PAR2 files of a set as a companion: written at a split when the plan
// asks for recovery data; at a merge they check nothing themselves (the
// checksum file does) but rebuild what is damaged.
class RecoveryCompanion final : public Companion {
 public:
  // A split whose recovery data needs more than `memory` computes it in a
  // second, striped pass (StripedSplitRecovery).
  explicit RecoveryCompanion(std::size_t memory = kSplitRecoveryMemory) : memory_(memory) {}
  std::wstring FileOf(const std::wstring& folder, const std::wstring& file_name) const override {
    return folder + Par2IndexName(file_name);
  }
  std::vector<std::wstring> FilesOf(FileSystem& fs, const std::wstring& folder,
                                    const std::wstring& file_name) const override;
  std::unique_ptr<SplitCompanion> ForSplit(const SplitPlan& plan, const std::wstring& path,
                                           FileSystem& fs) override;
  // Beside a checksum file it checks nothing (the checksum file does, while
  // the copy runs). Without one it checks every segment against the
  // recovery data before anything is written, so that a damaged segment is
  // found and can be rebuilt.
  MergeStart ForMerge(const SegmentSet& set, const std::wstring& path, FileSystem& fs) override;

 private:
  std::size_t memory_;
};

}  // namespace parcella
