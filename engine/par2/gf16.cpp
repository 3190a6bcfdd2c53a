/*
 * Multiplies and adds regions of 16-bit words in GF(2^16). Single products, powers and inverses go
 * through logarithm tables built on first use, while region work goes through a Multiplier, which
 * turns one constant into nibble tables and, with GFNI, bit matrices. MultiplyAdd hands the bulk
 * of a region to the vector routine for the chosen Code and finishes the rest word by word.
 * Prepared regions take a separate path: Prepare first, then MultiplyAddPreparedSum or
 * MultiplyAddPrepared with the same Code.
 */
#include "engine/par2/gf16.h"

#include <array>
#include <cstring>
#include <memory>

#include "engine/hash/cpu_features.h"
#include "engine/par2/gf16_instructions.h"

namespace parcella::gf16 {
namespace {

// Logarithms and powers of the generator 2. exp holds two rounds of the
// group, so that exp[log a + log b] needs no reduction.
struct Tables {
  std::array<Word, 2 * kOrder> exp;
  std::array<std::uint32_t, 65536> log;  // log[0] is unused
  std::array<Word, kMaxInputSlices> constants;

  Tables() {
    std::uint32_t value = 1;
    for (std::uint32_t i = 0; i < kOrder; ++i) {
      exp[i] = exp[i + kOrder] = static_cast<Word>(value);
      log[value] = i;
      value <<= 1;
      // The polynomial includes bit 16, so this XOR also clears the overflow bit: 0x8000 doubles
      // to 0x10000 and becomes 0x100B.
      if (value & 0x10000) value ^= kPolynomial;
    }
    log[0] = 0;
    std::uint32_t n = 0;
    // 65535 is 3 * 5 * 17 * 257, and exactly 32768 exponents below it are coprime to it, so the
    // loop fills the table before the exponent leaves the first round. The exponents start 1, 2,
    // 4, 7, 8, 11, which gives the constants 2, 4, 16, 128, 256, 2048.
    for (std::uint32_t exponent = 1; n < kMaxInputSlices; ++exponent) {
      if (exponent % 3 != 0 && exponent % 5 != 0 && exponent % 17 != 0 && exponent % 257 != 0) {
        constants[n++] = exp[exponent];
      }
    }
  }
};

const Tables& Get() {
  // The tables take over half a megabyte, so they live on the heap. The static makes the first
  // caller build them and concurrent callers wait.
  static const std::unique_ptr<const Tables> tables = std::make_unique<const Tables>();
  return *tables;
}

// factor * x^i for i = 0 ... 15: every product is the XOR of some of these.
std::array<Word, 16> Basis(Word factor) {
  std::array<Word, 16> basis{};
  std::uint32_t value = factor;
  for (int i = 0; i < 16; ++i) {
    basis[static_cast<std::size_t>(i)] = static_cast<Word>(value);
    value <<= 1;
    if (value & 0x10000) value ^= kPolynomial;
  }
  return basis;
}

Word LoadWord(const std::byte* at) {
  // Assembled byte by byte, so neither alignment nor the host's byte order matters: bytes 34 12
  // (hex) give 0x1234.
  return static_cast<Word>(std::to_integer<unsigned>(at[0]) | std::to_integer<unsigned>(at[1])
                                                                  << 8);
}

void XorWord(std::byte* at, Word value) {
  at[0] ^= static_cast<std::byte>(value & 0xFF);
  at[1] ^= static_cast<std::byte>(value >> 8);
}

}  // namespace

Word Multiply(Word a, Word b) noexcept {
  // Zero has no logarithm. Without this test log[0] = 0 would make it act as 1.
  if (a == 0 || b == 0) return 0;
  const Tables& t = Get();
  return t.exp[t.log[a] + t.log[b]];
}

Word Power(Word a, std::uint32_t n) noexcept {
  // Tested before a == 0, so that 0 to the power 0 gives 1.
  if (n == 0) return 1;
  if (a == 0) return 0;
  const Tables& t = Get();
  // The product of logarithm and n can exceed 32 bits, hence the wider type before the reduction.
  return t.exp[static_cast<std::uint64_t>(t.log[a]) * n % kOrder];
}

Word Inverse(Word a) noexcept {
  if (a == 0) return 0;
  const Tables& t = Get();
  // The modulo matters for a = 1, whose logarithm 0 would otherwise give 65535; it maps back to
  // exponent 0. For a = 2 the result is exp[65534], 0x8805.
  return t.exp[(kOrder - t.log[a]) % kOrder];
}

Word InputConstant(std::uint32_t index) {
  // at() throws std::out_of_range for an index of 32768 or more.
  return Get().constants.at(index);
}

namespace {

// The GFNI code runs only on processors this project's tests could not
// reach; before it is chosen, its products must be the portable code's on
// a sample of words and constants that touch every bit of the matrices.
bool GfniAgrees() noexcept {
  static const bool agrees = [] {
    if (!HasGfni()) return false;
    std::array<std::byte, 256> src{};
    std::uint32_t seed = 0x2545F491;
    for (std::byte& b : src) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<std::byte>(seed >> 24);
    }
    for (const Word factor : {Word{1}, Word{2}, Word{0x100B}, Word{0x8000}, Word{0xFFFF}, Word{0x1234},
                              Word{0xBEEF}, Word{0x5A5A}}) {
      const Multiplier m(factor);
      std::array<std::byte, 256> fast{}, portable{};
      // Both calls name their code. The default argument would call BestCode, which itself waits
      // on this check. The 256 bytes are four whole GFNI steps, so no portable tail hides a wrong
      // product.
      m.MultiplyAdd(fast, src, Code::Gfni);
      m.MultiplyAdd(portable, src, Code::Portable);
      if (fast != portable) return false;
    }
    return true;
  }();
  return agrees;
}

}  // namespace

