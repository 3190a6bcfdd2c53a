// The CRC-32 that PAR2 uses, against its definition and its well-known
// check value, in pieces of every size, since the PAR2 writer feeds it
// blocks that start anywhere.
#include "engine/hash/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "support/test_files.h"

namespace parcella {
namespace {

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text));
}

// Bit by bit, as the polynomial defines it.
std::uint32_t SlowCrc32(std::span<const std::byte> data) {
  std::uint32_t c = 0xFFFFFFFF;
  for (const std::byte b : data) {
    c ^= std::to_integer<std::uint32_t>(b);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32, AgreesWithTheDefinitionForEveryLengthAndPlace) {
  const std::string data = testing::Pattern(5000, 8);
  for (std::size_t size = 0; size < 300; ++size) {
    for (const std::size_t offset : {0u, 1u, 7u}) {
      const auto part = Bytes(data).subspan(offset, size);
      ASSERT_EQ(Crc32(part), SlowCrc32(part)) << size << " at " << offset;
    }
  }
  for (const std::size_t size : {1000u, 4096u, 4999u}) {
    EXPECT_EQ(Crc32(Bytes(data).first(size)), SlowCrc32(Bytes(data).first(size))) << size;
  }
}

TEST(Crc32, ZerosAreLikeZeroBytes) {
  for (const std::uint64_t count : {0u, 1u, 63u, 4096u, 10000u}) {
    EXPECT_EQ(Crc32Zeros(count, Crc32(Bytes("head"))), Crc32(Bytes("head" + std::string(count, '\0'))))
        << count;
  }
}

TEST(Crc32, CheckValuesAndPieces) {
  EXPECT_EQ(Crc32(Bytes("")), 0u);
  EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
  const std::string data = testing::Pattern(3000, 6);
  const std::uint32_t whole = Crc32(Bytes(data));
  for (const std::size_t piece : {1u, 7u, 8u, 9u, 1000u}) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size(); at += piece)
      crc = Crc32(Bytes(data).subspan(at, std::min(piece, data.size() - at)), crc);
    EXPECT_EQ(crc, whole) << piece;
  }
}

}  // namespace
}  // namespace parcella
