// The writer fed blocks of several segments side by side: their digests in
// vector lanes, and each piece of a recovery slice taking every block while
// both are in the processor's cache.
#include "engine/par2/par2_writer.h"

#include <algorithm>
#include <array>

#include "engine/hash/crc32.h"
#include "engine/par2/gf16.h"
#include "engine/par2/par2_internal.h"

namespace parcella {

// One call of LaneRecovery: the blocks' pieces of one input slice at a
// time go into every recovery slice, a group of recovery slices at a time.
class Par2Writer::LaneRecoveryRun {
 public:
  LaneRecoveryRun(Par2Writer& writer, std::span<const Block> blocks)
      : writer_(writer),
        blocks_(blocks),
        factors_(blocks.size() * static_cast<std::size_t>(std::min(writer.layout_.recovery_slices, kGroup))) {}

  void Run() {
    const std::int64_t slice = writer_.layout_.slice_size;
    const std::int64_t offset = blocks_[0].offset;
    std::int64_t longest = 0;
    for (const Block& b : blocks_) longest = std::max(longest, static_cast<std::int64_t>(b.bytes.size()));
    for (std::int64_t pos = 0; pos < longest;) {
      const std::int64_t in_slice = (offset + pos) % slice;
      const std::int64_t len = std::min(slice - in_slice, longest - pos);
      // Only the first stripe is kept while feeding.
      const std::int64_t kept = std::min(len, writer_.stripe_size_ - in_slice);
      if (kept > 0) {
        TakeSlice(pos, kept, (offset + pos) / slice);
        for (std::int32_t group = 0; group < writer_.layout_.recovery_slices; group += kGroup) {
          AddToGroup(group, in_slice, kept);
        }
      }
      pos += len;
    }
  }

 private:
  // The products of each block's input slice with a group of recovery
  // slices; a group at a time keeps them few.
  static constexpr std::int32_t kGroup = 16;
  static_assert(kLockRegion % static_cast<std::int64_t>(par2::kLaneChunk) == 0);

  // The blocks' bytes [pos, pos + kept) of the input slice `j` of their
  // segments, and the slices' constants.
  void TakeSlice(std::int64_t pos, std::int64_t kept, std::int64_t j) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const auto size = static_cast<std::int64_t>(blocks_[i].bytes.size());
      sources_[i] = {};
      constants_[i] = 0;
      if (size <= pos) continue;
      sources_[i] = blocks_[i].bytes.subspan(static_cast<std::size_t>(pos),
                                             static_cast<std::size_t>(std::min(kept, size - pos)));
      constants_[i] = gf16::InputConstant(
          static_cast<std::uint32_t>(writer_.first_slice_[static_cast<std::size_t>(blocks_[i].segment)] + j));
    }
  }

  const gf16::Multiplier& Factor(std::size_t block, std::int32_t r) const {
    return factors_[block * static_cast<std::size_t>(group_size_) + static_cast<std::size_t>(r)];
  }

  // The sources into the recovery slices [group, group + kGroup), whose
  // stripes they enter at `in_slice`.
  void AddToGroup(std::int32_t group, std::int64_t in_slice, std::int64_t kept) {
    group_ = group;
    group_size_ = std::min(kGroup, writer_.layout_.recovery_slices - group);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (sources_[i].empty()) continue;
      for (std::int32_t r = 0; r < group_size_; ++r) {
        factors_[i * static_cast<std::size_t>(group_size_) + static_cast<std::size_t>(r)] =
            gf16::Multiplier(gf16::Power(constants_[i], static_cast<std::uint32_t>(group + r)));
      }
    }
    // Pieces end where kLaneChunk divides the place in the slice, so that
    // each lies in one region of the recovery slices.
    const auto chunk = static_cast<std::int64_t>(par2::kLaneChunk);
    for (std::int64_t c = 0, next = 0; c < kept; c = next) {
      next = std::min(kept, c + chunk - (in_slice + c) % chunk);
      std::array<std::span<const std::byte>, kLanes> pieces{};
      for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const auto at = static_cast<std::size_t>(c);
        const auto length = static_cast<std::size_t>(next - c);
        if (sources_[i].size() > at) pieces[i] = sources_[i].subspan(at, std::min(length, sources_[i].size() - at));
      }
      ready_.Take(std::span(pieces).first(blocks_.size()));
      AddChunk(in_slice + c);
    }
  }

  // A piece of each recovery slice of the group at a time takes the blocks'
  // pieces, so that it stays in the cache while it does, and they while
  // every recovery slice of the group takes them. A recovery slice that
  // another thread holds is passed over and taken last; threads that feed
  // other segments start at other slices.
  void AddChunk(std::int64_t in_stripe) {
    const auto add = [&](std::int32_t r) {
      std::byte* dst = writer_.recovery_stripes_.data() +
                       static_cast<std::size_t>(group_ + r) * static_cast<std::size_t>(writer_.stripe_size_) +
                       static_cast<std::size_t>(in_stripe);
      ready_.AddTo(dst, [&](std::size_t i) -> const gf16::Multiplier& { return Factor(i, r); });
    };
    const auto start = static_cast<std::int32_t>(constants_[0] % static_cast<gf16::Word>(group_size_));
    busy_.clear();
    for (std::int32_t q = 0; q < group_size_; ++q) {
      const std::int32_t r = (start + q) % group_size_;
      std::unique_lock lock(writer_.LockOf(group_ + r, in_stripe), std::try_to_lock);
      if (lock.owns_lock()) {
        add(r);
      } else {
        busy_.push_back(r);
      }
    }
    for (const std::int32_t r : busy_) {
      const std::lock_guard lock(writer_.LockOf(group_ + r, in_stripe));
      add(r);
    }
  }

  Par2Writer& writer_;
  std::span<const Block> blocks_;
  std::array<std::span<const std::byte>, kLanes> sources_{};  // of the current input slices
  std::array<gf16::Word, kLanes> constants_{};                // their constants
  std::vector<gf16::Multiplier> factors_;                      // by block, then recovery slice of the group
  std::int32_t group_ = 0;                                     // the group's first recovery slice
  std::int32_t group_size_ = 0;
  std::vector<std::int32_t> busy_;  // recovery slices of the group another thread held
  par2::ReadyPieces ready_;
};