Code BestCode() noexcept {
  static const Code best = [] {
    if (GfniAgrees()) return Code::Gfni;
    if (HasAvx512()) return Code::Avx512;
    if (HasAvx2()) return Code::Avx2;
    if (HasSsse3()) return Code::Ssse3;
    return Code::Portable;
  }();
  return best;
}

// Pushed in the reverse of the order BestCode tests them, which keeps its choice last; change both
// together.
std::vector<Code> AvailableCodes() {
  std::vector<Code> codes{Code::Portable};
  if (HasSsse3()) codes.push_back(Code::Ssse3);
  if (HasAvx2()) codes.push_back(Code::Avx2);
  if (HasAvx512()) codes.push_back(Code::Avx512);
  if (GfniAgrees()) codes.push_back(Code::Gfni);
  return codes;
}

Multiplier::Multiplier(Word factor) noexcept : factor_(factor) {
  const std::array<Word, 16> basis = Basis(factor);
  for (int n = 0; n < 4; ++n) {
    for (unsigned v = 0; v < 16; ++v) {
      Word product = 0;
      for (int bit = 0; bit < 4; ++bit) {
        // With factor 2, n = 1 and v = 3 this XORs basis[4] = 0x20 and basis[5] = 0x40 into 0x60,
        // which is 2 * 0x30.
        if (v & (1u << bit)) product ^= basis[static_cast<std::size_t>(4 * n + bit)];
      }
      nibbles_.low[n][v] = static_cast<std::uint8_t>(product & 0xFF);
      nibbles_.high[n][v] = static_cast<std::uint8_t>(product >> 8);
    }
  }
  // Only the GFNI code reads the matrices; elsewhere they would cost a
  // third of the time a constant takes to prepare.
  if (HasGfni()) matrices_ = AffineMatricesOf(factor);
}

Multiplier::AffineMatrices AffineMatricesOf(Word factor) noexcept {
  const std::array<Word, 16> basis = Basis(factor);
  // Row i of a block (byte 7 - i) has bit j where the product of input bit
  // j has output bit i.
  const auto block = [&basis](int from, int to) {
    std::uint64_t matrix = 0;
    for (int i = 0; i < 8; ++i) {
      std::uint64_t row = 0;
      for (int j = 0; j < 8; ++j) row |= std::uint64_t{(basis[static_cast<std::size_t>(from + j)] >> (to + i)) & 1u} << j;
      matrix |= row << (8 * (7 - i));
    }
    return matrix;
  };
  return {block(0, 0), block(8, 0), block(0, 8), block(8, 8)};
}

