// PAR2 files as hostile input: crafted by a small generator here, with
// numbers no honest set has (a huge slice, tiny slices and thousands of
// recovery slices, packets that claim more than the file holds, a file of
// junk packets), the repair refuses them as a verdict, reads nothing the
// numbers claim and keeps what it holds bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/hash/crc32.h"
#include "engine/hash/md5.h"
#include "engine/io/text.h"
#include "engine/par2/par2.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_matrix.h"
#include "engine/par2/par2_packets.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Names;
using testing::Pattern;
using testing::ScratchFolder;
using testing::WriteBytes;

ProgressView& Quiet() {
  static SilentProgress silent;
  return silent;
}

std::span<const std::byte> Bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// One file of a crafted set: its name and the length its description
// claims; its slice checksums are those of `bytes` (zero-padded), for as
// many slices as the claimed length has, up to a few thousand.
struct CraftedFile {
  std::string name;
  std::int64_t length;
  std::string bytes;
};

struct CraftedSet {
  Md5Digest set_id{};
  std::string index;  // main packet, descriptions, slice checksums
};

CraftedSet Craft(std::int64_t slice_size, const std::vector<CraftedFile>& files) {
  struct Described {
    par2::DescribedFile file;
    std::vector<std::pair<Md5Digest, std::uint32_t>> slices;
  };
  std::vector<Described> described(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CraftedFile& f = files[i];
    Described& d = described[i];
    d.file.md5 = Md5Of(Bytes(f.bytes));
    d.file.head_md5 = Md5Of(Bytes(std::string_view(f.bytes).substr(0, kPar2HeadBytes)));
    d.file.length = f.length;
    d.file.name = f.name;
    d.file.id = par2::FileIdOf(d.file.head_md5, f.length, f.name);
    const std::int64_t count = std::min<std::int64_t>((f.length + slice_size - 1) / slice_size, 40000);
    for (std::int64_t j = 0; j < count; ++j) {
      const std::string_view part =
          j * slice_size < static_cast<std::int64_t>(f.bytes.size())
              ? std::string_view(f.bytes).substr(static_cast<std::size_t>(j * slice_size),
                                                 static_cast<std::size_t>(std::min<std::int64_t>(slice_size, 1 << 20)))
              : std::string_view();
      Md5 md5;
      md5.Update(Bytes(part));
      const std::uint64_t padding = static_cast<std::uint64_t>(slice_size) - part.size();
      // A crafted slice beyond a few MiB keeps a wrong MD5: hashing its
      // padding here would cost what the test shows the repair never pays.
      if (padding < (8u << 20)) md5.UpdateZeros(padding);
      d.slices.emplace_back(md5.Finish(), par2::Crc32OverZeros(padding, Crc32(Bytes(part))));
    }
    d.file.slices = d.slices;
  }
  std::sort(described.begin(), described.end(),
            [](const Described& a, const Described& b) { return par2::IdLess(a.file.id, b.file.id); });
  std::vector<par2::DescribedFile> in_order;
  for (const Described& d : described) in_order.push_back(d.file);
  const par2::SetDescription description = par2::DescribeSet(slice_size, in_order);
  return {description.set_id, description.packets + description.creator};
}

// A recovery slice packet of the set, intact whatever its data.
std::string RecoveryPacket(const Md5Digest& set_id, std::uint32_t exponent, std::string_view data) {
  Md5 md5 = par2::RecoverySliceMd5Start(set_id, exponent);
  md5.Update(Bytes(data));
  return par2::RecoverySliceLead(set_id, static_cast<std::int64_t>(data.size()), md5.Finish(), exponent) +
         std::string(data);
}

// Any other packet, intact, of `type` (16 bytes).
std::string Packet(const Md5Digest& set_id, std::string_view type, std::string_view body) {
  Md5 md5;
  md5.Update(std::as_bytes(std::span(set_id)));
  md5.Update(Bytes(type));
  md5.Update(Bytes(body));
  const Md5Digest digest = md5.Finish();
  std::string packet(par2::kMagic);
  par2::AppendLe(packet, par2::kHeaderBytes + body.size(), 8);
  packet.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  packet.append(reinterpret_cast<const char*>(set_id.data()), set_id.size());
  packet += type;
  return packet + std::string(body);
}

std::int64_t TotalRead(const std::map<std::wstring, std::int64_t>& read) {
  std::int64_t total = 0;
  for (const auto& [path, bytes] : read) total += bytes;
  return total;
}

