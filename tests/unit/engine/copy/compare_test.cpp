/*
 * Checks the byte-by-byte comparison of two files and the verification of a split set, both on
 * real files in scratch folders. Each verification case splits a patterned source into 1000-byte
 * segments, in some cases damages the set or the source, and then expects one outcome. A gap or
 * unequal segment sizes end the verification before the temporary file exists. Otherwise the set
 * is merged into that file and compared with the source, and the file stays behind for the caller
 * to read or remove.
 */
#include "engine/copy/compare.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "support/split_with.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Exists;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::WriteBytes;

TEST(CompareFiles, EqualOnlyForTheSameBytes) {
  // One file fills exactly one block and another runs 7 bytes into a fourth, so a full last read
  // and a short one are both covered. Flipping the lowest bit of one byte keeps the sizes equal,
  // which leaves the content alone to decide.
  const std::string block = Pattern(CompareBlockSize);
  std::string last_differs = block;
  last_differs.back() ^= 1;
  std::string first_differs = Pattern(3 * CompareBlockSize + 7);
  const std::string three_blocks = first_differs;
  first_differs.front() ^= 1;
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {block, block, true},
      {block, last_differs, false},
      {three_blocks, three_blocks, true},
      {three_blocks, first_differs, false},
      {"abc", "abcd", false},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    WriteBytes(dir / L"a", c.a);
    WriteBytes(dir / L"b", c.b);
    EXPECT_EQ(CompareFiles(dir / L"a", dir / L"b", SystemFileSystem()), c.equal) << c.a.size() << " vs " << c.b.size();
  }
}

TEST(CompareFiles, SameFileTwiceIsEqual) {
  ScratchFolder dir;
  WriteBytes(dir / L"a", Pattern(1000));
  EXPECT_TRUE(CompareFiles(dir / L"a", dir / L"a", SystemFileSystem()));
}

TEST(CompareFiles, DifferentSizesNeedNoOpenAndAMissingFileRaises) {
  ScratchFolder dir;
  WriteBytes(dir / L"a", "abc");
  WriteBytes(dir / L"b", "ab");
  testing::SetReadOnly(dir / L"b", true);  // could not be opened for writing
  EXPECT_FALSE(CompareFiles(dir / L"a", dir / L"b", SystemFileSystem()));
  // The existing file is empty on purpose: a missing file taken for one of size 0 would match it
  // and come back as equal instead of raising.
  WriteBytes(dir / L"c", "");
  EXPECT_THROW(CompareFiles(dir / L"c", dir / L"missing", SystemFileSystem()), IoError);
  WriteBytes(dir / L"d", "ab");
  EXPECT_TRUE(CompareFiles(dir / L"d", dir / L"b", SystemFileSystem()));  // read-only serves: both are only read
}

// A source of the given size, already split beside itself: 3500 bytes give .001 to .003 of 1000
// bytes and .004 of 500. dir is declared first because source and temp are initialised from it, in
// declaration order.
struct Fresh {
  ScratchFolder dir;
  std::wstring source = dir / L"s.bin";
  std::wstring temp = dir / L"Tempdatei.xyz";
  SegmentSet set;

  explicit Fresh(std::size_t size) {
    WriteBytes(source, Pattern(size));
    std::int64_t count = 0;
    RecordingView view;
    SegmentSet list;
    testing::SplitWith(source, 1000, count, list, view);
    // The set is read back from the folder, not taken from the split's own list. The split also
    // reports to a local view, so the progress a test sees in its own view comes from VerifySplit.
    FindSegments(source + L".000", L"", set, SystemFileSystem());
  }
};

TEST(VerifySplit, RestoresTheSetAndComparesIt) {
  RecordingView view;
  {
    Fresh f(3500);
    EXPECT_EQ(VerifySplit(f.set, f.source, f.temp, view, SystemFileSystem()), VerifyOutcome::ContentEqual);
    EXPECT_EQ(ReadBytes(f.temp), Pattern(3500));  // the caller removes it
    EXPECT_EQ(view.max, 3500);
  }
  {
    Fresh f(3500);  // the last segment removed after the split
    std::filesystem::remove(std::filesystem::path(f.set.back()));
    f.set.pop_back();
    // The remaining .001 to .003 have no gap and equal sizes, so only the comparison, 3000 bytes
    // against 3500, shows the loss.
    EXPECT_EQ(VerifySplit(f.set, f.source, f.temp, view, SystemFileSystem()), VerifyOutcome::ContentDiffers);
    EXPECT_EQ(ReadBytes(f.temp), Pattern(3000));  // kept for inspection
  }
  {
    Fresh f(3500);  // the source changed meanwhile
    WriteBytes(f.source, Pattern(3500, 9));
    EXPECT_EQ(VerifySplit(f.set, f.source, f.temp, view, SystemFileSystem()), VerifyOutcome::ContentDiffers);
  }
}

TEST(VerifySplit, ABrokenSetIsReportedWithoutMerging) {
  RecordingView view;
  {
    Fresh f(3500);
    std::filesystem::remove(std::filesystem::path(f.set[1]));
    // Searching again brings the gap into the set: .001 is now followed by .003.
    FindSegments(f.source + L".000", L"", f.set, SystemFileSystem());
    EXPECT_EQ(VerifySplit(f.set, f.source, f.temp, view, SystemFileSystem()), VerifyOutcome::SegmentsMissing);
    EXPECT_FALSE(Exists(f.temp));
  }
  {
    Fresh f(0);  // an empty source has no segments
    EXPECT_EQ(VerifySplit(f.set, f.source, f.temp, view, SystemFileSystem()), VerifyOutcome::SegmentsMissing);
  }
  {
    Fresh f(3500);
    // 5 bytes where .001 has 1000; a shorter segment is accepted only at the end of the set.
    WriteBytes(f.set[1], "short");
    EXPECT_EQ(VerifySplit(f.set, f.source, f.temp, view, SystemFileSystem()), VerifyOutcome::SizesDiffer);
    EXPECT_FALSE(Exists(f.temp));
  }
}

}  // namespace
}  // namespace parcella