void Multiplier::MultiplyAdd(std::span<std::byte> dst, std::span<const std::byte> src,
                             Code code) const noexcept {
  // Takes the shorter span and drops an odd last byte.
  std::size_t bytes = std::min(dst.size(), src.size()) & ~std::size_t{1};
  std::byte* out = dst.data();
  const std::byte* in = src.data();
  if (factor_ == 0) return;
  std::size_t done = 0;
  switch (code) {
    case Code::Gfni:
      done = MultiplyAddGfni(out, in, bytes, matrices_);
      break;
    case Code::Avx512:
      done = MultiplyAddAvx512(out, in, bytes, nibbles_);
      break;
    case Code::Avx2:
      done = MultiplyAddAvx2(out, in, bytes, nibbles_);
      break;
    case Code::Ssse3:
      done = MultiplyAddSsse3(out, in, bytes, nibbles_);
      break;
    case Code::Portable:
      break;
  }
  // A word is the sum of its nibbles' products.
  for (std::size_t at = done; at < bytes; at += 2) {
    const Word word = LoadWord(in + at);
    Word product = 0;
    for (int n = 0; n < 4; ++n) {
      const unsigned v = word >> (4 * n) & 0xF;
      product ^= static_cast<Word>(nibbles_.low[n][v] | nibbles_.high[n][v] << 8);
    }
    XorWord(out + at, product);
  }
}

void Multiplier::MultiplyAddPrepared(std::span<std::byte> dst, std::span<const std::byte> prepared,
                                     Code code) const noexcept {
  if (factor_ == 0) return;
  // Bytes past the last whole 64 are left untouched, and nothing reports them. The length must
  // match the one given to Prepare: AVX-512 stores 128-byte steps and a last 64 bytes in different
  // layouts, so another length could misread them.
  const std::size_t bytes = std::min(dst.size(), prepared.size() / kPreparedPerByte) / 64 * 64;
  if (code == Code::Avx512) {
    MultiplyAddPreparedAvx512(dst.data(), prepared.data(), bytes, nibbles_);
  } else if (code == Code::Avx2) {
    MultiplyAddPreparedAvx2(dst.data(), prepared.data(), bytes, nibbles_);
  }
}

bool Prepares(Code code) noexcept {
  return code == Code::Avx512 || code == Code::Avx2;
}

void Prepare(std::span<const std::byte> src, std::span<std::byte> prepared, Code code) noexcept {
  // With a code that Prepares rejects, nothing is written.
  const std::size_t bytes = std::min(src.size(), prepared.size() / kPreparedPerByte) / 64 * 64;
  if (code == Code::Avx512) {
    PrepareAvx512(src.data(), bytes, prepared.data());
  } else if (code == Code::Avx2) {
    PrepareAvx2(src.data(), bytes, prepared.data());
  }
}

std::size_t MultiplyAddPreparedSum(std::span<std::byte> dst, std::span<const std::byte* const> prepared,
                                   std::span<const Multiplier* const> factors, Code code) noexcept {
  constexpr std::size_t kMost = 64;  // regions a call takes; more go in several
  const std::size_t count = std::min(prepared.size(), factors.size());
  std::size_t done = 0;
  // With 130 regions the batches are 64, 64 and 2, each reading and writing dst once. `done`
  // depends on dst's size and the code alone, so every batch covers the same bytes and the last
  // value holds for all.
  for (std::size_t first = 0; first < count; first += kMost) {
    const std::size_t n = std::min(kMost, count - first);
    const Multiplier::NibbleTables* tables[kMost];
    for (std::size_t i = 0; i < n; ++i) tables[i] = &factors[first + i]->nibbles();
    if (code == Code::Avx512) {
      done = MultiplyAddPreparedSumAvx512(dst.data(), dst.size(), prepared.data() + first, tables, n);
    } else if (code == Code::Avx2) {
      done = MultiplyAddPreparedSumAvx2(dst.data(), dst.size(), prepared.data() + first, tables, n);
    }
  }
  return done;
}

void MultiplyAdd(std::span<std::byte> dst, std::span<const std::byte> src, Word factor, Code code) {
  // Builds the tables anew on each call.
  Multiplier(factor).MultiplyAdd(dst, src, code);
}

}  // namespace parcella::gf16
