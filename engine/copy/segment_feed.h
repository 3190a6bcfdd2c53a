// The bytes of a split's finished segments, for the companions that need
// them (SplitCompanion::TakesBytes). Each segment is read back once, from
// the cache where the copy has just put it, on worker threads while the
// copy goes on. A worker takes a few finished segments at a time and reads
// them side by side, a block of each in turn, and hands the blocks to each
// of those companions while they are still in the processor's cache: the
// digests of several segments then run in the lanes of vector registers
// (Md5::UpdateLanes), and a recovery slice takes several segments' bytes
// at once. Segments go to whichever worker is free, and the last ones in
// smaller groups, so the work spreads evenly over the workers. The thread
// that copies (the window's own) only adds segments and, at the end, waits
// while it keeps the window responsive; the workers never touch the view.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/work/progress_view.h"
#include "engine/companion/companion.h"

namespace parcella {

class SegmentFeed {
 public:
  // Starts `workers` threads (at least one) that feed `takers` the `count`
  // segments the split will add.
  SegmentFeed(std::vector<SplitCompanion*> takers, std::size_t count, FileSystem& fs, unsigned workers);
  // Stops the workers at their next block and waits for them. Never raises.
  ~SegmentFeed();
  SegmentFeed(const SegmentFeed&) = delete;
  SegmentFeed& operator=(const SegmentFeed&) = delete;

  // Queues the finished segment at `path`; its index is the number of
  // segments added before it.
  void Add(std::wstring path);
  // Waits until every segment added was handed over whole. Meanwhile it
  // lets `view` repaint and handle its events, and raises
  // OperationCancelled when the view asks to stop. Raises the first error
  // of a worker: IoError when a segment cannot be read back, or what a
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
  // How many segments the next worker takes, and whether they are there.
  std::size_t GroupSize() const;
  bool GroupReady() const;
  void Run();
  // Hands segments [first, first + paths.size()) over; false when the feed
  // stopped before their end.
  bool Feed(std::size_t first, const std::vector<std::wstring>& paths, std::span<std::byte> buffer);

  std::vector<SplitCompanion*> takers_;
  std::size_t count_;
  FileSystem& fs_;
  std::size_t workers_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a segment was added, or the workers must stop
  std::condition_variable finished_;  // segments were handed over whole, or failed
  std::vector<std::wstring> paths_;   // every segment so far, by index
  std::size_t next_ = 0;              // the first segment no worker has taken
  std::size_t done_ = 0;              // segments handed over whole
  std::atomic<bool> stop_{false};     // a failure, or the feed goes away
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

}  // namespace parcella
