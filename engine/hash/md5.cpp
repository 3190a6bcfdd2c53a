#include "engine/hash/md5.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/hash/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PARCELLA_MD5_LANES 1
#endif

namespace parcella {
namespace {

constexpr std::array<std::uint32_t, 4> kInitial = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// floor(|sin(i + 1)| * 2^32), RFC 1321.
constexpr std::uint32_t kAdd[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kRotate[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The word of the block that step `i` adds, RFC 1321.
constexpr int MessageWord(int i) {
  switch (i / 16) {
    case 0: return i;
    case 1: return (5 * i + 1) % 16;
    case 2: return (3 * i + 5) % 16;
    default: return 7 * i % 16;
  }
}

constexpr std::uint32_t Rotate(std::uint32_t x, int n) {
  return x << n | x >> (32 - n);
}

// One of the 64 steps, for each of `N` states; the step's number is a
// template argument so that its function, word and shift are fixed at
// compile time.
// `m(j, k)` is word k of the block of state j.
template <int I, int N, class Words>
inline void Step(std::uint32_t (&a)[N], std::uint32_t (&b)[N], std::uint32_t (&c)[N],
                 std::uint32_t (&d)[N], const Words& m) {
  constexpr int kRound = I / 16;
  constexpr int kIndex = MessageWord(I);
  for (int j = 0; j < N; ++j) {
    std::uint32_t f;
    if constexpr (kRound == 0) {
      f = d[j] ^ (b[j] & (c[j] ^ d[j]));
    } else if constexpr (kRound == 1) {
      f = c[j] ^ (d[j] & (b[j] ^ c[j]));
    } else if constexpr (kRound == 2) {
      f = b[j] ^ c[j] ^ d[j];
    } else {
      f = c[j] ^ (b[j] | ~d[j]);
    }
    const std::uint32_t sum = a[j] + f + kAdd[I] + m(j, kIndex);
    a[j] = d[j];
    d[j] = c[j];
    c[j] = b[j];
    b[j] = b[j] + Rotate(sum, kRotate[kRound][I % 4]);
  }
}

template <int N, class Words, std::size_t... I>
inline void Steps(std::uint32_t (&a)[N], std::uint32_t (&b)[N], std::uint32_t (&c)[N],
                  std::uint32_t (&d)[N], const Words& m, std::index_sequence<I...>) {
  (Step<static_cast<int>(I), N>(a, b, c, d, m), ...);
}

void LoadWords(std::uint32_t (&m)[16], const std::byte* block) {
  for (int i = 0; i < 16; ++i) {
    std::uint32_t word = 0;
    std::memcpy(&word, block + 4 * i, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    m[i] = word;
  }
}

// Runs the compression of one 64-byte block for each of `N` states at once.
template <int N>
inline void Compress(std::array<std::uint32_t, 4>* const (&states)[N], const std::byte* block) {
  std::uint32_t m[16];
  LoadWords(m, block);
  std::uint32_t a[N], b[N], c[N], d[N];
  for (int j = 0; j < N; ++j) {
    a[j] = (*states[j])[0], b[j] = (*states[j])[1], c[j] = (*states[j])[2], d[j] = (*states[j])[3];
  }
  Steps<N>(a, b, c, d, [&](int, int k) { return m[k]; }, std::make_index_sequence<64>());
  for (int j = 0; j < N; ++j) {
    (*states[j])[0] += a[j], (*states[j])[1] += b[j], (*states[j])[2] += c[j],
        (*states[j])[3] += d[j];
  }
}

// The same for two states, each with a block of its own. Each word comes
// straight from its block: copies of both blocks' words would not fit the
// registers beside the states, and the compiler would spill them.
inline void CompressTwo(std::array<std::uint32_t, 4>* const (&states)[2], const std::byte* x_block,
                        const std::byte* y_block) {
  const auto word = [x_block, y_block](int j, int k) {
    std::uint32_t w = 0;
    std::memcpy(&w, (j == 0 ? x_block : y_block) + 4 * k, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
  };
  std::uint32_t a[2], b[2], c[2], d[2];
  for (int j = 0; j < 2; ++j) {
    a[j] = (*states[j])[0], b[j] = (*states[j])[1], c[j] = (*states[j])[2], d[j] = (*states[j])[3];
  }
  Steps<2>(a, b, c, d, word, std::make_index_sequence<64>());
  for (int j = 0; j < 2; ++j) {
    (*states[j])[0] += a[j], (*states[j])[1] += b[j], (*states[j])[2] += c[j],
        (*states[j])[3] += d[j];
  }
}

// --- Lanes: eight digests in the 32-bit lanes of one AVX2 register ---------
//
// The same 64 steps as above, each on eight digests at once; two sets of
// eight go side by side, as UpdateBoth runs two digests, to fill the
// processor's units while one set waits for its last step. The message
// words arrive as eight blocks, one per lane, and are transposed so that
// register w holds word w of every lane.

#ifdef PARCELLA_MD5_LANES

using Lane = __m256i;

template <int I, int S>
__attribute__((target("avx2"), always_inline)) inline void LaneStep(Lane (&a)[S], Lane (&b)[S],
                                                                    Lane (&c)[S], Lane (&d)[S],
                                                                    const Lane (*m)[16]) {
  constexpr int kRound = I / 16;
  constexpr int kIndex = MessageWord(I);
  constexpr int kShift = kRotate[kRound][I % 4];
  const Lane add = _mm256_set1_epi32(static_cast<int>(kAdd[I]));
  for (int j = 0; j < S; ++j) {
    Lane f;
    if constexpr (kRound == 0) {
      f = _mm256_xor_si256(d[j], _mm256_and_si256(b[j], _mm256_xor_si256(c[j], d[j])));
    } else if constexpr (kRound == 1) {
      f = _mm256_xor_si256(c[j], _mm256_and_si256(d[j], _mm256_xor_si256(b[j], c[j])));
    } else if constexpr (kRound == 2) {
      f = _mm256_xor_si256(_mm256_xor_si256(b[j], c[j]), d[j]);
    } else {
      f = _mm256_xor_si256(c[j], _mm256_or_si256(b[j], _mm256_xor_si256(d[j], _mm256_set1_epi32(-1))));
    }
    Lane sum = _mm256_add_epi32(_mm256_add_epi32(a[j], f), _mm256_add_epi32(add, m[j][kIndex]));
    sum = _mm256_or_si256(_mm256_slli_epi32(sum, kShift), _mm256_srli_epi32(sum, 32 - kShift));
    a[j] = d[j];
    d[j] = c[j];
    c[j] = b[j];
    b[j] = _mm256_add_epi32(b[j], sum);
  }
}

template <int S, std::size_t... I>
__attribute__((target("avx2"), always_inline)) inline void LaneSteps(Lane (&a)[S], Lane (&b)[S],
                                                                     Lane (&c)[S], Lane (&d)[S],
                                                                     const Lane (*m)[16],
                                                                     std::index_sequence<I...>) {
  (LaneStep<static_cast<int>(I), S>(a, b, c, d, m), ...);
}

// Words `first` ... `first` + 7 of the eight blocks at `block[0..7]` +
// `offset`, as eight registers of one word each.
__attribute__((target("avx2"), always_inline)) inline void Transpose(const std::byte* const* block,
                                                                     std::size_t offset, Lane* out) {
  Lane r[8];
  for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_si256(reinterpret_cast<const Lane*>(block[l] + offset));
  const Lane t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const Lane t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const Lane t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const Lane t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  const Lane u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const Lane u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const Lane u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const Lane u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// `S` sets of eight digests (state[word][lane]) over `blocks` blocks of
// their streams. With `kShared` the second set reads the first set's
// streams, so their words are transposed once.
template <int S, bool kShared>
__attribute__((target("avx2"))) void LanesAvx2(std::uint32_t (&state)[4][16], const std::byte* const* data,
                                               std::size_t blocks) {
  Lane a[S], b[S], c[S], d[S];
  for (int j = 0; j < S; ++j) {
    a[j] = _mm256_loadu_si256(reinterpret_cast<const Lane*>(&state[0][8 * j]));
    b[j] = _mm256_loadu_si256(reinterpret_cast<const Lane*>(&state[1][8 * j]));
    c[j] = _mm256_loadu_si256(reinterpret_cast<const Lane*>(&state[2][8 * j]));
    d[j] = _mm256_loadu_si256(reinterpret_cast<const Lane*>(&state[3][8 * j]));
  }
  constexpr int kWords = kShared ? 1 : S;
  Lane m[S][16];
  for (std::size_t n = 0; n < blocks; ++n) {
    for (int j = 0; j < kWords; ++j) {
      Transpose(data + 8 * j, 64 * n, m[j]);
      Transpose(data + 8 * j, 64 * n + 32, m[j] + 8);
    }
    if constexpr (kShared && S > 1) {
      for (int w = 0; w < 16; ++w) m[1][w] = m[0][w];
    }
    Lane aa[S], bb[S], cc[S], dd[S];
    for (int j = 0; j < S; ++j) aa[j] = a[j], bb[j] = b[j], cc[j] = c[j], dd[j] = d[j];
    LaneSteps<S>(a, b, c, d, m, std::make_index_sequence<64>());
    for (int j = 0; j < S; ++j) {
      a[j] = _mm256_add_epi32(a[j], aa[j]);
      b[j] = _mm256_add_epi32(b[j], bb[j]);
      c[j] = _mm256_add_epi32(c[j], cc[j]);
      d[j] = _mm256_add_epi32(d[j], dd[j]);
    }
  }
  for (int j = 0; j < S; ++j) {
    _mm256_storeu_si256(reinterpret_cast<Lane*>(&state[0][8 * j]), a[j]);
    _mm256_storeu_si256(reinterpret_cast<Lane*>(&state[1][8 * j]), b[j]);
    _mm256_storeu_si256(reinterpret_cast<Lane*>(&state[2][8 * j]), c[j]);
    _mm256_storeu_si256(reinterpret_cast<Lane*>(&state[3][8 * j]), d[j]);
  }
}

// --- Sixteen lanes in one AVX-512 register ---------------------------------
//
// The same steps on 16 digests at once: each round's function is one
// vpternlogd, each rotation one vprold. The message words come from two
// AVX2 transposes of eight streams each (one, when the second eight share
// the first eight's streams), the halves of each register. Every vector
// is loaded and stored unaligned; the message words of a block stay in a
// plain array (a memory operand of the additions where the registers run
// short), so that nothing needs 64-byte alignment on the stack.

using Wide = __m512i;

template <int I>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void WideStep(
    Wide& a, Wide& b, Wide& c, Wide& d, const std::uint32_t (*m)[16]) {
  constexpr int kRound = I / 16;
  constexpr int kIndex = MessageWord(I);
  constexpr int kShift = kRotate[kRound][I % 4];
  Wide f;
  if constexpr (kRound == 0) {
    f = _mm512_ternarylogic_epi32(b, c, d, 0xCA);  // b ? c : d
  } else if constexpr (kRound == 1) {
    f = _mm512_ternarylogic_epi32(d, b, c, 0xCA);  // d ? b : c
  } else if constexpr (kRound == 2) {
    f = _mm512_ternarylogic_epi32(b, c, d, 0x96);  // b ^ c ^ d
  } else {
    f = _mm512_ternarylogic_epi32(b, c, d, 0x39);  // c ^ (b | ~d)
  }
  const Wide add = _mm512_set1_epi32(static_cast<int>(kAdd[I]));
  // a + constant + word do not wait for the previous step's b; only f does.
  const Wide sum = _mm512_add_epi32(f, _mm512_add_epi32(a, _mm512_add_epi32(add, _mm512_loadu_si512(m[kIndex]))));
  a = d;
  d = c;
  c = b;
  // The masked form with every lane set is the same vprold; the unmasked
  // intrinsic starts from an undefined register, which GCC 12 warns of.
  b = _mm512_add_epi32(b, _mm512_mask_rol_epi32(sum, static_cast<__mmask16>(0xFFFF), sum, kShift));
}

template <std::size_t... I>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void WideSteps(
    Wide& a, Wide& b, Wide& c, Wide& d, const std::uint32_t (*m)[16], std::index_sequence<I...>) {
  (WideStep<static_cast<int>(I)>(a, b, c, d, m), ...);
}

// 16 digests (state[word][lane]) over `blocks` blocks of their streams;
// with `shared`, streams 8 ... 15 are streams 0 ... 7.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void LanesAvx512(std::uint32_t (&state)[4][16],
                                                                    const std::byte* const* data,
                                                                    std::size_t blocks, bool shared) {
  Wide a = _mm512_loadu_si512(state[0]);
  Wide b = _mm512_loadu_si512(state[1]);
  Wide c = _mm512_loadu_si512(state[2]);
  Wide d = _mm512_loadu_si512(state[3]);
  std::uint32_t m[16][16];  // word w of lane l at m[w][l]
  for (std::size_t n = 0; n < blocks; ++n) {
    for (int half = 0; half < 2; ++half) {
      const std::size_t offset = 64 * n + 32 * static_cast<std::size_t>(half);
      Lane words[8];
      Transpose(data, offset, words);
      for (int w = 0; w < 8; ++w) _mm256_storeu_si256(reinterpret_cast<Lane*>(m[8 * half + w]), words[w]);
      if (!shared) Transpose(data + 8, offset, words);
      for (int w = 0; w < 8; ++w) _mm256_storeu_si256(reinterpret_cast<Lane*>(m[8 * half + w] + 8), words[w]);
    }
    const Wide aa = a, bb = b, cc = c, dd = d;
    WideSteps(a, b, c, d, m, std::make_index_sequence<64>());
    a = _mm512_add_epi32(a, aa);
    b = _mm512_add_epi32(b, bb);
    c = _mm512_add_epi32(c, cc);
    d = _mm512_add_epi32(d, dd);
  }
  _mm512_storeu_si512(state[0], a);
  _mm512_storeu_si512(state[1], b);
  _mm512_storeu_si512(state[2], c);
  _mm512_storeu_si512(state[3], d);
}

#endif  // PARCELLA_MD5_LANES

}  // namespace

Md5::Md5() noexcept : state_(kInitial) {}

void Md5::Update(std::span<const std::byte> data) noexcept {
  if (data.empty()) return;  // its data() may be null, which memcpy may not take
  std::array<std::uint32_t, 4>* const states[1] = {&state_};
  std::size_t pending = length_ % 64;
  length_ += data.size();
  if (pending > 0) {
    const std::size_t take = std::min(data.size(), 64 - pending);
    std::memcpy(pending_.data() + pending, data.data(), take);
    data = data.subspan(take);
    if (pending + take < 64) return;
    Compress<1>(states, pending_.data());
  }
  for (; data.size() >= 64; data = data.subspan(64)) Compress<1>(states, data.data());
  std::memcpy(pending_.data(), data.data(), data.size());
}

void Md5::UpdateBoth(Md5& a, Md5& b, std::span<const std::byte> data) noexcept {
  if (a.length_ % 64 != 0 || b.length_ % 64 != 0) {
    // Rare: at most once per slice. Bring both to a block boundary alone.
    const std::size_t lead = std::min<std::size_t>(data.size(), (64 - a.length_ % 64) % 64);
    a.Update(data.first(lead));
    b.Update(data.first(lead));
    data = data.subspan(lead);
  }
  const std::size_t whole = data.size() / 64 * 64;
  std::array<std::uint32_t, 4>* const states[2] = {&a.state_, &b.state_};
  for (std::size_t at = 0; at < whole; at += 64) Compress<2>(states, data.data() + at);
  a.length_ += whole;
  b.length_ += whole;
  a.Update(data.subspan(whole));
  b.Update(data.subspan(whole));
}

void Md5::UpdateTwo(Md5& a, std::span<const std::byte> a_data, Md5& b,
                    std::span<const std::byte> b_data) noexcept {
  if (a.length_ % 64 != b.length_ % 64 || a_data.size() != b_data.size()) {
    a.Update(a_data);
    b.Update(b_data);
    return;
  }
  const std::size_t lead = std::min<std::size_t>(a_data.size(), (64 - a.length_ % 64) % 64);
  a.Update(a_data.first(lead));
  b.Update(b_data.first(lead));
  a_data = a_data.subspan(lead);
  b_data = b_data.subspan(lead);
  const std::size_t whole = a_data.size() / 64 * 64;
  std::array<std::uint32_t, 4>* const states[2] = {&a.state_, &b.state_};
  for (std::size_t at = 0; at < whole; at += 64) CompressTwo(states, a_data.data() + at, b_data.data() + at);
  a.length_ += whole;
  b.length_ += whole;
  a.Update(a_data.subspan(whole));
  b.Update(b_data.subspan(whole));
}

Md5::Lanes Md5::BestLanes() noexcept {
  if (HasAvx512()) return Lanes::Avx512;
  if (HasAvx2()) return Lanes::Avx2;
  return Lanes::Scalar;
}

std::vector<Md5::Lanes> Md5::AvailableLanes() {
  std::vector<Lanes> lanes{Lanes::Scalar};
  if (HasAvx2()) lanes.push_back(Lanes::Avx2);
  if (HasAvx512()) lanes.push_back(Lanes::Avx512);
  return lanes;
}

void Md5::UpdateLanes(std::span<Md5* const> digests, std::span<const std::byte* const> data,
                      std::size_t length, Lanes lanes) noexcept {
  const std::size_t count = std::min({digests.size(), data.size(), kMaxLanes});
  const std::size_t blocks = length / 64;
  if (count == 0 || blocks == 0) return;
#ifdef PARCELLA_MD5_LANES
  if (lanes != Lanes::Scalar) {
    // Lanes without a digest of their own compute one that is dropped, over
    // a stream of the same place in the other set (or the first stream).
    std::uint32_t state[4][16] = {};
    const std::byte* streams[16];
    for (std::size_t i = 0; i < 16; ++i) {
      streams[i] = i < count ? data[i] : i >= 8 ? streams[i - 8] : data[0];
      if (i < count) {
        for (std::size_t w = 0; w < 4; ++w) state[w][i] = digests[i]->state_[w];
      }
    }
    bool shared = true;
    for (std::size_t i = 8; i < 16; ++i) shared = shared && streams[i] == streams[i - 8];
    if (count <= 8) {
      LanesAvx2<1, false>(state, streams, blocks);
    } else if (lanes == Lanes::Avx512) {
      LanesAvx512(state, streams, blocks, shared);
    } else if (shared) {
      LanesAvx2<2, true>(state, streams, blocks);
    } else {
      LanesAvx2<2, false>(state, streams, blocks);
    }
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t w = 0; w < 4; ++w) digests[i]->state_[w] = state[w][i];
      digests[i]->length_ += blocks * 64;
    }
    return;
  }
#endif
  // Without vector lanes: two digests of one stream together, others alone.
  std::vector<bool> done(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (done[i]) continue;
    const std::span<const std::byte> bytes(data[i], blocks * 64);
    std::size_t twin = i + 1;
    while (twin < count && (done[twin] || data[twin] != data[i])) ++twin;
    if (twin < count) {
      UpdateBoth(*digests[i], *digests[twin], bytes);
      done[twin] = true;
    } else {
      digests[i]->Update(bytes);
    }
  }
}

void Md5::UpdateZeros(std::uint64_t count) noexcept {
  static constexpr std::array<std::byte, 4096> kZeros{};
  for (; count > 0;) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
    Update(std::span(kZeros).first(take));
    count -= take;
  }
}

Md5Digest Md5::Finish() const noexcept {
  Md5 copy = *this;
  const std::uint64_t bits = length_ * 8;
  std::array<std::byte, 72> tail{};
  tail[0] = std::byte{0x80};
  const std::size_t pending = length_ % 64;
  const std::size_t zeros = (pending < 56 ? 56 : 120) - pending - 1;
  for (int i = 0; i < 8; ++i) tail[1 + zeros + i] = static_cast<std::byte>(bits >> (8 * i));
  copy.Update(std::span(tail).first(1 + zeros + 8));
  Md5Digest digest{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<std::uint8_t>(copy.state_[i] >> (8 * j));
  }
  return digest;
}

Md5Digest Md5Of(std::span<const std::byte> data) noexcept {
  Md5 md5;
  md5.Update(data);
  return md5.Finish();
}

std::string ToHex(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace parcella
