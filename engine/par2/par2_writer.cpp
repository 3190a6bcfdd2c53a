// The writer's state and its feeding one block at a time: the checksums of
// each segment, and the products of each input slice in the stripe of
// every recovery slice that is kept.
#include "engine/par2/par2_writer.h"

#include <algorithm>

#include "engine/hash/crc32.h"
#include "engine/io/text.h"
#include "engine/par2/gf16.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_packets.h"
#include "engine/set/segment_set.h"

namespace parcella {
namespace {

using par2::AddProduct;
using par2::AsBytes;

// Pieces of a block go through every recovery slice in pieces of this
// size, so that a piece of the input stays in the cache while it is
// multiplied into every recovery slice.
constexpr std::size_t kCacheChunk = 32 << 10;

void RequirePar2Layout(const Par2Layout& layout, std::size_t heads) {
  if (layout.segment_count() < 1 || layout.slice_size < 64 || layout.slice_size % 64 != 0 ||
      layout.input_slices() > static_cast<std::int32_t>(gf16::kMaxInputSlices) ||
      layout.recovery_slices < 0 ||
      layout.recovery_slices > static_cast<std::int32_t>(gf16::kMaxInputSlices) ||
      heads != static_cast<std::size_t>(layout.segment_count())) {
    throw std::invalid_argument("not a PAR2 layout for a segment set");
  }
}

// As much of each recovery slice as `memory` holds, in whole 64 bytes.
std::int64_t StripeSizeFor(const Par2Layout& layout, std::size_t memory) {
  if (layout.recovery_slices == 0) return layout.slice_size;
  const std::size_t per_slice = memory / static_cast<std::size_t>(layout.recovery_slices) / 64 * 64;
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(per_slice), 64, layout.slice_size);
}

}  // namespace

Par2Writer::Par2Writer(std::wstring name, const Par2Layout& layout, std::vector<std::string> heads,
                       std::size_t memory)
    : name_(std::move(name)), layout_(layout) {
  RequirePar2Layout(layout, heads.size());
  const std::int32_t count = layout.segment_count();
  segments_.resize(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    SegmentSums& segment = segments_[static_cast<std::size_t>(k)];
    segment.name = ToNativeName(name_ + SegmentExtension(k + 1));
    segment.length = layout.segment_length(k);
    const std::string& head = heads[static_cast<std::size_t>(k)];
    if (head.size() != static_cast<std::size_t>(std::min<std::int64_t>(kPar2HeadBytes, segment.length))) {
      throw std::invalid_argument("a segment head of the wrong size");
    }
    segment.head_md5 = Md5Of(AsBytes(head));
    segment.id = par2::FileIdOf(segment.head_md5, segment.length, segment.name);
  }
  // Input slices are numbered in the main packet's order of the files.
  std::vector<std::int32_t> order(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) order[static_cast<std::size_t>(k)] = k;
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return par2::IdLess(segments_[static_cast<std::size_t>(a)].id, segments_[static_cast<std::size_t>(b)].id);
  });
  first_slice_.resize(static_cast<std::size_t>(count));
  std::int32_t next = 0;
  for (const std::int32_t k : order) {
    first_slice_[static_cast<std::size_t>(k)] = next;
    next += layout.slices_of(k);
  }
  stripe_size_ = StripeSizeFor(layout, memory);
  recovery_stripes_.assign(
      static_cast<std::size_t>(stripe_size_) * static_cast<std::size_t>(layout.recovery_slices),
      std::byte{0});
  regions_per_slice_ = (stripe_size_ + kLockRegion - 1) / kLockRegion;
  region_locks_ = std::vector<std::mutex>(static_cast<std::size_t>(layout.recovery_slices) *
                                          static_cast<std::size_t>(regions_per_slice_));
}

