// The bytes of a split's finished segments, for the companions that need
// them (SplitCompanion::TakesBytes). Each segment is read back once, from
// the cache where the copy has just put it, on worker threads while the
// copy goes on, and every block is handed to each of those companions in
// turn while it is still in the processor's cache. A segment goes to
// whichever worker is free, so the work spreads evenly over them however
// much each companion does with a block. The thread that copies (the
// window's own) only adds segments and, at the end, waits while it keeps
// the window responsive; the workers never touch the view.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_system.h"
#include "engine/progress_view.h"
#include "engine/set_companion.h"

namespace parcella {

class SegmentFeed {
 public:
  // Starts `workers` threads (at least one) that feed `takers`.
  SegmentFeed(std::vector<SplitCompanion*> takers, FileSystem& fs, unsigned workers);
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

  // Bytes per read: small enough that a block stays in the processor's
  // cache while every companion works through it, large enough that the
  // reads cost little next to that work.
  static constexpr std::size_t kBlock = 256 << 10;

 private:
  void Run();
  // Hands segment `index` over; false when the feed stopped before its end.
  bool Feed(std::size_t index, const std::wstring& path, std::span<std::byte> block);

  std::vector<SplitCompanion*> takers_;
  FileSystem& fs_;
  std::mutex mutex_;
  std::condition_variable queued_;    // a segment was added, or the workers must stop
  std::condition_variable finished_;  // a segment was handed over whole, or failed
  std::vector<std::wstring> paths_;   // every segment so far, by index
  std::size_t next_ = 0;              // the first segment no worker has taken
  std::size_t done_ = 0;              // segments handed over whole
  std::atomic<bool> stop_{false};  // a failure, or the feed goes away
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

}  // namespace parcella
