// What the role files of the PAR2 library share: the sizes of the pieces
// it reads and computes in, reading at a place, the products of pieces of
// slices (ReadyPieces), and naming a temporary file by its final name.
// Not for callers outside engine/par2.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/io/file_system.h"
#include "engine/par2/gf16.h"
#include "engine/par2/par2_writer.h"

namespace parcella::par2 {

// Reads go in pieces of this size: large enough for the disk.
inline constexpr std::size_t kIoPiece = 1 << 20;
// Blocks side by side go through each recovery slice in pieces of this
// size: the pieces of eight blocks and of one slice fit the first-level
// cache together.
inline constexpr std::size_t kLaneChunk = 2 << 10;
inline constexpr std::size_t kLanes = Par2Writer::kLanes;

inline std::span<const std::byte> AsBytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// A buffer for the bytes in flight, which need not be zeroed first.
inline std::unique_ptr<std::byte[]> Buffer(std::size_t size) {
  return std::make_unique_for_overwrite<std::byte[]>(size);
}

// The CRC-32 (crc32.h) continued from `crc` over `count` zero bytes, in
// time that grows with the digits of `count`, not with `count`: a slice's
// padding, which the recovery data decides, costs nothing to check.
std::uint32_t Crc32OverZeros(std::uint64_t count, std::uint32_t crc) noexcept;

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(File& in, std::int64_t offset, std::byte* into, std::size_t size);

// dst ^= factor * src for `src` starting at an even place of its slice;
// `dst` has room for an odd last byte's whole word (the slice's padding).
inline void AddProduct(std::byte* dst, std::span<const std::byte> src, const gf16::Multiplier& m) {
  const std::size_t even = src.size() & ~std::size_t{1};
  m.MultiplyAdd(std::span(dst, even), src.first(even));
  if (even < src.size()) {
    const gf16::Word product = gf16::Multiply(m.factor(), std::to_integer<gf16::Word>(src[even]));
    dst[even] ^= static_cast<std::byte>(product & 0xFF);
    dst[even + 1] ^= static_cast<std::byte>(product >> 8);
  }
}

// Pieces of up to kLanes regions that lie at the same place of their
// slices, each at most kLaneChunk bytes, to be multiplied into many
// destinations: made ready for the products once where the code does that
// (gf16::Prepare), and small enough that they stay in the processor's cache
// with a destination's piece while every destination takes them.
class ReadyPieces {
 public:
  ReadyPieces();

  // Takes the pieces (empty ones count as regions that have ended).
  void Take(std::span<const std::span<const std::byte>> pieces);
  // dst ^= factor(i) * piece i for every piece i; `dst` has room for the
  // whole word of an odd last byte, as AddProduct needs.
  template <class Factor>
  void AddTo(std::byte* dst, const Factor& factor) {
    // Where every piece has bytes made ready, their products are summed
    // before they go into dst (gf16::MultiplyAddPreparedSum); each piece's
    // rest goes in on its own.
    const std::byte* made[kLanes];
    const gf16::Multiplier* by[kLanes];
    std::size_t n = 0, common = prepared_ ? kLaneChunk : 0;
    for (std::size_t i = 0; i < count_ && common > 0; ++i) {
      if (pieces_[i].empty()) continue;
      made[n] = Made(i).data();
      by[n++] = &factor(i);
      common = std::min(common, ready_[i]);
    }
    const std::size_t summed =
        n > 1 && common > 0 ? gf16::MultiplyAddPreparedSum(std::span(dst, common), std::span(made, n), std::span(by, n))
                            : 0;
    for (std::size_t i = 0; i < count_; ++i) {
      if (pieces_[i].empty()) continue;
      const gf16::Multiplier& m = factor(i);
      if (ready_[i] > summed) {
        m.MultiplyAddPrepared(std::span(dst + summed, ready_[i] - summed), Made(i).subspan(summed * gf16::kPreparedPerByte));
      }
      AddProduct(dst + ready_[i], pieces_[i].subspan(ready_[i]), m);
    }
  }

 private:
  static constexpr std::size_t kPreparedChunk = kLaneChunk * gf16::kPreparedPerByte;
  std::span<std::byte> Made(std::size_t i) {
    return std::span(prepared_.get() + i * kPreparedChunk, ready_[i] * gf16::kPreparedPerByte);
  }

  std::unique_ptr<std::byte[]> prepared_;
  std::array<std::span<const std::byte>, kLanes> pieces_{};
  std::array<std::size_t, kLanes> ready_{};  // bytes at the start of each piece made ready
  std::size_t count_ = 0;
};

// Runs `step`, which works on the temporary file of `kind` for `name` in
// `folder` that becomes `final_path`: an input/output error about that file
// names `final_path` (RaiseUnderFinalName), since the user knows the file
// by the name it gets when the run completes.
template <class Step>
decltype(auto) UnderFinalName(const std::wstring& folder, const std::wstring& name, TemporaryKind kind,
                              const std::wstring& final_path, Step&& step) {
  try {
    return step();
  } catch (const IoError& error) {
    RaiseUnderFinalName(error, folder, name, kind, final_path);
  }
}

}  // namespace parcella::par2
