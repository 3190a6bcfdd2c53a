// The bytes of a split's finished segments, for the companions that need
// them (SplitCompanion::TakesBytes). Each segment is read back once, from
// the cache where the copy has just put it, on the worker team while the
// copy goes on. A job takes a few finished segments and reads them side by
// side, a block of each in turn, and hands the blocks to each of those
// companions while they are still in the processor's cache: the digests of
// several segments then run in the lanes of vector registers
// (Md5::UpdateLanes), and a recovery slice takes several segments' bytes
// at once. A group's job is posted as soon as its last segment is added,
// and the last groups are smaller, so the work spreads evenly over the
// workers. The thread that copies (the window's own) only adds segments
// and, at the end, waits while it keeps the window responsive; the jobs
// never touch the view.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/companion/companion.h"
#include "engine/io/file_system.h"
#include "engine/work/progress_view.h"
#include "engine/work/worker_team.h"

namespace parcella {

class SegmentFeed {
 public:
  // Feeds `takers` the `count` segments the split will add, on a team of
  // `workers` (at least one).
  SegmentFeed(std::vector<SplitCompanion*> takers, std::size_t count, FileSystem& fs, unsigned workers);
  // Stops the jobs at their next block and waits for them. Never raises.
  ~SegmentFeed() = default;
  SegmentFeed(const SegmentFeed&) = delete;
  SegmentFeed& operator=(const SegmentFeed&) = delete;

  // Takes the finished segment at `path`; its index is the number of
  // segments added before it. Called on one thread only.
  void Add(std::wstring path);
  // Waits until every segment added was handed over whole. Meanwhile it
  // lets `view` repaint and handle its events, and raises
  // OperationCancelled when the view asks to stop. Raises the first error
  // of a job: IoError when a segment cannot be read back, or what a
  // companion raised.
  void Finish(ProgressView& view);

  // Segments read side by side, at most: as many as the digests have
  // vector lanes for.
  static constexpr std::size_t kSideBySide = 8;
  // Bytes per read of each: small enough that the blocks of all of them
  // stay in the processor's cache while every companion works through
  // them, large enough that the reads cost little next to that work.
  static constexpr std::size_t kBlock = 64 << 10;

 private:
  // How many segments the next group takes, and whether they are there.
  std::size_t GroupSize() const;
  bool GroupReady() const;
  // Posts every group whose segments are there.
  void PostReady();
  // Hands segments [first, first + paths.size()) over, unless the team
  // stops before their end.
  void Feed(std::size_t first, const std::vector<std::wstring>& paths);

  std::vector<SplitCompanion*> takers_;
  std::size_t count_;
  FileSystem& fs_;
  // Only the thread that adds touches these: a job gets its paths.
  std::vector<std::wstring> paths_;  // every segment so far, by index
  std::size_t next_ = 0;             // the first segment in no group yet
  bool last_ = false;                // no segment comes any more
  // Last, so that its jobs end before what they use goes.
  WorkerTeam team_;
};

}  // namespace parcella
