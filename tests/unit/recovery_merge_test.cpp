// Recovery data at work in the split and the merge: a split of ten or more
// segments writes it beside the checksum file, and a merge of a set with a
// segment missing, damaged or cut short rebuilds it, puts it in place and
// merges as usual. What cannot be repaired is refused as before, and
// nothing then changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/operations.h"
#include "engine/par2.h"
#include "engine/segment_set.h"
#include "engine/text.h"
#include "support/test_files.h"

namespace parcella {
namespace {

namespace fs = std::filesystem;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr std::int32_t kSegment = 20000;

// 12 segments of 20000 bytes and a shorter last one, with the checksum file
// and the default recovery data; the source is removed.
std::string SplitDefault(const ScratchFolder& dir, const std::wstring& name = L"r.bin", unsigned seed = 4) {
  const std::string data = Pattern(12 * kSegment + 777, seed);
  WriteBytes(dir / name, data);
  RecordingView view;
  const SplitResult split = RunSplit(SplitRequest{dir / name, kSegment}, view);
  EXPECT_FALSE(split.refusal);
  EXPECT_EQ(split.segments.size(), 13u);
  fs::remove(fs::path(dir / name));
  return data;
}

void Flip(const std::wstring& path, std::size_t at) {
  std::string bytes = ReadBytes(path);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  WriteBytes(path, bytes);
}

std::wstring Segment(const ScratchFolder& dir, int n) { return dir / (L"r.bin" + SegmentExtension(n)); }

TEST(RecoveryData, ASplitOfTenOrMoreSegmentsWritesItAndNeverListsIt) {
  ScratchFolder dir;
  const std::string data = Pattern(12 * kSegment + 777, 4);
  WriteBytes(dir / L"r.bin", data);
  RecordingView view;
  const SplitResult split = RunSplit(SplitRequest{dir / L"r.bin", kSegment}, view);
  ASSERT_FALSE(split.refusal);
  EXPECT_EQ(view.list.size(), 13u);  // the segments only
  std::vector<std::wstring> par2;
  for (const std::wstring& name : Names(dir.path())) {
    if (name.ends_with(L".par2")) par2.push_back(name);
  }
  ASSERT_EQ(par2.size(), 2u);
  EXPECT_EQ(par2[0], L"r.bin.par2");
  EXPECT_TRUE(par2[1].starts_with(L"r.bin.vol")) << ToUtf8(par2[1]);
  EXPECT_EQ(split.companion_files.size(), 2u);  // the checksum file and the index

  // Nine segments: one more segment's worth of data could need one more disc.
  ScratchFolder few;
  WriteBytes(few / L"f.bin", Pattern(9 * 1000));
  ASSERT_FALSE(RunSplit(SplitRequest{few / L"f.bin", 1000}, view).refusal);
  for (const std::wstring& name : Names(few.path())) EXPECT_FALSE(name.ends_with(L".par2")) << ToUtf8(name);

  // The amount asked for; 0 writes none, and a new split removes the old.
  SplitRequest none{dir / L"r.bin", kSegment};
  none.recovery_segments = 0;
  ASSERT_FALSE(RunSplit(none, view).refusal);
  for (const std::wstring& name : Names(dir.path())) EXPECT_FALSE(name.ends_with(L".par2")) << ToUtf8(name);
}

// Any one segment missing, damaged or cut short, or scattered bad sectors
// no more than one segment's worth: the unattended merge rebuilds, merges
// and deletes everything of the set, recovery data included.
TEST(RecoveryData, TheMergeRebuildsWhatOneSegmentsWorthCovers) {
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> spoil;
    std::vector<std::wstring> rebuilt;
    bool without_checksums = false;
  };
  const Case cases[] = {
      {"the first segment missing", [](const ScratchFolder& d) { fs::remove(fs::path(Segment(d, 1))); }, {L"r.bin.001"}},
      {"a middle segment missing", [](const ScratchFolder& d) { fs::remove(fs::path(Segment(d, 6))); }, {L"r.bin.006"}},
      {"the last segment missing", [](const ScratchFolder& d) { fs::remove(fs::path(Segment(d, 13))); }, {L"r.bin.013"}},
      {"a flipped byte", [](const ScratchFolder& d) { Flip(Segment(d, 4), 12345); }, {L"r.bin.004"}},
      {"a segment cut short",
       [](const ScratchFolder& d) { fs::resize_file(fs::path(Segment(d, 9)), 5000); }, {L"r.bin.009"}},
      {"a bad sector on each of three segments",
       [](const ScratchFolder& d) {
         for (const int n : {2, 7, 11}) {
           std::string bytes = ReadBytes(Segment(d, n));
           std::fill(bytes.begin() + 1024, bytes.begin() + 1536, '\0');
           WriteBytes(Segment(d, n), bytes);
         }
       },
       {L"r.bin.002", L"r.bin.007", L"r.bin.011"}},
      {"a flipped byte, no checksum file",
       [](const ScratchFolder& d) {
         fs::remove(fs::path(d / L"r.bin.sha256"));
         Flip(Segment(d, 3), 10);
       },
       {L"r.bin.003"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::string data = SplitDefault(dir);
    c.spoil(dir);
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::DeleteSet}, view);
    ASSERT_FALSE(merged.refusal) << ToUtf8(merged.refusal->name);
    EXPECT_EQ(merged.rebuilt, c.rebuilt);
    EXPECT_EQ(ReadBytes(dir / L"r.bin"), data);
    EXPECT_TRUE(merged.left_behind.empty());
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"r.bin"});
  }
}

