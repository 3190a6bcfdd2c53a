// The split-table method: a 16-bit word is four nibbles, and the product of
// the constant with each nibble (in its place) comes from a 16-entry table,
// one for the product's low byte and one for its high byte. pshufb looks up
// 16 (vpshufb 32) such entries at once. The words are first sorted into a
// register of low bytes and one of high bytes, and the two result registers
// are interleaved back into words at the end. The GFNI code at the end
// multiplies by the constant's bit matrix instead of looking up tables.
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

// The 32 words at `src` sorted into a register of their low bytes and one
// of their high bytes (in the words' order within each 128-bit lane).
struct SortedWords {
  __m256i lo, hi;
};
__attribute__((target("avx2"), always_inline)) inline SortedWords SortWords(const std::byte* src) {
  const __m256i sort = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2,
                                        4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), sort);
  const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32)), sort);
  return {_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)};
}

// dst[0..63] ^= the words whose low bytes are `lo` and high bytes `hi`
// (as SortWords sorts them).
__attribute__((target("avx2"), always_inline)) inline void AddWords(std::byte* dst, __m256i lo, __m256i hi) {
  __m256i* out = reinterpret_cast<__m256i*>(dst);
  _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(lo, hi)));
  _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(lo, hi)));
}

__attribute__((target("avx2"))) std::size_t MultiplyAddAvx2(
    std::byte* dst, const std::byte* src, std::size_t bytes,
    const Multiplier::NibbleTables& t) noexcept {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  // Within each 128-bit lane, as in the SSSE3 code.
  __m256i low[4], high[4];
  for (int n = 0; n < 4; ++n) {
    low[n] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.low[n])));
    high[n] =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.high[n])));
  }
  std::size_t done = 0;
  for (; done + 64 <= bytes; done += 64) {
    const auto [lo, hi] = SortWords(src + done);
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
    AddWords(dst + done, rlo, rhi);
  }
  return done;
}

// A prepared region keeps, for each 64 bytes, the four registers of
// nibbles that MultiplyAddAvx2 computes from them before its look-ups.
__attribute__((target("avx2"))) void PrepareAvx2(const std::byte* src, std::size_t bytes,
                                                 std::byte* prepared) noexcept {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (std::size_t done = 0; done + 64 <= bytes; done += 64) {
    const auto [lo, hi] = SortWords(src + done);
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
    AddWords(dst + done, rlo, rhi);
  }
}

// The products of many prepared regions summed in registers before they go
// into dst once.
__attribute__((target("avx2"))) std::size_t MultiplyAddPreparedSumAvx2(
    std::byte* dst, std::size_t bytes, const std::byte* const* prepared,
    const Multiplier::NibbleTables* const* tables, std::size_t count) noexcept {
  std::size_t done = 0;
  for (; done + 64 <= bytes; done += 64) {
    __m256i rlo = _mm256_setzero_si256(), rhi = _mm256_setzero_si256();
    for (std::size_t i = 0; i < count; ++i) {
      const __m256i* in = reinterpret_cast<const __m256i*>(prepared[i] + 2 * done);
      const Multiplier::NibbleTables& t = *tables[i];
      for (int n = 0; n < 4; ++n) {
        const __m256i nibbles = _mm256_loadu_si256(in + n);
        const __m256i low =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.low[n])));
        const __m256i high =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.high[n])));
        rlo = _mm256_xor_si256(rlo, _mm256_shuffle_epi8(low, nibbles));
        rhi = _mm256_xor_si256(rhi, _mm256_shuffle_epi8(high, nibbles));
      }
    }
    AddWords(dst + done, rlo, rhi);
  }
  return done;
}

