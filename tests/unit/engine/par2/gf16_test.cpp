// GF(2^16) of PAR2 against a slow reference that multiplies bit by bit, and
// the fast region operation in every code this processor has against the
// scalar product, word for word.
#include "engine/par2/gf16.h"

#include <gtest/gtest.h>

#include "engine/hash/cpu_features.h"

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

namespace parcella {
namespace {

using gf16::Code;
using gf16::Word;

// Carry-less multiplication, then reduction by the polynomial: the
// definition itself, with no tables.
Word SlowMultiply(Word a, Word b) {
  std::uint32_t product = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if (b & (1u << bit)) product ^= static_cast<std::uint32_t>(a) << bit;
  }
  for (int bit = 31; bit >= 16; --bit) {
    if (product & (1u << bit)) product ^= gf16::kPolynomial << (bit - 16);
  }
  return static_cast<Word>(product);
}

const char* NameOf(Code code) {
  switch (code) {
    case Code::Portable:
      return "portable";
    case Code::Ssse3:
      return "SSSE3";
    case Code::Avx2:
      return "AVX2";
    case Code::Avx512:
      return "AVX-512";
    case Code::Gfni:
      return "GFNI";
  }
  return "?";
}

TEST(Gf16, MultiplyPowerAndInverseAgreeWithTheDefinition) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto a = static_cast<Word>(random());
    const auto b = static_cast<Word>(random());
    ASSERT_EQ(gf16::Multiply(a, b), SlowMultiply(a, b)) << a << " * " << b;
    if (a != 0) {
      ASSERT_EQ(gf16::Multiply(a, gf16::Inverse(a)), 1) << a;
    }
    const auto n = static_cast<std::uint32_t>(random() % 200);
    Word power = 1;
    for (std::uint32_t k = 0; k < n; ++k) power = SlowMultiply(power, a);
    ASSERT_EQ(gf16::Power(a, n), power) << a << " ^ " << n;
  }
  // The edges: 0 and 1, the largest word, and exponents past the order.
  EXPECT_EQ(gf16::Multiply(0, 0xFFFF), 0);
  EXPECT_EQ(gf16::Multiply(1, 0xFFFF), 0xFFFF);
  EXPECT_EQ(gf16::Multiply(0x8000, 2), 0x100B);  // x^15 * x = x^16 = x^12 + x^3 + x + 1
  EXPECT_EQ(gf16::Power(0, 0), 1);
  EXPECT_EQ(gf16::Power(0, 5), 0);
  EXPECT_EQ(gf16::Power(2, gf16::kOrder), 1);
  EXPECT_EQ(gf16::Power(2, gf16::kOrder + 3), 8);
  EXPECT_EQ(gf16::Inverse(1), 1);
}

TEST(Gf16, InputConstantsAreThePowersOfTwoOfFullOrder) {
  // The first ones as the format lists them.
  const Word first[] = {2, 4, 16, 128, 256, 2048, 8192, 16384, 4107, 32856, 17132};
  for (std::uint32_t i = 0; i < std::size(first); ++i)
    EXPECT_EQ(gf16::InputConstant(i), first[i]) << i;
  // All 32768 are different, and none has an order below 65535.
  std::vector<bool> seen(65536);
  for (std::uint32_t i = 0; i < gf16::kMaxInputSlices; ++i) {
    const Word c = gf16::InputConstant(i);
    ASSERT_FALSE(seen[c]) << i;
    seen[c] = true;
    for (const std::uint32_t divisor : {65535u / 3, 65535u / 5, 65535u / 17, 65535u / 257}) {
      ASSERT_NE(gf16::Power(c, divisor), 1) << i;
    }
  }
  EXPECT_THROW(gf16::InputConstant(gf16::kMaxInputSlices), std::out_of_range);
}