// More damage than the recovery data covers, recovery data of another set,
// or damaged recovery data: refused as before, with the counts where the
// recovery data could say them, and nothing replaced or deleted.
TEST(RecoveryData, WhatItCannotRepairIsRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> spoil;
    Refusal::Kind kind;
    int damaged, repairable;
  };
  const Case cases[] = {
      {"two segments missing",
       [](const ScratchFolder& d) {
         fs::remove(fs::path(Segment(d, 3)));
         fs::remove(fs::path(Segment(d, 8)));
       },
       Refusal::Kind::BeyondRepair, 2, 1},
      {"recovery data of another set of the same name",
       [](const ScratchFolder& d) {
         ScratchFolder other;
         SplitDefault(other, L"r.bin", 9);
         for (const std::wstring& name : Names(d.path())) {
           if (name.ends_with(L".par2")) fs::remove(fs::path(d / name));
         }
         for (const std::wstring& name : Names(other.path())) {
           if (name.ends_with(L".par2")) fs::copy_file(fs::path(other / name), fs::path(d / name));
         }
         fs::remove(fs::path(Segment(d, 5)));
       },
       Refusal::Kind::SegmentsMissing, 0, 0},
      {"the volume's recovery slices damaged",
       [](const ScratchFolder& d) {
         for (const std::wstring& name : Names(d.path())) {
           if (!name.starts_with(L"r.bin.vol")) continue;
           std::string bytes = ReadBytes(d / name);
           for (std::size_t i = 200; i < bytes.size(); i += 997) bytes[i] = static_cast<char>(bytes[i] ^ 1);
           WriteBytes(d / name, bytes);
         }
         Flip(Segment(d, 6), 99);
       },
       Refusal::Kind::BeyondRepair, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    SplitDefault(dir);
    WriteBytes(dir / L"r.bin", "an older r.bin");
    c.spoil(dir);
    std::vector<std::pair<std::wstring, std::string>> before;
    for (const std::wstring& name : Names(dir.path())) before.emplace_back(name, ReadBytes(dir / name));
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::DeleteSet}, view);
    ASSERT_TRUE(merged.refusal);
    EXPECT_EQ(merged.refusal->kind, c.kind);
    if (c.kind == Refusal::Kind::BeyondRepair) {
      EXPECT_EQ(merged.refusal->damaged, c.damaged);
      EXPECT_EQ(merged.refusal->repairable, c.repairable);
    }
    std::vector<std::pair<std::wstring, std::string>> after;
    for (const std::wstring& name : Names(dir.path())) after.emplace_back(name, ReadBytes(dir / name));
    EXPECT_EQ(after, before);
  }
}

// Any PAR2 tool checks and repairs the set without this program.
TEST(RecoveryData, ThePar2ToolVerifiesAndRepairsASplitSet) {
  if (std::system("par2 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no par2 tool here";
  ScratchFolder dir;
  const std::string data = SplitDefault(dir);
  const std::string folder = ToNativeName(dir.path());
  EXPECT_EQ(std::system(("cd '" + folder + "' && par2 v -q r.bin.par2 >/dev/null 2>&1").c_str()), 0);
  const std::string segment = ReadBytes(Segment(dir, 7));
  fs::remove(fs::path(Segment(dir, 7)));
  EXPECT_EQ(std::system(("cd '" + folder + "' && par2 r -q r.bin.par2 >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(ReadBytes(Segment(dir, 7)), segment);
}

}  // namespace
}  // namespace parcella
