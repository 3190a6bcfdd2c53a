#include "engine/par2/par2_internal.h"

#include <algorithm>

namespace parcella::par2 {
namespace {

constexpr std::uint32_t kCrcPolynomial = 0xEDB88320;  // reflected, as crc32.h

// a * b modulo the CRC's polynomial, both reflected (bit 31 is x^0).
std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b) noexcept {
  std::uint32_t product = 0;
  for (std::uint32_t m = std::uint32_t{1} << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = b & 1 ? (b >> 1) ^ kCrcPolynomial : b >> 1;
  }
  return product;
}

}  // namespace

std::uint32_t Crc32OverZeros(std::uint64_t count, std::uint32_t crc) noexcept {
  // Each zero byte multiplies the register by x^8, so `count` of them by
  // x^(8 count): a product of the squares x^(8 * 2^k) for the bits of count.
  std::uint32_t power = std::uint32_t{1} << 30;  // x^1
  for (int i = 0; i < 3; ++i) power = MultiplyModulo(power, power);  // x^8
  std::uint32_t factor = std::uint32_t{1} << 31;                      // x^0
  for (std::uint64_t bits = count; bits != 0; bits >>= 1) {
    if (bits & 1) factor = MultiplyModulo(power, factor);
    power = MultiplyModulo(power, power);
  }
  return ~MultiplyModulo(factor, ~crc);
}

std::size_t ReadAt(File& in, std::int64_t offset, std::byte* into, std::size_t size) {
  in.Seek(offset);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(size - done, kIoPiece);
    const std::int32_t got = in.Read(std::span(into + done, want));
    done += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < want) break;
  }
  return done;
}

ReadyPieces::ReadyPieces() : prepared_(gf16::Prepares() ? Buffer(kLanes * kPreparedChunk) : nullptr) {}

void ReadyPieces::Take(std::span<const std::span<const std::byte>> pieces) {
  count_ = std::min(pieces.size(), kLanes);
  for (std::size_t i = 0; i < count_; ++i) {
    pieces_[i] = pieces[i].first(std::min(pieces[i].size(), kLaneChunk));
    ready_[i] = prepared_ ? pieces_[i].size() / 64 * 64 : 0;
    if (ready_[i] > 0) gf16::Prepare(pieces_[i].first(ready_[i]), Made(i));
  }
}

}  // namespace parcella::par2
