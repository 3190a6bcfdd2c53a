// The split-table method: a 16-bit word is four nibbles, and the product of
// the constant with each nibble (in its place) comes from a 16-entry table,
// one for the product's low byte and one for its high byte. pshufb looks up
// 16 (vpshufb 32) such entries at once. The words are first sorted into a
// register of low bytes and one of high bytes, and the two result registers
// are interleaved back into words at the end.
#include "engine/par2/gf16_instructions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PARCELLA_GF16_SHUFFLES 1
#endif

namespace parcella::gf16 {

#ifdef PARCELLA_GF16_SHUFFLES

__attribute__((target("ssse3"))) std::size_t MultiplyAddSsse3(
    std::byte* dst, const std::byte* src, std::size_t bytes,
    const Multiplier::NibbleTables& t) noexcept {
  const __m128i mask = _mm_set1_epi8(0x0F);
  // Low bytes of the eight words first, then their high bytes.
  const __m128i sort = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  __m128i low[4], high[4];
  for (int n = 0; n < 4; ++n) {
    low[n] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.low[n]));
    high[n] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.high[n]));
  }
  std::size_t done = 0;
  for (; done + 32 <= bytes; done += 32) {
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done)), sort);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done + 16)), sort);
    const __m128i lo = _mm_unpacklo_epi64(a, b);
    const __m128i hi = _mm_unpackhi_epi64(a, b);
    const __m128i n0 = _mm_and_si128(lo, mask);
    const __m128i n1 = _mm_and_si128(_mm_srli_epi16(lo, 4), mask);
    const __m128i n2 = _mm_and_si128(hi, mask);
    const __m128i n3 = _mm_and_si128(_mm_srli_epi16(hi, 4), mask);
    const __m128i rlo =
        _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(low[0], n0), _mm_shuffle_epi8(low[1], n1)),
                      _mm_xor_si128(_mm_shuffle_epi8(low[2], n2), _mm_shuffle_epi8(low[3], n3)));
    const __m128i rhi =
        _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(high[0], n0), _mm_shuffle_epi8(high[1], n1)),
                      _mm_xor_si128(_mm_shuffle_epi8(high[2], n2), _mm_shuffle_epi8(high[3], n3)));
    __m128i* out = reinterpret_cast<__m128i*>(dst + done);
    _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(rlo, rhi)));
    _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(rlo, rhi)));
  }
  return done;
}

__attribute__((target("avx2"))) std::size_t MultiplyAddAvx2(
    std::byte* dst, const std::byte* src, std::size_t bytes,
    const Multiplier::NibbleTables& t) noexcept {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  // Within each 128-bit lane, as in the SSSE3 code.
  const __m256i sort = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2,
                                        4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  __m256i low[4], high[4];
  for (int n = 0; n < 4; ++n) {
    low[n] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.low[n])));
    high[n] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.high[n])));
  }
  std::size_t done = 0;
  for (; done + 64 <= bytes; done += 64) {
    const __m256i a =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done)), sort);
    const __m256i b = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done + 32)), sort);
    const __m256i lo = _mm256_unpacklo_epi64(a, b);
    const __m256i hi = _mm256_unpackhi_epi64(a, b);
    const __m256i n0 = _mm256_and_si256(lo, mask);
    const __m256i n1 = _mm256_and_si256(_mm256_srli_epi16(lo, 4), mask);
    const __m256i n2 = _mm256_and_si256(hi, mask);
    const __m256i n3 = _mm256_and_si256(_mm256_srli_epi16(hi, 4), mask);
    const __m256i rlo = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(low[0], n0), _mm256_shuffle_epi8(low[1], n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(low[2], n2), _mm256_shuffle_epi8(low[3], n3)));
    const __m256i rhi = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(high[0], n0), _mm256_shuffle_epi8(high[1], n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(high[2], n2), _mm256_shuffle_epi8(high[3], n3)));
    __m256i* out = reinterpret_cast<__m256i*>(dst + done);
    _mm256_storeu_si256(out,
                        _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(rlo, rhi)));
    _mm256_storeu_si256(
        out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(rlo, rhi)));
  }
  return done;
}

// A prepared region keeps, for each 64 bytes, the four registers of
// nibbles that MultiplyAddAvx2 computes from them before its look-ups.
__attribute__((target("avx2"))) void PrepareAvx2(const std::byte* src, std::size_t bytes,
                                                 std::byte* prepared) noexcept {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  const __m256i sort = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2,
                                        4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  for (std::size_t done = 0; done + 64 <= bytes; done += 64) {
    const __m256i a =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done)), sort);
    const __m256i b = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done + 32)), sort);
    const __m256i lo = _mm256_unpacklo_epi64(a, b);
    const __m256i hi = _mm256_unpackhi_epi64(a, b);
    __m256i* out = reinterpret_cast<__m256i*>(prepared + 2 * done);
    _mm256_storeu_si256(out, _mm256_and_si256(lo, mask));
    _mm256_storeu_si256(out + 1, _mm256_and_si256(_mm256_srli_epi16(lo, 4), mask));
    _mm256_storeu_si256(out + 2, _mm256_and_si256(hi, mask));
    _mm256_storeu_si256(out + 3, _mm256_and_si256(_mm256_srli_epi16(hi, 4), mask));
  }
}

__attribute__((target("avx2"))) void MultiplyAddPreparedAvx2(std::byte* dst, const std::byte* prepared,
                                                             std::size_t bytes,
                                                             const Multiplier::NibbleTables& t) noexcept {
  __m256i low[4], high[4];
  for (int n = 0; n < 4; ++n) {
    low[n] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.low[n])));
    high[n] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.high[n])));
  }
  for (std::size_t done = 0; done + 64 <= bytes; done += 64) {
    const __m256i* in = reinterpret_cast<const __m256i*>(prepared + 2 * done);
    const __m256i n0 = _mm256_loadu_si256(in);
    const __m256i n1 = _mm256_loadu_si256(in + 1);
    const __m256i n2 = _mm256_loadu_si256(in + 2);
    const __m256i n3 = _mm256_loadu_si256(in + 3);
    const __m256i rlo = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(low[0], n0), _mm256_shuffle_epi8(low[1], n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(low[2], n2), _mm256_shuffle_epi8(low[3], n3)));
    const __m256i rhi = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(high[0], n0), _mm256_shuffle_epi8(high[1], n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(high[2], n2), _mm256_shuffle_epi8(high[3], n3)));
    __m256i* out = reinterpret_cast<__m256i*>(dst + done);
    _mm256_storeu_si256(out,
                        _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(rlo, rhi)));
    _mm256_storeu_si256(
        out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(rlo, rhi)));
  }
}

#else

void PrepareAvx2(const std::byte*, std::size_t, std::byte*) noexcept {}
void MultiplyAddPreparedAvx2(std::byte*, const std::byte*, std::size_t, const Multiplier::NibbleTables&) noexcept {}

std::size_t MultiplyAddSsse3(std::byte*, const std::byte*, std::size_t,
                             const Multiplier::NibbleTables&) noexcept {
  return 0;
}
std::size_t MultiplyAddAvx2(std::byte*, const std::byte*, std::size_t,
                            const Multiplier::NibbleTables&) noexcept {
  return 0;
}

#endif

}  // namespace parcella::gf16