// AVX-512: the AVX2 code on registers twice as wide, 128 bytes at a time;
// the shuffles and unpacks work within 128-bit lanes as there, so the
// words come back in their places. Three-way XORs are one vpternlogd. A
// last 64 bytes go through the AVX2 code. Every vector is loaded and
// stored unaligned and the few values fit the 32 registers, so nothing
// 64-byte wide goes through the stack, where not every compiler keeps
// such alignment.
namespace {

constexpr int kXor3 = 0x96;  // vpternlogd: a ^ b ^ c
// Every lane: the zero-masking forms of a few intrinsics with all lanes
// set are the plain instructions, and spare GCC 12's warnings about the
// undefined register the unmasked intrinsics start from.
constexpr __mmask8 kAll8 = 0xFF;
constexpr __mmask16 kAll16 = 0xFFFF;

__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m512i Broadcast(
    const std::uint8_t (&table)[16]) {
  return _mm512_maskz_broadcast_i32x4(kAll16, _mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// dst[0..127] ^= the words whose low bytes are `lo` and high bytes `hi`.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void AddWords512(std::byte* dst,
                                                                                           __m512i lo, __m512i hi) {
  _mm512_storeu_si512(dst, _mm512_xor_si512(_mm512_loadu_si512(dst), _mm512_unpacklo_epi8(lo, hi)));
  _mm512_storeu_si512(dst + 64, _mm512_xor_si512(_mm512_loadu_si512(dst + 64), _mm512_unpackhi_epi8(lo, hi)));
}

// dst[0..127] ^= the product of the nibbles n0 ... n3 of 128 bytes.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void AddNibbles512(
    std::byte* dst, const __m512i (&low)[4], const __m512i (&high)[4], __m512i n0, __m512i n1,
    __m512i n2, __m512i n3) {
  const __m512i rlo = _mm512_xor_si512(
      _mm512_ternarylogic_epi32(_mm512_shuffle_epi8(low[0], n0), _mm512_shuffle_epi8(low[1], n1),
                                _mm512_shuffle_epi8(low[2], n2), kXor3),
      _mm512_shuffle_epi8(low[3], n3));
  const __m512i rhi = _mm512_xor_si512(
      _mm512_ternarylogic_epi32(_mm512_shuffle_epi8(high[0], n0), _mm512_shuffle_epi8(high[1], n1),
                                _mm512_shuffle_epi8(high[2], n2), kXor3),
      _mm512_shuffle_epi8(high[3], n3));
  AddWords512(dst, rlo, rhi);
}

// The low bytes (lo) and high bytes (hi) of the 64 words at `src`, in the
// order the shuffles and unpacks above put back.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void Sort512(
    const std::byte* src, __m512i& lo, __m512i& hi) {
  const __m512i sort = _mm512_maskz_broadcast_i32x4(
      kAll16, _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
  const __m512i a = _mm512_shuffle_epi8(_mm512_loadu_si512(src), sort);
  const __m512i b = _mm512_shuffle_epi8(_mm512_loadu_si512(src + 64), sort);
  lo = _mm512_maskz_unpacklo_epi64(kAll8, a, b);
  hi = _mm512_maskz_unpackhi_epi64(kAll8, a, b);
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vl"))) std::size_t MultiplyAddAvx512(
    std::byte* dst, const std::byte* src, std::size_t bytes,
    const Multiplier::NibbleTables& t) noexcept {
  const __m512i mask = _mm512_set1_epi8(0x0F);
  __m512i low[4], high[4];
  for (int n = 0; n < 4; ++n) {
    low[n] = Broadcast(t.low[n]);
    high[n] = Broadcast(t.high[n]);
  }
  std::size_t done = 0;
  for (; done + 128 <= bytes; done += 128) {
    __m512i lo, hi;
    Sort512(src + done, lo, hi);
    AddNibbles512(dst + done, low, high, _mm512_and_si512(lo, mask),
                  _mm512_and_si512(_mm512_srli_epi16(lo, 4), mask), _mm512_and_si512(hi, mask),
                  _mm512_and_si512(_mm512_srli_epi16(hi, 4), mask));
  }
  return done + MultiplyAddAvx2(dst + done, src + done, bytes - done, t);
}

// A prepared region keeps, for each 128 bytes, the four registers of
// nibbles MultiplyAddAvx512 computes from them before its look-ups (512
// bytes), and for a last 64 bytes what PrepareAvx2 keeps of them.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void PrepareAvx512(const std::byte* src,
                                                                      std::size_t bytes,
                                                                      std::byte* prepared) noexcept {
  const __m512i mask = _mm512_set1_epi8(0x0F);
  std::size_t done = 0;
  for (; done + 128 <= bytes; done += 128) {
    __m512i lo, hi;
    Sort512(src + done, lo, hi);
    std::byte* out = prepared + 2 * done;
    _mm512_storeu_si512(out, _mm512_and_si512(lo, mask));
    _mm512_storeu_si512(out + 64, _mm512_and_si512(_mm512_srli_epi16(lo, 4), mask));
    _mm512_storeu_si512(out + 128, _mm512_and_si512(hi, mask));
    _mm512_storeu_si512(out + 192, _mm512_and_si512(_mm512_srli_epi16(hi, 4), mask));
  }
  PrepareAvx2(src + done, bytes - done, prepared + 2 * done);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void MultiplyAddPreparedAvx512(
    std::byte* dst, const std::byte* prepared, std::size_t bytes,
    const Multiplier::NibbleTables& t) noexcept {
  __m512i low[4], high[4];
  for (int n = 0; n < 4; ++n) {
    low[n] = Broadcast(t.low[n]);
    high[n] = Broadcast(t.high[n]);
  }
  std::size_t done = 0;
  for (; done + 128 <= bytes; done += 128) {
    const std::byte* in = prepared + 2 * done;
    AddNibbles512(dst + done, low, high, _mm512_loadu_si512(in), _mm512_loadu_si512(in + 64),
                  _mm512_loadu_si512(in + 128), _mm512_loadu_si512(in + 192));
  }
  MultiplyAddPreparedAvx2(dst + done, prepared + 2 * done, bytes - done, t);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) std::size_t MultiplyAddPreparedSumAvx512(
    std::byte* dst, std::size_t bytes, const std::byte* const* prepared,
    const Multiplier::NibbleTables* const* tables, std::size_t count) noexcept {
  std::size_t done = 0;
  for (; done + 128 <= bytes; done += 128) {
    __m512i rlo = _mm512_setzero_si512(), rhi = _mm512_setzero_si512();
    for (std::size_t i = 0; i < count; ++i) {
      const std::byte* in = prepared[i] + 2 * done;
      const Multiplier::NibbleTables& t = *tables[i];
      const __m512i n0 = _mm512_loadu_si512(in), n1 = _mm512_loadu_si512(in + 64);
      const __m512i n2 = _mm512_loadu_si512(in + 128), n3 = _mm512_loadu_si512(in + 192);
      rlo = _mm512_ternarylogic_epi32(rlo, _mm512_shuffle_epi8(Broadcast(t.low[0]), n0),
                                      _mm512_shuffle_epi8(Broadcast(t.low[1]), n1), kXor3);
      rlo = _mm512_ternarylogic_epi32(rlo, _mm512_shuffle_epi8(Broadcast(t.low[2]), n2),
                                      _mm512_shuffle_epi8(Broadcast(t.low[3]), n3), kXor3);
      rhi = _mm512_ternarylogic_epi32(rhi, _mm512_shuffle_epi8(Broadcast(t.high[0]), n0),
                                      _mm512_shuffle_epi8(Broadcast(t.high[1]), n1), kXor3);
      rhi = _mm512_ternarylogic_epi32(rhi, _mm512_shuffle_epi8(Broadcast(t.high[2]), n2),
                                      _mm512_shuffle_epi8(Broadcast(t.high[3]), n3), kXor3);
    }
    AddWords512(dst + done, rlo, rhi);
  }
  return done;
}

// GFNI: the product of a word is a 16x16 bit matrix over GF(2), four 8x8
// blocks of it (Multiplier::AffineMatrices), each applied to a register of
// low or high bytes by one vgf2p8affineqb. The words are sorted into low
// and high bytes and back as in the AVX2 code.
__attribute__((target("gfni,avx2"))) std::size_t MultiplyAddGfni(
    std::byte* dst, const std::byte* src, std::size_t bytes,
    const Multiplier::AffineMatrices& m) noexcept {
  const __m256i ll = _mm256_set1_epi64x(static_cast<long long>(m.low_from_low));
  const __m256i lh = _mm256_set1_epi64x(static_cast<long long>(m.low_from_high));
  const __m256i hl = _mm256_set1_epi64x(static_cast<long long>(m.high_from_low));
  const __m256i hh = _mm256_set1_epi64x(static_cast<long long>(m.high_from_high));
  std::size_t done = 0;
  for (; done + 64 <= bytes; done += 64) {
    const auto [lo, hi] = SortWords(src + done);
    const __m256i rlo = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, ll, 0),
                                         _mm256_gf2p8affine_epi64_epi8(hi, lh, 0));
    const __m256i rhi = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, hl, 0),
                                         _mm256_gf2p8affine_epi64_epi8(hi, hh, 0));
    AddWords(dst + done, rlo, rhi);
  }
  return done;
}

