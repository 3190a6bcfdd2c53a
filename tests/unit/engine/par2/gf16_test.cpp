// GF(2^16) of PAR2 against a slow reference that multiplies bit by bit, and
// the fast region operation in every code this processor has against the
// scalar product, word for word.
#include "engine/par2/gf16.h"

#include <gtest/gtest.h>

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
  // Sizes around the widths of the vector code, and a large one; offsets
  // that leave the buffers unaligned.
  const std::size_t sizes[] = {0, 2, 30, 32, 34, 62, 64, 66, 126, 128, 130, 1000, 65536 + 18};
  const Word factors[] = {0, 1, 2, 0x100B, 0x8000, 0xFFFF, 0x1234};
  for (const Code code : gf16::AvailableCodes()) {
    SCOPED_TRACE(NameOf(code));
    for (const std::size_t size : sizes) {
      for (const Word factor : factors) {
        for (const std::size_t offset : {0u, 1u, 3u}) {
          std::vector<std::byte> src(size + offset), dst(size + offset);
          for (auto& b : src) b = static_cast<std::byte>(random());
          for (auto& b : dst) b = static_cast<std::byte>(random());
          std::vector<std::byte> expected = dst;
          for (std::size_t at = 0; at + 1 < size; at += 2) {
            const Word s = static_cast<Word>(std::to_integer<int>(src[offset + at]) |
                                             std::to_integer<int>(src[offset + at + 1]) << 8);
            const Word p = SlowMultiply(s, factor);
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

// A region made ready once gives the same products as the region itself.
TEST(Gf16, PreparedRegionsGiveTheSameProducts) {
  if (!gf16::Prepares()) GTEST_SKIP() << "this processor has no AVX2";
  std::mt19937 random(12);
  for (const std::size_t size : {64u, 128u, 4096u}) {
    std::vector<std::byte> src(size), prepared(size * gf16::kPreparedPerByte), dst(size + 1);
    for (auto& b : src) b = static_cast<std::byte>(random());
    for (auto& b : dst) b = static_cast<std::byte>(random());
    gf16::Prepare(src, prepared);
    for (const Word factor : {Word{0}, Word{1}, Word{0x100B}, Word{0xFFFF}, Word{0x1234}}) {
      const gf16::Multiplier m(factor);
      // dst at an odd address.
      std::vector<std::byte> expected = dst, got = dst;
      m.MultiplyAdd(std::span(expected).subspan(1), src, Code::Portable);
      m.MultiplyAddPrepared(std::span(got).subspan(1), prepared);
      ASSERT_EQ(got, expected) << "size " << size << ", factor " << factor;
    }
  }
}

TEST(Gf16, TheBestCodeIsOneThisProcessorHas) {
  const std::vector<Code> codes = gf16::AvailableCodes();
  EXPECT_EQ(codes.front(), Code::Portable);
  EXPECT_NE(std::find(codes.begin(), codes.end(), gf16::BestCode()), codes.end());
  EXPECT_EQ(gf16::BestCode(), codes.back());
}

}  // namespace
}  // namespace parcella
