// MD5 (RFC 1321), which PAR2 files take of files, slices and packets
// (crc32.h has their other checksum). Portable code, with vector lanes
// where the processor has them, for any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace parcella {

using Md5Digest = std::array<std::uint8_t, 16>;

// One running MD5 digest.
class Md5 {
 public:
  Md5() noexcept;
  void Update(std::span<const std::byte> data) noexcept;
  // Adds `count` zero bytes, as the padding of a file's last slice.
  void UpdateZeros(std::uint64_t count) noexcept;
  // The digest of everything given so far; the object may go on being
  // updated afterwards, as if Finish had not been called.
  Md5Digest Finish() const noexcept;
  std::uint64_t length() const noexcept { return length_; }

  // Two digests over the same bytes, computed together: MD5 is one long
  // chain of dependent steps, and two independent chains fill the
  // processor's units about twice as well. `a` and `b` must have been given
  // equally many bytes modulo 64 so far (both at a block boundary or both at
  // the same point within one).
  static void UpdateBoth(Md5& a, Md5& b, std::span<const std::byte> data) noexcept;
  // Two digests over different bytes of the same length, computed together
  // the same way (together only when both have been given equally many
  // bytes modulo 64 so far).
  static void UpdateTwo(Md5& a, std::span<const std::byte> a_data, Md5& b,
                        std::span<const std::byte> b_data) noexcept;

  // Many digests over as many streams at once, one in each lane of the
  // processor's vector registers (two sets of eight with AVX2, sixteen in
  // one register with AVX-512): several times the speed of the same
  // digests one after the other. Adds `length` bytes, a multiple of 64,
  // from data[i] to *digests[i] for every i (at most kMaxLanes). Each
  // digest must stand at a block boundary (length() a multiple of 64);
  // digests may share a stream, as a file's digest and its slice's do.
  static constexpr std::size_t kMaxLanes = 16;
  // Which code runs the lanes: none (the digests two by two in scalar
  // code), 8 lanes to a 256-bit register, 16 to a 512-bit one.
  enum class Lanes { Scalar, Avx2, Avx512 };
  // The widest this processor has, and all it has, Scalar first.
  static Lanes BestLanes() noexcept;
  static std::vector<Lanes> AvailableLanes();
  static void UpdateLanes(std::span<Md5* const> digests, std::span<const std::byte* const> data,
                          std::size_t length, Lanes lanes = BestLanes()) noexcept;

 private:
  std::array<std::uint32_t, 4> state_;
  std::array<std::byte, 64> pending_{};
  std::uint64_t length_ = 0;
};

Md5Digest Md5Of(std::span<const std::byte> data) noexcept;
// 32 lowercase hex digits.
std::string ToHex(const Md5Digest& digest);

}  // namespace parcella
