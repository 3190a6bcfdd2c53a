#include "engine/copy/segment_feed.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace parcella {

SegmentFeed::SegmentFeed(std::vector<SplitCompanion*> takers, std::size_t count, FileSystem& fs,
                         unsigned workers)
    : takers_(std::move(takers)), count_(count), fs_(fs), team_(workers) {}

void SegmentFeed::Add(std::wstring path) {
  paths_.push_back(std::move(path));
  PostReady();
}

void SegmentFeed::Finish(ProgressView& view) {
  last_ = true;
  PostReady();
  team_.Wait(view);
}

// As many as the lanes take, but no more than an even share of what is
// left, so that the workers end together.
std::size_t SegmentFeed::GroupSize() const {
  const std::size_t left = count_ > next_ ? count_ - next_ : 1;
  return std::clamp<std::size_t>((left + team_.size() - 1) / team_.size(), 1, kSideBySide);
}

// A group waits for its last segment while the copy goes on; once every
// segment is there, what is left goes.
bool SegmentFeed::GroupReady() const {
  const std::size_t waiting = paths_.size() - next_;
  return waiting > 0 && (waiting >= GroupSize() || paths_.size() >= count_ || last_);
}

void SegmentFeed::PostReady() {
  while (GroupReady()) {
    const std::size_t first = next_;
    const std::size_t size = std::min(GroupSize(), paths_.size() - next_);
    next_ += size;
    std::vector<std::wstring> group(paths_.begin() + static_cast<std::ptrdiff_t>(first),
                                    paths_.begin() + static_cast<std::ptrdiff_t>(first + size));
    team_.Post([this, first, group = std::move(group)] { Feed(first, group); });
  }
}

void SegmentFeed::Feed(std::size_t first, const std::vector<std::wstring>& paths) {
  const auto buffer = std::make_unique_for_overwrite<std::byte[]>(paths.size() * kBlock);
  std::vector<std::optional<File>> files(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) files[i].emplace(fs_.Open(paths[i], OpenMode::Read));
  std::vector<SegmentBlock> blocks;
  for (std::int64_t offset = 0;; offset += static_cast<std::int64_t>(kBlock)) {
    if (team_.stopping()) return;
    blocks.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i]) continue;
      const std::span<std::byte> into(buffer.get() + i * kBlock, kBlock);
      const std::int32_t got = files[i]->Read(into);
      if (got > 0) blocks.push_back({first + i, offset, into.first(static_cast<std::size_t>(got))});
      // A read returns fewer bytes only at the end of the file.
      if (static_cast<std::size_t>(got) < kBlock) {
        files[i]->Close();
        files[i].reset();
      }
    }
    if (blocks.empty()) return;
    for (SplitCompanion* taker : takers_) taker->Take(blocks);
  }
}

}  // namespace parcella
