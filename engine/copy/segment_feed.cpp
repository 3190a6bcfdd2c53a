#include "engine/copy/segment_feed.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "engine/work/worker_team.h"

namespace parcella {

SegmentFeed::SegmentFeed(std::vector<SplitCompanion*> takers, std::size_t count, FileSystem& fs,
                         unsigned workers)
    : takers_(std::move(takers)), count_(count), fs_(fs), workers_(std::max(workers, 1u)) {
  threads_.reserve(workers_);
  try {
    for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // Without a single worker no segment would ever be handed over.
    if (threads_.empty()) throw;
  }
  workers_ = threads_.size();
}

SegmentFeed::~SegmentFeed() {
  {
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
  queued_.notify_all();
}

void SegmentFeed::Finish(ProgressView& view) {
  WaitResponsively(view, [&](std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, limit, [&] { return done_ == paths_.size() || error_; })) return false;
    if (error_) std::rethrow_exception(error_);
    return true;
  });
}

// As many as the lanes take, but no more than an even share of what is
// left, so that the workers end together.
std::size_t SegmentFeed::GroupSize() const {
  const std::size_t left = count_ > next_ ? count_ - next_ : 1;
  return std::clamp<std::size_t>((left + workers_ - 1) / workers_, 1, kSideBySide);
}

// A group waits for its last segment while the copy goes on; once every
// segment is there, what is left goes.
bool SegmentFeed::GroupReady() const {
  const std::size_t waiting = paths_.size() - next_;
  return waiting > 0 && (waiting >= GroupSize() || paths_.size() >= count_);
}

void SegmentFeed::Run() {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kSideBySide * kBlock);
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stop_ || GroupReady(); });
    if (stop_) return;
    const std::size_t first = next_;
    const std::size_t size = std::min(GroupSize(), paths_.size() - next_);
    next_ += size;
    // Copies: the list grows meanwhile.
    const std::vector<std::wstring> paths(paths_.begin() + static_cast<std::ptrdiff_t>(first),
                                          paths_.begin() + static_cast<std::ptrdiff_t>(first + size));
    if (GroupReady()) queued_.notify_one();
    lock.unlock();
    std::exception_ptr error;
    bool whole = false;
    try {
      whole = Feed(first, paths, std::span(buffer.get(), kSideBySide * kBlock));
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      if (!error_) error_ = error;
      stop_ = true;
    } else if (whole) {
      done_ += size;
    }
    finished_.notify_all();
  }
}

bool SegmentFeed::Feed(std::size_t first, const std::vector<std::wstring>& paths, std::span<std::byte> buffer) {
  std::vector<std::optional<File>> files(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) files[i].emplace(fs_.Open(paths[i], OpenMode::Read));
  std::vector<SegmentBlock> blocks;
  for (std::int64_t offset = 0;; offset += static_cast<std::int64_t>(kBlock)) {
    if (stop_) return false;
    blocks.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i]) continue;
      const std::span<std::byte> into = buffer.subspan(i * kBlock, kBlock);
      const std::int32_t got = files[i]->Read(into);
      if (got > 0) blocks.push_back({first + i, offset, into.first(static_cast<std::size_t>(got))});
      // A read returns fewer bytes only at the end of the file.
      if (static_cast<std::size_t>(got) < kBlock) {
        files[i]->Close();
        files[i].reset();
      }
    }
    if (blocks.empty()) return true;
    for (SplitCompanion* taker : takers_) taker->Take(blocks);
  }
}

}  // namespace parcella