TEST(Gf16, RegionMultiplyAddMatchesTheScalarProductInEveryCode) {
  std::mt19937 random(11);
  // Sizes around the widths of the vector code (32, 64 and 128 bytes a
  // step) and their tails, odd ones, and a large one; offsets that leave
  // the buffers unaligned.
  const std::size_t sizes[] = {0,   1,   2,   30,  32,  34,  62,  64,  66,   95,   126,
                               127, 128, 130, 190, 192, 194, 254, 256, 258, 1000, 65536 + 18};
  std::vector<Word> factors = {0, 1, 2, 0x100B, 0x8000, 0xFFFF, 0x1234};
  for (int i = 0; i < 5; ++i) factors.push_back(static_cast<Word>(random()));
  for (const Code code : gf16::AvailableCodes()) {
    SCOPED_TRACE(NameOf(code));
    for (const std::size_t size : sizes) {
      for (const Word factor : factors) {
        for (const std::size_t offset : {0u, 1u, 3u, 33u}) {
          std::vector<std::byte> src(size + offset), dst(size + offset);
          for (auto& b : src) b = static_cast<std::byte>(random());
          for (auto& b : dst) b = static_cast<std::byte>(random());
          std::vector<std::byte> expected = dst;
          for (std::size_t at = 0; at + 1 < size; at += 2) {
            const Word s = static_cast<Word>(std::to_integer<int>(src[offset + at]) |
                                             std::to_integer<int>(src[offset + at + 1]) << 8);
            // The table product, checked against the definition above.
            const Word p = gf16::Multiply(s, factor);
            expected[offset + at] ^= static_cast<std::byte>(p & 0xFF);
            expected[offset + at + 1] ^= static_cast<std::byte>(p >> 8);
          }
          gf16::Multiplier(factor).MultiplyAdd(std::span(dst).subspan(offset),
                                               std::span(src).subspan(offset), code);
          ASSERT_EQ(dst, expected)
              << "size " << size << ", factor " << factor << ", offset " << offset;
        }
      }
    }
  }
}

// A region made ready once gives the same products as the region itself,
// in every code that prepares regions.
TEST(Gf16, PreparedRegionsGiveTheSameProducts) {
  std::mt19937 random(12);
  bool any = false;
  for (const Code code : gf16::AvailableCodes()) {
    if (!gf16::Prepares(code)) continue;
    any = true;
    SCOPED_TRACE(NameOf(code));
    // Whole 128-byte steps, one with a 64-byte tail, and a region that is
    // not a whole number of 64 bytes, whose tail the prepared code leaves.
    for (const std::size_t size : {64u, 128u, 192u, 320u, 4096u, 4096u + 64u, 2048u + 40u}) {
      std::vector<std::byte> src(size + 1), prepared(size * gf16::kPreparedPerByte), dst(size + 1);
      for (auto& b : src) b = static_cast<std::byte>(random());
      for (auto& b : dst) b = static_cast<std::byte>(random());
      // src at an odd address.
      const auto region = std::span(src).subspan(1);
      gf16::Prepare(region, prepared, code);
      for (const Word factor : {Word{0}, Word{1}, Word{0x100B}, Word{0xFFFF}, Word{0x1234},
                                static_cast<Word>(random())}) {
        const gf16::Multiplier m(factor);
        // dst at an odd address.
        const std::size_t whole = size / 64 * 64;
        std::vector<std::byte> expected = dst, got = dst;
        m.MultiplyAdd(std::span(expected).subspan(1, whole), region.first(whole), Code::Portable);
        m.MultiplyAddPrepared(std::span(got).subspan(1), prepared, code);
        ASSERT_EQ(got, expected) << "size " << size << ", factor " << factor;
      }
    }
  }
  if (!any) GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
}

// Many prepared regions summed into one destination give the sum of their
// products, for the whole steps the sum reports; the rest, from there on,
// with each region's own product.
TEST(Gf16, PreparedRegionsSummedGiveTheSumOfTheProducts) {
  std::mt19937 random(14);
  bool any = false;
  for (const Code code : gf16::AvailableCodes()) {
    if (!gf16::Prepares(code)) continue;
    any = true;
    SCOPED_TRACE(NameOf(code));
    for (const std::size_t count : {1u, 2u, 8u, 70u}) {
      for (const std::size_t size : {64u, 128u, 192u, 2048u, 2048u + 64u}) {
        std::vector<std::vector<std::byte>> regions(count), prepared(count);
        std::vector<gf16::Multiplier> factors;
        std::vector<const std::byte*> made;
        std::vector<const gf16::Multiplier*> by;
        for (std::size_t i = 0; i < count; ++i) {
          regions[i].resize(size);
          for (auto& b : regions[i]) b = static_cast<std::byte>(random());
          prepared[i].resize(size * gf16::kPreparedPerByte);
          gf16::Prepare(regions[i], prepared[i], code);
          factors.emplace_back(i == 0 ? Word{0} : i == 1 ? Word{1} : static_cast<Word>(random()));
        }
        for (std::size_t i = 0; i < count; ++i) {
          made.push_back(prepared[i].data());
          by.push_back(&factors[i]);
        }
        std::vector<std::byte> dst(size + 1);
        for (auto& b : dst) b = static_cast<std::byte>(random());
        std::vector<std::byte> expected = dst, got = dst;
        for (std::size_t i = 0; i < count; ++i) {
          factors[i].MultiplyAdd(std::span(expected).subspan(1), regions[i], Code::Portable);
        }
        // dst at an odd address.
        const auto into = std::span(got).subspan(1);
        const std::size_t summed = gf16::MultiplyAddPreparedSum(into, made, by, code);
        ASSERT_EQ(summed % 64, 0u);
        if (size >= 128) {
          ASSERT_GE(summed, size / 128 * 128);
        }
        for (std::size_t i = 0; i < count; ++i) {
          factors[i].MultiplyAddPrepared(into.subspan(summed),
                                         std::span(prepared[i]).subspan(summed * gf16::kPreparedPerByte), code);
        }
        ASSERT_EQ(got, expected) << count << " regions of " << size << " bytes, " << summed << " summed";
      }
    }
  }
  if (!any) GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
}