void Par2Writer::AddChecksums(std::int64_t offset, std::span<const std::byte> block) {
  if (offset < 0 || static_cast<std::int64_t>(block.size()) > layout_.source_size - offset) {
    throw Par2Error("bytes beyond the segments");
  }
  const std::int64_t slice = layout_.slice_size;
  while (!block.empty()) {
    const auto k = static_cast<std::int32_t>(offset / layout_.segment_size);
    SegmentSums& segment = segments_[static_cast<std::size_t>(k)];
    const std::int64_t at = offset - static_cast<std::int64_t>(k) * layout_.segment_size;
    if (at != segment.checksummed) throw Par2Error("a segment's bytes out of order");
    const std::int64_t in_slice = at % slice;
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
        {static_cast<std::int64_t>(block.size()), slice - in_slice, segment.length - at}));
    const std::span<const std::byte> piece = block.first(take);
    if (at < static_cast<std::int64_t>(kPar2HeadBytes)) {
      segment.head_md5_so_far.Update(
          piece.first(std::min<std::size_t>(take, kPar2HeadBytes - static_cast<std::size_t>(at))));
    }
    Md5::UpdateBoth(segment.md5_so_far, segment.slice_md5_so_far, piece);
    segment.slice_crc_so_far = Crc32(piece, segment.slice_crc_so_far);
    offset += static_cast<std::int64_t>(take);
    block = block.subspan(take);
    AdvanceChecksums(segment, static_cast<std::int64_t>(take));
  }
}

void Par2Writer::AdvanceChecksums(SegmentSums& segment, std::int64_t bytes) {
  const std::int64_t slice = layout_.slice_size;
  segment.checksummed += bytes;
  if (segment.checksummed % slice == 0 || segment.checksummed == segment.length) {
    // The last slice of a file counts as padded with zeros.
    const std::int64_t padding = (slice - segment.checksummed % slice) % slice;
    segment.slice_md5_so_far.UpdateZeros(static_cast<std::uint64_t>(padding));
    segment.slices.emplace_back(segment.slice_md5_so_far.Finish(),
                                Crc32Zeros(static_cast<std::uint64_t>(padding), segment.slice_crc_so_far));
    segment.slice_md5_so_far = Md5();
    segment.slice_crc_so_far = 0;
  }
  if (segment.checksummed == segment.length) {
    segment.md5 = segment.md5_so_far.Finish();
    if (segment.head_md5_so_far.Finish() != segment.head_md5) throw Par2Error("a segment's first bytes changed");
  }
}

std::mutex& Par2Writer::LockOf(std::int32_t recovery_slice, std::int64_t in_stripe) {
  return region_locks_[static_cast<std::size_t>(recovery_slice) * static_cast<std::size_t>(regions_per_slice_) +
                       static_cast<std::size_t>(in_stripe / kLockRegion)];
}

