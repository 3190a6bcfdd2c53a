// Recovery data too large to hold in memory while the split runs (segments
// of up to 2 GB make recovery slices of 128 MiB each): the split's workers
// take the checksums of every finished segment and the first stripe of the
// recovery data, and once the last segment is written a second pass reads
// the rest back from the segments, a stripe of every recovery slice at a
// time (Par2Pass). The pass has the progress bar to itself, can be
// cancelled like the copy, and runs before the first segment takes its
// name, so the set never looks complete without its recovery data.
//
// The pass reads the segments, not the source: the recovery data must fit
// the bytes that were written and checksummed, and the segments are where
// the set is; a source that changed meanwhile fails the split anyway.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/companion/companion.h"
#include "engine/par2/par2.h"
#include "engine/work/worker_team.h"

namespace parcella {

// The most memory the recovery data of a striped split holds at once. It
// decides the number of stripes, not the bytes read: every byte of the
// segments is read back once however many stripes there are, in ranges of
// this divided by the number of recovery slices (8 MiB for one segment's
// worth of 16 slices). With the program's own needs beside it the split
// stays well below 256 MiB.
inline constexpr std::size_t kStripedRecoveryMemory = 128u << 20;

class StripedSplitRecovery final : public SplitCompanion {
 public:
  StripedSplitRecovery(const SplitPlan& plan, FileSystem& fs,
                       std::size_t memory = kStripedRecoveryMemory);
  // Stops the jobs at their next block and waits for them.
  ~StripedSplitRecovery() override = default;
  StripedSplitRecovery(const StripedSplitRecovery&) = delete;
  StripedSplitRecovery& operator=(const StripedSplitRecovery&) = delete;

  void SegmentDone(const std::wstring& path, const std::wstring& name) override;
  // Waits for the jobs, then runs the pass and writes the index and the
  // volume. The progress bar starts again for what is left: the jobs' last
  // bytes and the pass.
  bool Finish(ProgressView& view, RunOutput& written) override;

 private:
  // Reads segment `index`, at `path`, for its checksums and the recovery
  // data's first stripe.
  void Feed(std::size_t index, const std::wstring& path);

  SplitPlan plan_;
  FileSystem& fs_;
  Par2Writer writer_;
  // Finished, in order, as they are named now; only the split's thread
  // touches it.
  std::vector<std::wstring> segments_;
  std::atomic<std::int64_t> fed_{0};  // bytes the jobs have taken in
  // Last, so that its jobs end before the writer goes.
  WorkerTeam team_;
};

}  // namespace parcella