// Numbers no honest set has: the set is not found, or not repairable, as
// a verdict; nothing is read for what the numbers claim, nothing written.
TEST(Par2Hostile, NumbersBeyondAnyHonestSetAreRefusedWithoutReadingForThem) {
  const std::string present = Pattern(1000, 3);
  struct Case {
    const char* what;
    std::int64_t slice_size;
    std::vector<CraftedFile> files;
    bool found;
  };
  const Case cases[] = {
      // The verification would pad the present file's only slice with a
      // terabyte of zeros through MD5.
      {"a slice of 2^40 bytes", std::int64_t{1} << 40,
       {{"a.001", 1000, present}, {"a.002", std::int64_t{1} << 40, ""}}, false},
      {"a slice beyond 2^31 for files that big", (std::int64_t{1} << 31) + 4,
       {{"a.001", 1000, present}, {"a.002", (std::int64_t{1} << 31) + 4, ""}}, false},
      {"a slice larger than every file", 1 << 20, {{"a.001", 1000, present}, {"a.002", 70000, ""}}, false},
      {"more input slices than PAR2 allows", 4, {{"a.001", 1000, present}, {"a.002", 4 * 32768, ""}}, false},
      // Allowed (the slice fits the largest file): the present file, of
      // other bytes than described, is damaged; its padding is paid for
      // only where the CRC-32 of the slice matches.
      {"a slice of 2^31 for a file that claims as much", std::int64_t{1} << 31,
       {{"a.001", 1000, Pattern(1000, 4)}, {"a.002", std::int64_t{1} << 31, ""}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    WriteBytes(dir / L"a.001", present);
    WriteBytes(dir / L"a.par2", Craft(c.slice_size, c.files).index);
    testing::FaultyFileSystem fs;
    std::map<std::wstring, std::int64_t> read;
    std::mutex reading;
    fs.on_read = [&](const std::wstring& path, std::int64_t bytes) {
      const std::lock_guard lock(reading);
      read[path] += bytes;
    };
    Par2Repair repair(fs, dir.path(), L"a", dir.path(), 2);
    const Par2Verdict& verdict = repair.Verify(Quiet());
    EXPECT_EQ(verdict.found, c.found);
    EXPECT_FALSE(verdict.repairable());
    EXPECT_LE(TotalRead(read), 1 << 20);
    if (c.found) {
      // The present file's last slice does not match: damaged, unpadded.
      EXPECT_EQ(verdict.files[0].state, Par2FileState::Damaged);
      const std::size_t files[] = {0};
      EXPECT_THROW(repair.Rebuild(files, dir.path(), Quiet()), Par2Unrepairable);
    }
    EXPECT_EQ(Names(dir.path()).size(), 2u);
  }
}

// Tiny slices and thousands of recovery slices: a damage whose system of
// equations would not fit in memory is not repairable, said before any of
// it is made; one that fits is solved as usual.
TEST(Par2Hostile, ASystemTooLargeForTheMemoryIsNotRepairable) {
  for (const std::int32_t slices : {64, 6000}) {
    SCOPED_TRACE(slices);
    ScratchFolder dir;
    const std::string bytes = Pattern(static_cast<std::size_t>(slices) * 4, 5);
    const CraftedSet set = Craft(4, {{"t.001", static_cast<std::int64_t>(bytes.size()), bytes},
                                     {"t.002", 4, "abcd"}});
    std::string volume = set.index;
    for (std::int32_t e = 0; e < slices; ++e) volume += RecoveryPacket(set.set_id, static_cast<std::uint32_t>(e), "wxyz");
    WriteBytes(dir / L"t.par2", set.index);
    WriteBytes(dir / L"t.vol0+9.par2", volume);
    WriteBytes(dir / L"t.002", "abcd");  // t.001 is lost: every one of its slices is unknown
    Par2Repair repair(SystemFileSystem(), dir.path(), L"t", dir.path());
    const Par2Verdict& verdict = repair.Verify(Quiet());
    ASSERT_TRUE(verdict.found);
    EXPECT_EQ(verdict.recovery_slices, slices);
    EXPECT_TRUE(verdict.repairable());
    const std::size_t lost[] = {0};
    if (static_cast<std::size_t>(slices) * slices * 4 > kMaxPar2SystemMemory) {
      EXPECT_THROW(repair.Rebuild(lost, dir.path(), Quiet()), Par2Unrepairable);
    } else {
      // The recovery slices are made up: the result cannot give the MD5.
      try {
        repair.Rebuild(lost, dir.path(), Quiet());
        ADD_FAILURE() << "made-up recovery slices rebuilt the file";
      } catch (const Par2Mismatch& mismatch) {
        EXPECT_EQ(mismatch.file(), L"t.001");
      }
    }
    EXPECT_EQ(Names(dir.path()).size(), 3u);  // no temporary file
  }
}

// The reader keeps each describing packet once, no other kind, at most
// kMaxKeptPacketBytes of them, and passes over a length that claims more
// than any packet has without reading it; the set's own packets, read
// first, still describe it.
TEST(Par2Hostile, JunkPacketsCannotFillTheMemory) {
  ScratchFolder dir;
  const std::string bytes = Pattern(20000, 8);
  const CraftedSet set = Craft(4096, {{"j.001", 20000, bytes}});
  std::string junk = set.index;
  const std::string creator = Packet(set.set_id, par2::kCreatorType, "someone");
  for (int i = 0; i < 1000; ++i) junk += set.index + creator;  // copies: kept once
  // A header that claims 2^40 bytes, then the packets go on.
  std::string claim = Packet(set.set_id, par2::kMainType, "abcd");
  for (int i = 0; i < 8; ++i) claim[8 + i] = i == 5 ? '\x01' : '\0';
  junk += claim;
  // Distinct intact slice checksum packets of other sets, 32 KiB each.
  const std::string body = Pattern(16 + 20 * 1600, 9);
  for (std::uint32_t i = 0; junk.size() < (par2::kMaxKeptPacketBytes + (8u << 20)); ++i) {
    Md5Digest other{};
    std::memcpy(other.data(), &i, sizeof i);
    junk += Packet(other, par2::kIfscType, body);
  }
  WriteBytes(dir / L"j.vol0+1.par2", junk);
  testing::FaultyFileSystem fs;
  par2::FoundPackets found;
  int pumps = 0;
  par2::ReadPackets(fs, dir / L"j.vol0+1.par2", false, found, [&] { ++pumps; });
  EXPECT_LE(found.small_bytes, par2::kMaxKeptPacketBytes);
  std::size_t kept_bytes = 0;
  for (const auto& packet : found.small) {
    kept_bytes += packet.body.size();
    EXPECT_NE(packet.type, par2::kCreatorType);
  }
  EXPECT_LE(kept_bytes, par2::kMaxKeptPacketBytes);
  ASSERT_EQ(found.main_set_ids.size(), 1u);
  EXPECT_GT(pumps, static_cast<int>(junk.size() >> 20) - 2);
  WriteBytes(dir / L"j.001", bytes);
  Par2Repair repair(fs, dir.path(), L"j", dir.path());
  EXPECT_TRUE(repair.Verify(Quiet()).complete());
}

// A slice's padding checked at once: the CRC-32 over any number of zeros
// is the one taken byte by byte.
TEST(Par2Hostile, TheCrcOverZerosIsTheCrcOfTheZeros) {
  const std::string head = Pattern(100, 2);
  for (const std::uint64_t count : {0ull, 1ull, 3ull, 4096ull, 65537ull, 1000003ull}) {
    for (const std::uint32_t start : {0u, Crc32(Bytes(head))}) {
      EXPECT_EQ(par2::Crc32OverZeros(count, start), Crc32Zeros(count, start)) << count;
    }
  }
}

// The inversion asks between its rows whether to go on.
TEST(Par2Hostile, TheInversionStopsBetweenRows) {
  const std::size_t n = 40;
  std::vector<gf16::Word> m(n * n);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) m[r * n + c] = gf16::Power(gf16::InputConstant(static_cast<std::uint32_t>(c)), static_cast<std::uint32_t>(r));
  }
  std::vector<gf16::Word> inverse = m;
  int rows = 0;
  EXPECT_THROW(par2::Invert(inverse, n, [&] {
                 if (++rows == 3) throw OperationCancelled();
               }),
               OperationCancelled);
  EXPECT_EQ(rows, 3);
  inverse = m;
  ASSERT_TRUE(par2::Invert(inverse, n, [&] { ++rows; }));
  // m times its inverse is the identity.
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      gf16::Word sum = 0;
      for (std::size_t k = 0; k < n; ++k) sum ^= gf16::Multiply(m[r * n + k], inverse[k * n + c]);
      EXPECT_EQ(sum, r == c ? 1 : 0) << r << ", " << c;
    }
  }
}

}  // namespace
}  // namespace parcella