void Par2Writer::Accumulate(std::int64_t input_slice, std::int64_t at, std::span<const std::byte> data,
                            const Par2Share& share, std::int64_t stripe_begin) {
  if (share.end <= share.first || data.empty()) return;
  const gf16::Word constant = gf16::InputConstant(static_cast<std::uint32_t>(input_slice));
  std::vector<gf16::Multiplier> factors;
  factors.reserve(static_cast<std::size_t>(share.end - share.first));
  for (std::int32_t r = share.first; r < share.end; ++r) {
    factors.emplace_back(gf16::Power(constant, static_cast<std::uint32_t>(r)));
  }
  const auto dst_at = [&](std::int32_t r, std::int64_t offset) {
    return recovery_stripes_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stripe_size_) +
           static_cast<std::size_t>(offset - stripe_begin);
  };
  // The region of each recovery slice that a piece falls in is locked while
  // the piece is added to it, so that any number of threads may feed at
  // once. Pieces of different input slices start at different recovery
  // slices, so that two threads seldom wait for the same one.
  const auto count = static_cast<std::size_t>(share.end - share.first);
  const auto start = static_cast<std::size_t>(input_slice) % count;
  const auto each = [&](std::int64_t offset, auto&& add) {
    for (std::size_t q = 0; q < count; ++q) {
      const std::size_t i = (start + q) % count;
      const std::int32_t r = share.first + static_cast<std::int32_t>(i);
      const std::lock_guard lock(LockOf(r, offset - stripe_begin));
      add(r, factors[i]);
    }
  };
  if (at % 2 != 0) {
    // The high byte of a word whose low byte came in an earlier block.
    const gf16::Word word = static_cast<gf16::Word>(std::to_integer<gf16::Word>(data[0]) << 8);
    each(at - 1, [&](std::int32_t r, const gf16::Multiplier& m) {
      const gf16::Word product = gf16::Multiply(m.factor(), word);
      std::byte* dst = dst_at(r, at - 1);
      dst[0] ^= static_cast<std::byte>(product & 0xFF);
      dst[1] ^= static_cast<std::byte>(product >> 8);
    });
    data = data.subspan(1);
    ++at;
  }
  // Pieces end where a region ends (an even place, so that an odd last
  // byte's word lies in the same region).
  for (std::size_t done = 0; done < data.size();) {
    const std::int64_t offset = at + static_cast<std::int64_t>(done);
    const std::int64_t region_end = ((offset - stripe_begin) / kLockRegion + 1) * kLockRegion + stripe_begin;
    const std::span<const std::byte> piece = data.subspan(
        done, std::min({kCacheChunk, data.size() - done, static_cast<std::size_t>(region_end - offset)}));
    each(offset, [&](std::int32_t r, const gf16::Multiplier& m) { AddProduct(dst_at(r, offset), piece, m); });
    done += piece.size();
  }
}

void Par2Writer::AddRecovery(std::int64_t offset, std::span<const std::byte> block,
                             const Par2Share& share) {
  if (offset < 0 || static_cast<std::int64_t>(block.size()) > layout_.source_size - offset) {
    throw Par2Error("bytes beyond the segments");
  }
  const std::int64_t slice = layout_.slice_size;
  while (!block.empty()) {
    const auto k = static_cast<std::int32_t>(offset / layout_.segment_size);
    const std::int64_t in_segment = offset - static_cast<std::int64_t>(k) * layout_.segment_size;
    const std::int64_t j = in_segment / slice;
    const std::int64_t in_slice = in_segment - j * slice;
    const auto take = static_cast<std::size_t>(
        std::min<std::int64_t>({static_cast<std::int64_t>(block.size()), slice - in_slice,
                                layout_.segment_length(k) - in_segment}));
    // Only the first stripe is kept while feeding.
    if (in_slice < stripe_size_) {
      const auto kept = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(take), stripe_size_ - in_slice));
      Accumulate(first_slice_[static_cast<std::size_t>(k)] + j, in_slice, block.first(kept), share, 0);
    }
    offset += static_cast<std::int64_t>(take);
    block = block.subspan(take);
  }
}

void Par2Writer::Add(std::span<const std::byte> block) {
  AddChecksums(added_in_order_, block);
  AddRecovery(added_in_order_, block, all());
  added_in_order_ += static_cast<std::int64_t>(block.size());
}

std::vector<Par2Share> Par2Writer::Shares(unsigned count, bool first_with_checksums) const {
  const std::int32_t total = layout_.recovery_slices;
  const auto parts =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 1, std::max(total, 1)));
  // The checksums count as slices that the first share already has.
  const std::int32_t lead = first_with_checksums && parts > 1 ? kChecksumsInSlices : 0;
  std::vector<Par2Share> shares;
  for (std::int32_t p = 0; p < parts; ++p) {
    const auto edge = [&](std::int32_t q) {
      return std::clamp((total + lead) * q / parts - lead, 0, total);
    };
    shares.push_back({p == 0 ? 0 : edge(p), p + 1 == parts ? total : edge(p + 1)});
  }
  return shares;
}

}  // namespace parcella
