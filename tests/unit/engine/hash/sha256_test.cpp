// The hashing port and the checksum file's format. The same binary runs
// natively (libcrypto) and under Wine (CNG); the digests are the published
// SHA-256 test vectors, which GNU sha256sum prints too.
// Where sha256sum itself is at hand, the checksum file is held against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>

#include "engine/companion/checksum_file.h"
#include "engine/io/file_system.h"
#include "engine/hash/cpu_features.h"
#include "engine/hash/sha256.h"
#include "engine/hash/sha256_instructions.h"
#include "engine/io/text.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

std::string HexOf(std::string_view data) {
  Sha256 hash;
  hash.Update(Bytes(data));
  return ToHex(hash.Finish());
}

Sha256Digest DigestOf(std::string_view data) {
  Sha256 hash;
  hash.Update(Bytes(data));
  return hash.Finish();
}

struct Vector {
  std::string data;
  const char* hex;
};

const Vector& Vectors(std::size_t i) {
  static const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return vectors[i];
}
constexpr std::size_t kVectorCount = 4;

TEST(Sha256, GivesThePublishedDigestsHoweverTheInputIsCut) {
  for (std::size_t i = 0; i < kVectorCount; ++i) {
    const Vector& v = Vectors(i);
    SCOPED_TRACE(v.data.substr(0, 20));
    EXPECT_EQ(HexOf(v.data), v.hex);
    for (const std::size_t piece : {1u, 63u, 64u, 65u, 4096u}) {
      Sha256 hash;
      for (std::size_t at = 0; at < v.data.size(); at += piece) {
        hash.Update(Bytes(std::string_view(v.data).substr(at, piece)));
      }
      EXPECT_EQ(ToHex(hash.Finish()), v.hex) << "pieces of " << piece;
    }
  }
}

// Every length from 0 to 1000 bytes, so that each way the padding can fall
// (inside the last block, exactly at its end, into one more) is met, each
// input fed in uneven pieces. The expected value is the digest of the 1001
// digests one after another, computed apart from this code.
template <typename Hash>
std::string DigestOfEveryLength() {
  const std::string data = Pattern(1000);
  Sha256 all;
  for (std::size_t n = 0; n <= data.size(); ++n) {
    Hash hash;
    for (std::size_t at = 0, piece = 1; at < n; at += piece, piece = piece * 7 % 131 + 1) {
      hash.Update(Bytes(std::string_view(data).substr(at, std::min(piece, n - at))));
    }
    const Sha256Digest digest = hash.Finish();
    all.Update(std::as_bytes(std::span(digest)));
  }
  return ToHex(all.Finish());
}
constexpr const char* kEveryLength = "e124b570581f2bc444e4f41a3f0986122b98beff648590bf92cc0bc3b8e6523f";

TEST(Sha256, GivesTheRightDigestForEveryLength) {
  EXPECT_EQ(DigestOfEveryLength<Sha256>(), kEveryLength);
}

