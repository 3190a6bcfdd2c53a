/*
 * Worker threads claim queued paths in index order under one mutex, then read and hand over the
 * blocks with the mutex released, so takers can get blocks of different segments at the same time.
 * Completed counts and the first error come back under that mutex, where Finish polls for them.
 */
#include "engine/segment_feed.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace parcella {
namespace {

// How long the copying thread waits for the workers before it repaints and
// handles pending events again.
constexpr std::chrono::milliseconds kPumpInterval(50);

}  // namespace

SegmentFeed::SegmentFeed(std::vector<SplitCompanion*> takers, FileSystem& fs, unsigned workers)
    : takers_(std::move(takers)), fs_(fs) {
  threads_.reserve(std::max(workers, 1u));
  try {
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // Without a single worker no segment would ever be handed over.
    if (threads_.empty()) throw;
  }
}

SegmentFeed::~SegmentFeed() {
  {
    // Setting the flag under the mutex keeps a worker from missing the wake-up between its check
    // and its sleep, which would hang the join.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void SegmentFeed::Add(std::wstring path) {
  {
    const std::lock_guard lock(mutex_);
    paths_.push_back(std::move(path));
  }
  queued_.notify_one();
}

void SegmentFeed::Finish(ProgressView& view) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // With nothing added, 0 == 0 ends the wait at once.
      if (finished_.wait_for(lock, kPumpInterval, [&] { return done_ == paths_.size() || error_; })) {
        if (error_) std::rethrow_exception(error_);
        return;
      }
    }
    view.Update();
    view.ProcessMessages();
    if (view.CancelRequested()) throw OperationCancelled();
  }
}

void SegmentFeed::Run() {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kBlock);
  const std::span<std::byte> block(buffer.get(), kBlock);
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stop_ || next_ < paths_.size(); });
    if (stop_) return;
    const std::size_t index = next_++;
    const std::wstring path = paths_[index];  // a copy: the vector grows meanwhile
    lock.unlock();
    std::exception_ptr error;
    bool whole = false;
    try {
      whole = Feed(index, path, block);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      // Later errors are dropped; stopping makes the other workers abandon their segments, which
      // then never count as done.
      if (!error_) error_ = error;
      stop_ = true;
    } else if (whole) {
      ++done_;
    }
    finished_.notify_all();
  }
}

// Offsets ascend within a segment: 600 KiB arrives as 256, 256 and 88 KiB. An exact 512 KiB needs
// a third read that returns 0, and an empty file counts as whole without any Take.
bool SegmentFeed::Feed(std::size_t index, const std::wstring& path, std::span<std::byte> block) {
  File in = fs_.Open(path, OpenMode::Read);
  std::int64_t offset = 0;
  for (;;) {
    if (stop_) return false;
    const std::int32_t got = in.Read(block);
    if (got > 0) {
      const std::span<const std::byte> bytes = block.first(static_cast<std::size_t>(got));
      for (SplitCompanion* taker : takers_) taker->Take(index, offset, bytes);
      offset += got;
    }
    // A read returns fewer bytes only at the end of the file.
    if (static_cast<std::size_t>(got) < block.size()) break;
  }
  in.Close();
  return true;
}

}  // namespace parcella
