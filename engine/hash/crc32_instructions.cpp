// Folding as in Intel's "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ Instruction": four 128-bit lanes are multiplied forward by
// x^(512+32) and x^512 (modulo the polynomial) and the next 64 bytes added,
// then folded into one lane, reduced to 64 and 32 bits, and the remainder
// found by Barrett reduction. The constants are those powers of x for the
// bit-reflected polynomial 0x104C11DB7.
#include "engine/hash/crc32_instructions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PARCELLA_CRC_CLMUL 1
#endif

namespace parcella {

#ifdef PARCELLA_CRC_CLMUL

namespace {

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

}  // namespace

__attribute__((target("pclmul,sse4.1"))) std::uint32_t Crc32Folded(const std::byte* data,
                                                                   std::size_t size,
                                                                   std::uint32_t state) noexcept {
  const auto load = [](const std::byte* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; size -= 64, data += 64) {
    x0 = Fold(x0, k1k2, load(data));
    x1 = Fold(x1, k1k2, load(data + 16));
    x2 = Fold(x2, k1k2, load(data + 32));
    x3 = Fold(x3, k1k2, load(data + 48));
  }
  x0 = Fold(x0, k3k4, x1);
  x0 = Fold(x0, k3k4, x2);
  x0 = Fold(x0, k3k4, x3);
  for (; size >= 16; size -= 16, data += 16) x0 = Fold(x0, k3k4, load(data));

  // 128 bits to 64: the low half times x^64 mod P, added to the high half.
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k3k4, 0x10), _mm_srli_si128(x0, 8));
  // 64 bits to 32.
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k5, 0x00),
                     _mm_srli_si128(x0, 4));
  // Barrett reduction to the 32-bit remainder.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x0), 1));
}

#else

std::uint32_t Crc32Folded(const std::byte*, std::size_t, std::uint32_t state) noexcept {
  return state;
}

#endif

}  // namespace parcella