void Par2Writer::AddSegments(std::span<const Block> blocks) {
  const std::int32_t count = layout_.segment_count();
  for (const Block& b : blocks) {
    if (b.segment < 0 || b.segment >= count || b.offset < 0 ||
        static_cast<std::int64_t>(b.bytes.size()) > layout_.segment_length(b.segment) - b.offset) {
      throw Par2Error("bytes beyond the segments");
    }
  }
  if (!LieSideBySide(blocks)) {
    for (const Block& b : blocks) {
      const std::int64_t at = static_cast<std::int64_t>(b.segment) * layout_.segment_size + b.offset;
      AddChecksums(at, b.bytes);
      AddRecovery(at, b.bytes, all());
    }
    return;
  }
  for (const Block& b : blocks) {
    if (segments_[static_cast<std::size_t>(b.segment)].checksummed != b.offset) {
      throw Par2Error("a segment's bytes out of order");
    }
  }
  LaneRecoveryRun(*this, blocks).Run();
  LaneChecksums(blocks);
}

bool Par2Writer::LieSideBySide(std::span<const Block> blocks) const {
  if (blocks.size() <= 1 || blocks.size() > kLanes || blocks[0].offset % 64 != 0) return false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    const bool ends = b.offset + static_cast<std::int64_t>(b.bytes.size()) == layout_.segment_length(b.segment);
    if (b.offset != blocks[0].offset || (b.bytes.size() % 2 != 0 && !ends)) return false;
    for (std::size_t k = 0; k < i; ++k) {
      if (blocks[k].segment == b.segment) return false;
    }
  }
  return true;
}

void Par2Writer::LaneChecksums(std::span<const Block> blocks) {
  const std::int64_t slice = layout_.slice_size;
  const std::int64_t offset = blocks[0].offset;
  const std::size_t n = blocks.size();
  for (const Block& b : blocks) {
    if (offset < static_cast<std::int64_t>(kPar2HeadBytes)) {
      segments_[static_cast<std::size_t>(b.segment)].head_md5_so_far.Update(b.bytes.first(
          std::min<std::size_t>(b.bytes.size(), kPar2HeadBytes - static_cast<std::size_t>(offset))));
    }
  }
  // Every block that still has bytes stands at `pos`, a multiple of 64 from
  // the start of its segment, so its digests stand at a block boundary.
  std::array<bool, kLanes> ended{};
  Md5 spare[kLanes];  // lanes of blocks that have ended
  for (std::int64_t pos = 0;;) {
    std::int64_t len = slice - (offset + pos) % slice;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      const auto left = static_cast<std::int64_t>(blocks[i].bytes.size()) - pos;
      if (left <= 0) ended[i] = true;
      if (ended[i]) continue;
      any = true;
      len = std::min(len, left);
    }
    if (!any) return;
    const std::int64_t whole = len / 64 * 64;
    if (whole > 0) {
      // Lane i: block i's file digest; lane 8 + i: its slice digest.
      Md5* digests[2 * kLanes];
      const std::byte* data[2 * kLanes];
      const std::byte* first = nullptr;
      for (std::size_t i = 0; i < n; ++i) {
        if (!ended[i]) first = blocks[i].bytes.data() + pos;
      }
      for (std::size_t i = 0; i < kLanes; ++i) {
        const bool live = i < n && !ended[i];
        SegmentSums* segment = live ? &segments_[static_cast<std::size_t>(blocks[i].segment)] : nullptr;
        data[i] = data[kLanes + i] = live ? blocks[i].bytes.data() + pos : first;
        digests[i] = live ? &segment->md5_so_far : &spare[i];
        digests[kLanes + i] = live ? &segment->slice_md5_so_far : &spare[i];
      }
      Md5::UpdateLanes(std::span(digests), std::span(data), static_cast<std::size_t>(whole));
      for (std::size_t i = 0; i < n; ++i) {
        if (ended[i]) continue;
        SegmentSums& segment = segments_[static_cast<std::size_t>(blocks[i].segment)];
        segment.slice_crc_so_far = Crc32(
            blocks[i].bytes.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(whole)),
            segment.slice_crc_so_far);
      }
    }
    // A block that ends short of a multiple of 64 takes its last bytes on
    // its own; the others go on from `whole`.
    for (std::size_t i = 0; i < n; ++i) {
      if (ended[i]) continue;
      SegmentSums& segment = segments_[static_cast<std::size_t>(blocks[i].segment)];
      const auto left = static_cast<std::int64_t>(blocks[i].bytes.size()) - pos;
      if (left == len && len > whole) {
        const auto tail = blocks[i].bytes.subspan(static_cast<std::size_t>(pos + whole));
        Md5::UpdateBoth(segment.md5_so_far, segment.slice_md5_so_far, tail);
        segment.slice_crc_so_far = Crc32(tail, segment.slice_crc_so_far);
        AdvanceChecksums(segment, len);
        ended[i] = true;
      } else {
        AdvanceChecksums(segment, whole);
      }
    }
    pos += whole;
  }
}

}  // namespace parcella
