/*
 * Computes CRC-32 in up to three stages over the same running state: folding for long input, eight
 * bytes at a time by table, then single bytes. The state is the complement of the CRC, inverted on
 * entry and exit, so results can be chained from call to call.
 */
#include "engine/hash/crc32.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/hash/cpu_features.h"
#include "engine/hash/crc32_instructions.h"

namespace parcella {
namespace {

// Eight tables, so that eight bytes go through at a time (slicing by 8).
struct CrcTables {
  std::uint32_t t[8][256];
  CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // One step per bit, lowest first: 0x80 shifts down to 1 in seven steps, and the eighth makes
      // it 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
      // t[k][i] is the effect of byte i followed by k zero bytes.
      for (int k = 1; k < 8; ++k) t[k][i] = t[k - 1][i] >> 8 ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
};

const CrcTables& Crc() {
  static const CrcTables tables;
  return tables;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::byte> data, std::uint32_t crc) noexcept {
  const CrcTables& tables = Crc();
  const auto& t = tables.t;
  std::uint32_t c = ~crc;
  const std::byte* p = data.data();
  std::size_t n = data.size();
  if (n >= 64 && HasCarrylessMultiply()) {
    // Folding needs at least 64 bytes and whole blocks of 16; of 100 bytes it takes 96 and leaves
    // 4.
    const std::size_t folded = n & ~std::size_t{15};
    c = Crc32Folded(p, folded, c);
    p += folded;
    n -= folded;
  }
  for (; n >= 8; n -= 8, p += 8) {
    std::uint32_t low = 0, high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    low = __builtin_bswap32(low);
    high = __builtin_bswap32(high);
#endif
    low ^= c;
    c = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
  }
  for (; n > 0; --n, ++p) c = t[0][(c ^ std::to_integer<std::uint32_t>(*p)) & 0xFF] ^ c >> 8;
  return ~c;
}

std::uint32_t Crc32Zeros(std::uint64_t count, std::uint32_t crc) noexcept {
  static constexpr std::array<std::byte, 4096> kZeros{};
  for (; count > 0;) {
    // 10000 zeros go as 4096, 4096 and 1808. The minimum is taken in 64 bits, before narrowing.
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
    crc = Crc32(std::span(kZeros).first(take), crc);
    count -= take;
  }
  return crc;
}

}  // namespace parcella
