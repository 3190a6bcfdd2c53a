// Arithmetic in GF(2^16) with the generator polynomial of PAR2 recovery data
// (x^16 + x^12 + x^3 + x + 1, 0x1100B), as the Parity Volume Set
// Specification 2.0 defines it. Addition is XOR. Recovery data is made of
// 16-bit little-endian words, each multiplied by a constant and added up;
// that region operation (MultiplyAdd) is where creating and repairing spend
// their time, so it runs on the processor's byte shuffles (SSSE3, AVX2 or
// AVX-512) or its Galois field affine transforms (GFNI) where it has them,
// chosen at run time, and in portable code elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace parcella::gf16 {

using Word = std::uint16_t;

inline constexpr std::uint32_t kPolynomial = 0x1100B;
// The multiplicative group has 65535 elements; the generator is 2.
inline constexpr std::uint32_t kOrder = 65535;

Word Multiply(Word a, Word b) noexcept;
// `a` to the power `n`; 0 to the power 0 is 1.
Word Power(Word a, std::uint32_t n) noexcept;
// The inverse of a non-zero `a`; 0 has none and gives 0.
Word Inverse(Word a) noexcept;

// The constant PAR2 gives its input slice number `index` (0 ... 32767, in
// the order of the files in the main packet, then of the slices in each
// file): the `index`-th power of 2 whose exponent shares no factor with
// 65535, so that every constant has the full order.
Word InputConstant(std::uint32_t index);
inline constexpr std::uint32_t kMaxInputSlices = 32768;

// Which code runs the region operation.
enum class Code {
  Portable,  // two table look-ups per word
  Ssse3,     // 16 bytes at a time with pshufb
  Avx2,      // 32 bytes at a time with vpshufb
  Avx512,    // 64 bytes at a time with vpshufb on AVX-512 (BW, VL)
  Gfni,      // 32 bytes at a time with vgf2p8affineqb (GFNI with AVX2)
};
// The fastest code this processor (and the build) has: GFNI, then
// AVX-512, AVX2, SSSE3. GFNI counts only once its products have matched the
// portable code's on a sample at first use.
Code BestCode() noexcept;
// Every code this processor can run, Portable first, BestCode() last.
std::vector<Code> AvailableCodes();

// A constant prepared for the region operation: its products with every
// nibble of a word. Preparing costs about as much as multiplying a hundred
// bytes, so a caller that multiplies many regions by one constant keeps the
// Multiplier.
class Multiplier {
 public:
  explicit Multiplier(Word factor = 0) noexcept;
  Word factor() const noexcept { return factor_; }

  // dst ^= factor * src, word by word. Both spans have the same size, an
  // even number of bytes; they may lie anywhere in memory but must not
  // overlap.
  void MultiplyAdd(std::span<std::byte> dst, std::span<const std::byte> src,
                   Code code = BestCode()) const noexcept;
  // The same from a region made ready with Prepare in the same code: dst
  // holds half as many bytes as `prepared`.
  void MultiplyAddPrepared(std::span<std::byte> dst, std::span<const std::byte> prepared,
                           Code code = BestCode()) const noexcept;

  // The tables the shuffle code reads: for each nibble n of a word (n = 0
  // for the lowest four bits) the low bytes, then the high bytes, of
  // factor * (v << 4n) for v = 0 ... 15.
  struct NibbleTables {
    alignas(16) std::uint8_t low[4][16];
    alignas(16) std::uint8_t high[4][16];
  };
  const NibbleTables& nibbles() const noexcept { return nibbles_; }

  // The product as a 16x16 matrix over GF(2) in four 8x8 blocks, in the
  // form vgf2p8affineqb takes a matrix: byte 7 - i of each holds the
  // input bits that make output bit i. The low byte of a product is
  // affine(low_from_low, low byte) ^ affine(low_from_high, high byte), the
  // high byte likewise.
  struct AffineMatrices {
    std::uint64_t low_from_low;
    std::uint64_t low_from_high;
    std::uint64_t high_from_low;
    std::uint64_t high_from_high;
  };
  // Made only where the processor has GFNI (zero elsewhere); see
  // AffineMatricesOf.
  const AffineMatrices& matrices() const noexcept { return matrices_; }

 private:
  Word factor_;
  NibbleTables nibbles_;
  AffineMatrices matrices_{};
};
// The matrices of a constant, on any processor.
Multiplier::AffineMatrices AffineMatricesOf(Word factor) noexcept;

// A region that is multiplied by many constants can be made ready once:
// the shuffle code sorts each word into its four nibbles before it looks
// them up, and a prepared region has that done, which saves a third of the
// work of every product after the first. Only in the AVX2 and AVX-512
// codes (Prepares(code)), for regions of whole 64 bytes; `prepared` holds
// twice as many bytes as `src`, in a layout of the code's own.
bool Prepares(Code code = BestCode()) noexcept;
inline constexpr std::size_t kPreparedPerByte = 2;
void Prepare(std::span<const std::byte> src, std::span<std::byte> prepared, Code code = BestCode()) noexcept;
// dst ^= the sum of factors[i] * region i over regions made ready with
// Prepare in `code`, each at least as long as dst: the sum is gathered in
// registers and dst read and written once, where MultiplyAddPrepared for
// each region would read and write it as many times. Handles the start of
// dst, whole steps of 128 bytes (AVX-512) or 64 (AVX2), and returns how many
// bytes; the regions' rest, made ready from there on, goes on with
// MultiplyAddPrepared at that offset (twice it in the prepared regions).
std::size_t MultiplyAddPreparedSum(std::span<std::byte> dst, std::span<const std::byte* const> prepared,
                                   std::span<const Multiplier* const> factors, Code code = BestCode()) noexcept;

// dst ^= factor * src for one region; see Multiplier::MultiplyAdd.
void MultiplyAdd(std::span<std::byte> dst, std::span<const std::byte> src, Word factor,
                 Code code = BestCode());

}  // namespace parcella::gf16