// vgf2p8affineqb on one byte, as the instruction set reference defines it:
// output bit i is the parity of the matrix's byte 7 - i and the input.
std::uint8_t Affine(std::uint64_t matrix, std::uint8_t x) {
  std::uint8_t out = 0;
  for (int i = 0; i < 8; ++i) {
    const auto row = static_cast<std::uint8_t>(matrix >> (8 * (7 - i)));
    out |= static_cast<std::uint8_t>((std::popcount(static_cast<unsigned>(row & x)) & 1) << i);
  }
  return out;
}

Word AffineProduct(const gf16::Multiplier::AffineMatrices& m, Word word) {
  const auto low = static_cast<std::uint8_t>(word & 0xFF);
  const auto high = static_cast<std::uint8_t>(word >> 8);
  return static_cast<Word>((Affine(m.low_from_low, low) ^ Affine(m.low_from_high, high)) |
                           (Affine(m.high_from_low, low) ^ Affine(m.high_from_high, high)) << 8);
}

// The bit matrices the GFNI code multiplies by, applied the way the
// instruction applies them, give the products: this holds on any
// processor, where the GFNI code itself runs only on one that has it.
TEST(Gf16, AffineMatricesGiveTheProducts) {
  std::mt19937 random(13);
  std::vector<Word> factors = {0, 1, 2, 3, 0x100B, 0x8000, 0x8001, 0xFFFF, 0x1234};
  for (int i = 0; i < 2000; ++i) factors.push_back(static_cast<Word>(random()));
  for (std::uint32_t i = 0; i < 16; ++i) factors.push_back(static_cast<Word>(1u << i));
  for (const Word factor : factors) {
    const gf16::Multiplier::AffineMatrices m = gf16::AffineMatricesOf(factor);
    // Every single bit of a word, and random words.
    for (int bit = 0; bit < 16; ++bit) {
      const auto word = static_cast<Word>(1u << bit);
      ASSERT_EQ(AffineProduct(m, word), SlowMultiply(factor, word)) << factor << " * " << word;
    }
    for (int i = 0; i < 64; ++i) {
      const auto word = static_cast<Word>(random());
      ASSERT_EQ(AffineProduct(m, word), gf16::Multiply(factor, word)) << factor << " * " << word;
    }
  }
  for (const Word factor : {Word{1}, Word{2}, Word{0x100B}, Word{0xFFFF}, static_cast<Word>(random())}) {
    const gf16::Multiplier::AffineMatrices m = gf16::AffineMatricesOf(factor);
    for (std::uint32_t word = 0; word < 65536; ++word) {
      ASSERT_EQ(AffineProduct(m, static_cast<Word>(word)), gf16::Multiply(factor, static_cast<Word>(word)))
          << factor << " * " << word;
    }
  }
  // A Multiplier carries them where the GFNI code can read them.
  if (HasGfni()) {
    EXPECT_EQ(gf16::Multiplier(0x1234).matrices().low_from_high, gf16::AffineMatricesOf(0x1234).low_from_high);
  }
}

// Where the processor has GFNI, its code passes the check at first use and
// is the one chosen; the region test above then covers it word for word.
TEST(Gf16, GfniIsChosenWhereTheProcessorHasIt) {
  if (!HasGfni()) GTEST_SKIP() << "this processor has no GFNI (with AVX2): its code is not run here";
  const std::vector<Code> codes = gf16::AvailableCodes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), Code::Gfni), codes.end());
  EXPECT_EQ(gf16::BestCode(), Code::Gfni);
}

TEST(Gf16, TheBestCodeIsOneThisProcessorHas) {
  const std::vector<Code> codes = gf16::AvailableCodes();
  EXPECT_EQ(codes.front(), Code::Portable);
  EXPECT_NE(std::find(codes.begin(), codes.end(), gf16::BestCode()), codes.end());
  EXPECT_EQ(gf16::BestCode(), codes.back());
}

}  // namespace
}  // namespace parcella
