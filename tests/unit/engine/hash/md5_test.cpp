// MD5 against the test suite of RFC 1321, in pieces of every size, since
// the PAR2 writer feeds it blocks that start anywhere.
#include "engine/hash/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_files.h"

namespace parcella {
namespace {

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text));
}

TEST(Md5, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : cases)
    EXPECT_EQ(ToHex(Md5Of(Bytes(text))), hex) << '"' << text << '"';
}

TEST(Md5, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const std::string data = testing::Pattern(5000, 3);
  const Md5Digest whole = Md5Of(Bytes(data));
  for (const std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 1000u}) {
    Md5 md5;
    for (std::size_t at = 0; at < data.size(); at += piece)
      md5.Update(Bytes(data).subspan(at, std::min(piece, data.size() - at)));
    EXPECT_EQ(md5.Finish(), whole) << piece;
    EXPECT_EQ(md5.length(), data.size());
  }
  // Finish leaves the digest running.
  Md5 md5;
  md5.Update(Bytes(data).first(100));
  (void)md5.Finish();
  md5.Update(Bytes(data).subspan(100));
  EXPECT_EQ(md5.Finish(), whole);
}

TEST(Md5, TwoDigestsComputedTogetherEqualEachAlone) {
  const std::string data = testing::Pattern(70000, 4);
  const std::string prefix = testing::Pattern(128, 5);
  const std::string other = testing::Pattern(70000, 6);
  for (const std::size_t lead : {0u, 10u, 64u, 100u}) {
    for (const std::size_t piece : {64u, 1000u, 4096u, 70000u}) {
      Md5 a, b;
      // a has seen other bytes before; both stand at the same place in a block.
      a.Update(Bytes(prefix).first(lead % 64 == 0 ? 128 : 64 + lead % 64));
      b.Update(Bytes(prefix).first(lead % 64));
      Md5 a_alone = a, b_alone = b;
      // The same states over different bytes: the first digest of the
      // data, the second of other data.
      Md5 c = a, d = b, d_alone = b;
      for (std::size_t at = 0; at < data.size(); at += piece) {
        const auto part = Bytes(data).subspan(at, std::min(piece, data.size() - at));
        const auto other_part = Bytes(other).subspan(at, part.size());
        Md5::UpdateBoth(a, b, part);
        Md5::UpdateTwo(c, part, d, other_part);
        a_alone.Update(part);
        b_alone.Update(part);
        d_alone.Update(other_part);
      }
      EXPECT_EQ(a.Finish(), a_alone.Finish()) << lead << ", " << piece;
      EXPECT_EQ(b.Finish(), b_alone.Finish()) << lead << ", " << piece;
      EXPECT_EQ(c.Finish(), a_alone.Finish()) << lead << ", " << piece;
      EXPECT_EQ(d.Finish(), d_alone.Finish()) << lead << ", " << piece;
    }
  }
  // Different lengths, or different places in a block: each alone.
  Md5 a, b, a_alone, b_alone;
  b.Update(Bytes(prefix).first(3));
  b_alone.Update(Bytes(prefix).first(3));
  Md5::UpdateTwo(a, Bytes(data).first(1000), b, Bytes(other).first(1000));
  Md5::UpdateTwo(a, Bytes(data).subspan(1000, 500), b, Bytes(other).subspan(1000, 700));
  a_alone.Update(Bytes(data).first(1500));
  b_alone.Update(Bytes(other).first(1700));
  EXPECT_EQ(a.Finish(), a_alone.Finish());
  EXPECT_EQ(b.Finish(), b_alone.Finish());
}

// Digests in vector lanes, in every width this processor has: any number
// of them up to the limit, each over its own stream or sharing one with
// another, each from where it stood, from streams at any address.
TEST(Md5, DigestsInLanesEqualEachAlone) {
  const char* names[] = {"scalar", "AVX2", "AVX-512"};
  const std::string prefix = testing::Pattern(64 * 5, 6);
  std::vector<std::string> streams;
  // One byte more than a stream needs, to start at an odd address.
  for (unsigned i = 0; i < Md5::kMaxLanes; ++i) streams.push_back(testing::Pattern(64 * 37 + 1, 20 + i));
  for (const Md5::Lanes code : Md5::AvailableLanes()) {
    for (const std::size_t count : {1u, 2u, 7u, 8u, 9u, 13u, 15u, 16u}) {
      for (const bool shared : {false, true}) {
        SCOPED_TRACE(::testing::Message() << names[static_cast<int>(code)] << ", " << count << " digests"
                                          << (shared ? ", two to a stream" : ""));
        std::vector<Md5> lanes(count), alone(count);
        std::vector<Md5*> digests;
        std::vector<const std::byte*> data;
        for (std::size_t i = 0; i < count; ++i) {
          // Digest i has seen i % 6 blocks before; odd ones read from an
          // odd address.
          lanes[i].Update(Bytes(prefix).first(64 * (i % 6)));
          alone[i] = lanes[i];
          digests.push_back(&lanes[i]);
          data.push_back(reinterpret_cast<const std::byte*>(streams[shared ? i % 8 : i].data()) + i % 2);
        }
        // In two calls, the second of a single block.
        Md5::UpdateLanes(digests, data, 64 * 36, code);
        for (const std::byte*& at : data) at += 64 * 36;
        Md5::UpdateLanes(digests, data, 64, code);
        for (std::size_t i = 0; i < count; ++i) {
          alone[i].Update(Bytes(streams[shared ? i % 8 : i]).subspan(i % 2, 64 * 37));
          EXPECT_EQ(lanes[i].length(), alone[i].length()) << i;
          EXPECT_EQ(lanes[i].Finish(), alone[i].Finish()) << i;
        }
      }
    }
  }
}

TEST(Md5, TheWidestLanesAreOnesThisProcessorHas) {
  const std::vector<Md5::Lanes> lanes = Md5::AvailableLanes();
  EXPECT_EQ(lanes.front(), Md5::Lanes::Scalar);
  EXPECT_EQ(Md5::BestLanes(), lanes.back());
}

TEST(Md5, ZerosAreLikeZeroBytes) {
  for (const std::uint64_t count : {0u, 1u, 63u, 4096u, 10000u}) {
    Md5 md5;
    md5.Update(Bytes("head"));
    md5.UpdateZeros(count);
    EXPECT_EQ(md5.Finish(), Md5Of(Bytes("head" + std::string(count, '\0')))) << count;
  }
}

}  // namespace
}  // namespace parcella