// The processor's SHA instructions, which the Windows build uses in place
// of CNG; tested on every platform whose processor has them.
TEST(Sha256Fast, GivesThePublishedDigestsAndTheRightOneForEveryLength) {
  if (!HasShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions";
  EXPECT_EQ(DigestOfEveryLength<Sha256Fast>(), kEveryLength);
  for (std::size_t i = 0; i < kVectorCount; ++i) {
    Sha256Fast hash;
    hash.Update(Bytes(Vectors(i).data));
    EXPECT_EQ(ToHex(hash.Finish()), Vectors(i).hex);
  }
}

TEST(Sha256, HexRoundTripsAndRejectsAnythingElse) {
  const std::string hex = Vectors(1).hex;
  ASSERT_TRUE(FromHex(hex));
  EXPECT_EQ(ToHex(*FromHex(hex)), hex);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(FromHex(upper), FromHex(hex));
  for (const std::string& bad : {hex.substr(1), hex + "0", "g" + hex.substr(1), " " + hex.substr(1),
                                 std::string()}) {
    EXPECT_FALSE(FromHex(bad)) << bad;
  }
}

TEST(HashFile, DigestsWholeFilesThroughAnyBuffer) {
  ScratchFolder dir;
  for (const std::size_t size : {0u, 1u, 6u, 7u, 8u, 70000u}) {
    const std::string data = Pattern(size, static_cast<unsigned>(size));
    WriteBytes(dir / L"f", data);
    for (const std::size_t buffer_size : {7u, 65536u}) {
      std::string buffer(buffer_size, '\0');
      EXPECT_EQ(HashFile(SystemFileSystem(), dir / L"f", std::as_writable_bytes(std::span(buffer))), DigestOf(data))
          << size << " bytes through " << buffer_size;
    }
  }
  std::string buffer(16, '\0');
  EXPECT_THROW(HashFile(SystemFileSystem(), dir / L"missing", std::as_writable_bytes(std::span(buffer))), IoError);
  const std::atomic<bool> stop{true};
  EXPECT_THROW(HashFile(SystemFileSystem(), dir / L"f", std::as_writable_bytes(std::span(buffer)), &stop), HashStopped);
}

std::vector<ChecksumEntry> EntriesFor(std::initializer_list<const wchar_t*> names) {
  std::vector<ChecksumEntry> entries;
  unsigned seed = 1;
  for (const wchar_t* name : names) entries.push_back({name, DigestOf(Pattern(100, seed++))});
  return entries;
}

TEST(ChecksumFile, WritesOneSha256sumLinePerEntry) {
  const std::vector<ChecksumEntry> entries = EntriesFor({L"film.mkv.001", L"film.mkv.002"});
  EXPECT_EQ(FormatChecksums(entries), ToHex(entries[0].digest) + "  film.mkv.001\n" +
                                          ToHex(entries[1].digest) + "  film.mkv.002\n");
  const std::vector<ChecksumEntry> odd = {{L"Grüße \u20ac.001", DigestOf("abc")},
                                          {L"a\\b\nc\rd", DigestOf("")}};
  EXPECT_EQ(FormatChecksums(odd), std::string(Vectors(1).hex) + "  Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.001\n\\" +
                                      Vectors(0).hex + "  a\\\\b\\nc\\rd\n");
  EXPECT_EQ(FormatChecksums({}), "");
}

TEST(ChecksumFile, ReadsWhatItWritesAndWhatSha256sumAccepts) {
  const std::string hex = Vectors(1).hex;
  const Sha256Digest abc = DigestOf("abc");
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string text;
    std::vector<ChecksumEntry> entries;
  };
  const Case cases[] = {
      {hex + "  a.001\n", {{L"a.001", abc}}},
      {hex + " *a.001\n", {{L"a.001", abc}}},  // binary marker
      {upper + "  a.001\r\n", {{L"a.001", abc}}},
      {hex + "  a.001\n" + hex + "  a.002", {{L"a.001", abc}, {L"a.002", abc}}},  // no last line feed
      {hex + "  g h.001\n", {{L"g h.001", abc}}},
      {hex + "   lead.001\n", {{L" lead.001", abc}}},  // the name begins after exactly two characters
#ifndef _WIN32
      // Names that only POSIX file systems allow come escaped.
      {"\\" + hex + "  x\\\\y\\n\\r\n", {{L"x\\y\n\r", abc}}},
#endif
      {hex + "  Gr\xc3\xbc\xc3\x9f" "e.001\n", {{L"Grüße.001", abc}}},
      // A name that is not UTF-8 stands for the file system's bytes.
      {hex + "  a\xff.001\n", {{FromNativeName("a\xff.001"), abc}}},
      // What sha256sum -c passes over: empty lines (also CR LF ones) and
      // comments, a byte-order mark that a Windows editor put first, and
      // the "./" that `sha256sum ./a.0*` writes.
      {hex + "  a.001\n\n", {{L"a.001", abc}}},
      {"\n\r\n" + hex + "  a.001\r\n\r\n" + hex + "  a.002", {{L"a.001", abc}, {L"a.002", abc}}},
      {"# made by hand\n#\n" + hex + "  a.001\n#" + hex + "  a.002\n", {{L"a.001", abc}}},
      {"\xef\xbb\xbf" + hex + "  a.001\n", {{L"a.001", abc}}},
      {"\xef\xbb\xbf# comment\n" + hex + "  a.001\n", {{L"a.001", abc}}},
      {hex + "  ./a.001\n" + hex + " *./a.002\n", {{L"a.001", abc}, {L"a.002", abc}}},
      {hex + "  ./.a.001\n", {{L".a.001", abc}}},
#ifndef _WIN32
      {"\\" + hex + "  ./x\\ny\n", {{L"x\ny", abc}}},
#endif
      // Only comments and empty lines: nothing listed, which the set's
      // segments then are not (MatchChecksums).
      {"\n", {}},
      {"# nothing yet\n\n", {}},
      {"\xef\xbb\xbf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedChecksums parsed = ParseChecksums(c.text);
    EXPECT_TRUE(parsed.ok()) << "bad line " << parsed.bad_line;
    EXPECT_EQ(parsed.entries, c.entries);
  }
  const std::vector<ChecksumEntry> entries = EntriesFor({L"b.001", L"b.002", L"b.003"});
  const ParsedChecksums round = ParseChecksums(FormatChecksums(entries));
  EXPECT_TRUE(round.ok());
  EXPECT_EQ(round.entries, entries);
}

TEST(ChecksumFile, NamesTheFirstLineOutOfFormat) {
  const std::string hex = Vectors(1).hex;
  const std::string good = hex + "  a.001\n";
  struct Case {
    std::string text;
    std::size_t bad_line;
  };
  const Case cases[] = {
      {"", 1},                                             // no byte at all: a cut file
      {good + hex.substr(1) + "  a.002\n", 2},             // 63 digits
      {good + hex + "0  a.002\n", 2},                      // 65 digits
      {good + "x" + hex.substr(1) + "  a.002\n", 2},       // not a hex digit
      {hex + " a.001\n", 1},                               // one blank
      {hex + "\ta.001\n", 1},
      {hex + "  \n", 1},                                   // no name
      {hex + "  .\n", 1},
      {hex + "  ..\n", 1},
      {hex + "  sub/a.001\n", 1},                          // a folder part
      {hex + "  \\a.001\n", 1},                            // a backslash without the escape marker
      {"\\" + hex + "  a\\x\n", 1},                        // an unknown escape
      {"\\" + hex + "  a\\\n", 1},                         // a lone backslash at the end
      {hex + "  a\r.001\n", 1},                            // a carriage return inside the name
      {good + good, 2},                                    // listed twice
      {good + hex + "  ./a.001\n", 2},                     // twice, once with "./"
      {hex + "  ./a.001\n" + good, 2},
      {"SHA256 (a.001) = " + hex + "\n", 1},               // the tagged format
      {" " + good, 1},
      {" # comment\n" + good, 1},                          // a comment starts the line
      {" \n" + good, 1},                                   // a blank is not an empty line
      {hex + "  ././a.001\n", 1},                          // a folder part, however short
      {hex + "  .//a.001\n", 1},
      {hex + "  ./\n", 1},
      {hex + "  ./sub/a.001\n", 1},
      {hex + "  ../a.001\n", 1},
      {good + "\xef\xbb\xbf" + hex + "  a.002\n", 2},    // a byte-order mark only first
      {"\xef\xbb\xbf\xef\xbb\xbf" + good, 1},
      // Lines keep their numbers across empty and comment lines.
      {"# made by hand\n\n" + good + "\r\n" + hex + " a.002\n", 5},
      {"\xef\xbb\xbf\n" + good + "#\n" + hex + "  ./a.001\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedChecksums parsed = ParseChecksums(c.text);
    EXPECT_EQ(parsed.bad_line, c.bad_line);
    EXPECT_TRUE(parsed.entries.empty());
  }
}

// The record of the split file's modification time: one comment line
// ahead of the digests, UTC with nine digits of the second, for every time
// from 1970 to the end of 9999; none for a time outside.
TEST(ChecksumFile, RecordsTheModificationTimeAheadOfTheDigests) {
  const std::vector<ChecksumEntry> entries = EntriesFor({L"a.001", L"a.002"});
  const std::string digests = FormatChecksums(entries);
  struct Case {
    FileTime time;
    std::string line;  // empty: no record
  };
  const Case cases[] = {
      {{1797581730, 123456789}, "# mtime 2026-12-18T08:15:30.123456789Z\n"},
      {{1797581730, 123456700}, "# mtime 2026-12-18T08:15:30.123456700Z\n"},  // Windows' 100 ns
      {{0, 0}, "# mtime 1970-01-01T00:00:00.000000000Z\n"},
      {{951782400, 1}, "# mtime 2000-02-29T00:00:00.000000001Z\n"},
      {{1709251199, 0}, "# mtime 2024-02-29T23:59:59.000000000Z\n"},
      {{253402300799, 999999999}, "# mtime 9999-12-31T23:59:59.999999999Z\n"},
      {{-1, 999999999}, ""},    // before 1970
      {{-11644473600, 0}, ""},  // 1601, Windows' "no time"
      {{253402300800, 0}, ""},  // year 10000
      {{5, 1000000000}, ""},
      {{5, -1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = FormatChecksums(entries, c.time);
    EXPECT_EQ(text, c.line + digests);
    const ParsedChecksums read = ParseChecksums(text);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.entries, entries);
    EXPECT_EQ(read.modified, c.line.empty() ? std::nullopt : std::optional<FileTime>(c.time));
  }
}

// The record is outside input like the rest of the file: it is taken only
// in its exact form and range, and a record that does not hold is no
// record at all, never a reason to refuse the set.
TEST(ChecksumFile, TakesOnlyASoundTimeRecord) {
  const std::string sums = FormatChecksums(EntriesFor({L"a.001", L"a.002"}));
  const FileTime t{1797581730, 123456789};
  auto record = [](const std::string& value) { return "# mtime " + value + "\n"; };
  struct Case {
    const char* what;
    std::string text;
    std::optional<FileTime> modified;
  };
  const Case cases[] = {
      {"as written", record("2026-12-18T08:15:30.123456789Z") + sums, t},
      {"after the digests, with CR LF", sums + "# mtime 2026-12-18T08:15:30.123456789Z\r\n", t},
      {"fewer digits of the second", record("2026-12-18T08:15:30.1234Z") + sums, FileTime{1797581730, 123400000}},
      {"no fraction", record("2026-12-18T08:15:30Z") + sums, FileTime{1797581730, 0}},
      {"twice the same", record("2026-12-18T08:15:30.123456789Z") + sums + record("2026-12-18T08:15:30.123456789Z"), t},
      {"the first second of 1970", record("1970-01-01T00:00:00Z") + sums, FileTime{0, 0}},
      {"no record", sums, std::nullopt},
      {"another comment", "# mtimes of the set\n# modified 2026-12-18T08:15:30Z\n" + sums, std::nullopt},
      {"two that disagree", record("2026-12-18T08:15:30.123456789Z") + sums + record("2026-12-18T08:15:31Z"),
       std::nullopt},
      {"a sound one and a broken one", record("2026-12-18T08:15:30Z") + record("2026-12-18") + sums, std::nullopt},
      {"no value", "# mtime\n" + sums, std::nullopt},
      {"garbage", record("yesterday") + sums, std::nullopt},
      {"a number of seconds", record("1797581730") + sums, std::nullopt},
      {"no zone", record("2026-12-18T08:15:30") + sums, std::nullopt},
      {"another zone", record("2026-12-18T08:15:30+01:00") + sums, std::nullopt},
      {"a lowercase z", record("2026-12-18T08:15:30z") + sums, std::nullopt},
      {"a blank for the T", record("2026-12-18 08:15:30Z") + sums, std::nullopt},
      {"a blank after it", record("2026-12-18T08:15:30Z ") + sums, std::nullopt},
      {"two blanks before it", record(" 2026-12-18T08:15:30Z") + sums, std::nullopt},
      {"an empty fraction", record("2026-12-18T08:15:30.Z") + sums, std::nullopt},
      {"ten digits of the second", record("2026-12-18T08:15:30.1234567890Z") + sums, std::nullopt},
      {"a sign", record("-2026-12-18T08:15:30Z") + sums, std::nullopt},
      {"a five-digit year", record("10000-01-01T00:00:00Z") + sums, std::nullopt},
      {"1601", record("1601-01-01T00:00:00Z") + sums, std::nullopt},
      {"1969", record("1969-12-31T23:59:59.999999999Z") + sums, std::nullopt},
      {"year 0", record("0000-01-01T00:00:00Z") + sums, std::nullopt},
      {"month 13", record("2026-13-01T00:00:00Z") + sums, std::nullopt},
      {"month 0", record("2026-00-01T00:00:00Z") + sums, std::nullopt},
      {"day 0", record("2026-12-00T00:00:00Z") + sums, std::nullopt},
      {"February 29 of a common year", record("2023-02-29T00:00:00Z") + sums, std::nullopt},
      {"April 31", record("2026-04-31T00:00:00Z") + sums, std::nullopt},
      {"hour 24", record("2026-12-18T24:00:00Z") + sums, std::nullopt},
      {"minute 60", record("2026-12-18T08:60:00Z") + sums, std::nullopt},
      {"a leap second", record("2016-12-31T23:59:60Z") + sums, std::nullopt},
      {"one digit too few", record("2026-12-8T08:15:30Z") + sums, std::nullopt},
      {"a very long line", record("2026-12-18T08:15:30." + std::string(100000, '1') + "Z") + sums, std::nullopt},
      {"a NUL inside", record(std::string("2026-12-18T08:15:30Z\0", 21)) + sums, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedChecksums parsed = ParseChecksums(c.text);
    EXPECT_TRUE(parsed.ok()) << "bad line " << parsed.bad_line;
    EXPECT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.modified, c.modified);
  }
  // A file out of format records nothing either.
  EXPECT_EQ(ParseChecksums(record("2026-12-18T08:15:30Z") + sums + "junk\n").modified, std::nullopt);
}

TEST(ChecksumFile, IsReadBackWithinItsLimit) {
  ScratchFolder dir;
  const std::vector<ChecksumEntry> entries = EntriesFor({L"a.bin.001", L"a.bin.002"});
  WriteBytes(dir / L"a.bin.sha256", FormatChecksums(entries));
  const ParsedChecksums read = ReadChecksumFile(dir / L"a.bin.sha256", SystemFileSystem());
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.entries, entries);

  // Too large to be a set's checksum file: it fails where the limit cuts it.
  const std::string line = FormatChecksums(EntriesFor({L"a.bin.001"}));
  std::string huge;
  while (huge.size() <= kMaxChecksumFileBytes) huge += line;
  WriteBytes(dir / L"huge.sha256", huge);
  EXPECT_EQ(ReadChecksumFile(dir / L"huge.sha256", SystemFileSystem()).bad_line, kMaxChecksumFileBytes / line.size() + 1);

  EXPECT_THROW(ReadChecksumFile(dir / L"missing.sha256", SystemFileSystem()), IoError);
}

TEST(ChecksumFile, IsMatchedAgainstTheSetBesideIt) {
  using Problem = ChecksumMatch::Problem;
  const std::wstring folder = testing::Native(L"C:\\in\\");
  auto set_of = [&](std::initializer_list<const wchar_t*> names) {
    SegmentSet set;
    for (const wchar_t* name : names) set.push_back(folder + name);
    return set;
  };
  const SegmentSet three = set_of({L"film.mkv.001", L"film.mkv.002", L"film.mkv.003"});
  EXPECT_EQ(ChecksumFileOf(three), folder + L"film.mkv.sha256");

  const std::string h1 = ToHex(DigestOf("1")), h2 = ToHex(DigestOf("2")), h3 = ToHex(DigestOf("3"));
  auto line = [](const std::string& hex, const char* name) { return hex + "  " + name + "\n"; };
  struct Case {
    const char* what;
    SegmentSet set;
    std::string text;
    Problem problem;
    std::wstring name;
    std::size_t line;
  };
  const Case cases[] = {
      {"in order", three,
       line(h1, "film.mkv.001") + line(h2, "film.mkv.002") + line(h3, "film.mkv.003"), Problem::None, L"", 0},
      {"in another order", three,
       line(h3, "film.mkv.003") + line(h1, "film.mkv.001") + line(h2, "film.mkv.002"), Problem::None, L"", 0},
      {"a line out of format", three, line(h1, "film.mkv.001") + "junk\n", Problem::Malformed, L"", 2},
      {"another file's segment", three, line(h1, "film.mkv.001") + line(h2, "other.mkv.002"),
       Problem::Foreign, L"other.mkv.002", 2},
      {"the whole file", three, line(h1, "film.mkv"), Problem::Foreign, L"film.mkv", 1},
      {"segment zero", three, line(h1, "film.mkv.000"), Problem::Foreign, L"film.mkv.000", 1},
      {"segment 100", three, line(h1, "film.mkv.100"), Problem::Foreign, L"film.mkv.100", 1},
      {"a listed segment is missing", set_of({L"film.mkv.001", L"film.mkv.002"}),
       line(h1, "film.mkv.001") + line(h2, "film.mkv.002") + line(h3, "film.mkv.003"),
       Problem::ListedMissing, L"film.mkv.003", 0},
      {"a segment is not listed", three, line(h1, "film.mkv.001") + line(h2, "film.mkv.002"),
       Problem::NotListed, L"film.mkv.003", 0},
      {"names with \"./\", comments and empty lines", three,
       "# film.mkv\n\n" + line(h1, "./film.mkv.001") + line(h2, "film.mkv.002") + "\n" + line(h3, "./film.mkv.003"),
       Problem::None, L"", 0},
      {"another file's segment after comments: the line as in the file", three,
       "# film.mkv\n\n" + line(h1, "film.mkv.001") + "#\n" + line(h2, "./other.mkv.002"),
       Problem::Foreign, L"other.mkv.002", 5},
      {"only comments and empty lines", three, "# sha256sum film.mkv.0*\n\n", Problem::NotListed,
       L"film.mkv.001", 0},
#ifdef _WIN32
      {"one segment twice, in another case, after a comment", three,
       "#\n" + line(h1, "film.mkv.001") + line(h2, "film.mkv.002") + line(h3, "film.mkv.003") +
           line(h1, "./FILM.mkv.001"),
       Problem::Malformed, L"", 5},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChecksumMatch match = MatchChecksums(c.set, ParseChecksums(c.text));
    EXPECT_EQ(match.problem, c.problem);
    EXPECT_EQ(match.name, c.name);
    EXPECT_EQ(match.line, c.line);
    if (c.problem == Problem::None) {
      EXPECT_EQ(match.expected, (std::vector<Sha256Digest>{DigestOf("1"), DigestOf("2"), DigestOf("3")}));
    } else {
      EXPECT_TRUE(match.expected.empty());
    }
  }
}

#ifndef _WIN32
// The checksum file is byte for byte what GNU sha256sum writes for the same
// files, and `sha256sum -c` accepts it.
std::string Shell(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  status = ::pclose(pipe);
  return output;
}

TEST(ChecksumFile, MatchesGnuSha256sum) {
  ScratchFolder dir;
  const std::vector<std::wstring> names = {L"film.mkv.001", L"film.mkv.002", L"g h.001", L"Grüße.001",
                                           L"back\\slash.001", L"line\nfeed.001"};
  std::vector<ChecksumEntry> entries;
  std::string quoted;
  std::string buffer(4096, '\0');
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string data = Pattern(i == 0 ? 3 * 1048576 : 5000 + i, static_cast<unsigned>(i));
    File out = SystemFileSystem().Open(dir / names[i], OpenMode::CreateNew);  // the port writes any name as UTF-8
    out.Write(std::as_bytes(std::span(data)));
    out.Close();
    entries.push_back({names[i], HashFile(SystemFileSystem(), dir / names[i], std::as_writable_bytes(std::span(buffer)))});
    quoted += " '" + ToUtf8(names[i]) + "'";
  }
  WriteBytes(dir / L"film.mkv.sha256", FormatChecksums(entries));
  const std::string folder = ToUtf8(dir.path());
  int status = -1;
  const std::string gnu = Shell("cd '" + folder + "' && sha256sum --" + quoted, status);
  ASSERT_EQ(status, 0) << "sha256sum is needed for this test";
  EXPECT_EQ(ReadBytes(dir / L"film.mkv.sha256"), gnu);
  Shell("cd '" + folder + "' && sha256sum --quiet --strict -c film.mkv.sha256", status);
  EXPECT_EQ(status, 0);
  // With the record of the modification time too: sha256sum passes over
  // the comment line, also where it is strict about every other line.
  WriteBytes(dir / L"film.mkv.sha256", FormatChecksums(entries, FileTime{1797581730, 123456789}));
  EXPECT_TRUE(ReadBytes(dir / L"film.mkv.sha256").starts_with("# mtime "));
  Shell("cd '" + folder + "' && sha256sum --quiet --strict -c film.mkv.sha256", status);
  EXPECT_EQ(status, 0);

  File changed = SystemFileSystem().Open(dir / L"film.mkv.002", OpenMode::Write);
  changed.Write(Bytes("changed"));
  changed.Close();
  Shell("cd '" + folder + "' && sha256sum --quiet -c film.mkv.sha256 2>/dev/null", status);
  EXPECT_NE(status, 0);
}
#endif

}  // namespace
}  // namespace parcella