#else

void PrepareAvx2(const std::byte*, std::size_t, std::byte*) noexcept {}
void MultiplyAddPreparedAvx2(std::byte*, const std::byte*, std::size_t, const Multiplier::NibbleTables&) noexcept {}
void PrepareAvx512(const std::byte*, std::size_t, std::byte*) noexcept {}
std::size_t MultiplyAddPreparedSumAvx2(std::byte*, std::size_t, const std::byte* const*,
                                       const Multiplier::NibbleTables* const*, std::size_t) noexcept {
  return 0;
}
std::size_t MultiplyAddPreparedSumAvx512(std::byte*, std::size_t, const std::byte* const*,
                                         const Multiplier::NibbleTables* const*, std::size_t) noexcept {
  return 0;
}
void MultiplyAddPreparedAvx512(std::byte*, const std::byte*, std::size_t,
                               const Multiplier::NibbleTables&) noexcept {}

std::size_t MultiplyAddSsse3(std::byte*, const std::byte*, std::size_t,
                             const Multiplier::NibbleTables&) noexcept {
  return 0;
}
std::size_t MultiplyAddAvx2(std::byte*, const std::byte*, std::size_t,
                            const Multiplier::NibbleTables&) noexcept {
  return 0;
}
std::size_t MultiplyAddAvx512(std::byte*, const std::byte*, std::size_t,
                              const Multiplier::NibbleTables&) noexcept {
  return 0;
}
std::size_t MultiplyAddGfni(std::byte*, const std::byte*, std::size_t,
                            const Multiplier::AffineMatrices&) noexcept {
  return 0;
}

#endif

}  // namespace parcella::gf16
