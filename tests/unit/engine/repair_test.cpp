// Recovery data at work in the split and the merge: a split of ten or more
// segments writes it beside the checksum file, and a merge of a set with a
// segment missing, damaged or cut short rebuilds it, puts it in place and
// merges as usual. What cannot be repaired is refused as before, and
// nothing then changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/operations.h"
#include "engine/par2/par2.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"
#include "support/faulty_file_system.h"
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
// The source's modification time, in whole steps of 100 ns, which both
// Windows and Linux keep.
constexpr FileTime kSourceTime{1234567890, 123456700};

// 12 segments of 20000 bytes and a shorter last one, with the checksum file
// and the default recovery data, in `folder`; the source, last modified at
// kSourceTime, is removed.
std::string SplitDefault(const std::wstring& folder, const std::wstring& name = L"r.bin", unsigned seed = 4) {
  const std::string data = Pattern(12 * kSegment + 777, seed);
  WriteBytes(folder + name, data);
  testing::SetModifiedTime(folder + name, kSourceTime);
  RecordingView view;
  const SplitResult split = RunSplit(SplitRequest{folder + name, kSegment}, view, SystemFileSystem());
  EXPECT_FALSE(split.refusal);
  EXPECT_EQ(split.segments.size(), 13u);
  fs::remove(fs::path(folder + name));
  return data;
}
std::string SplitDefault(const ScratchFolder& dir, const std::wstring& name = L"r.bin", unsigned seed = 4) {
  return SplitDefault(dir.path(), name, seed);
}

void Flip(const std::wstring& path, std::size_t at) {
  std::string bytes = ReadBytes(path);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  WriteBytes(path, bytes);
}

// Every `step`-th byte of the file from `first` on flipped.
void SpoilEvery(const std::wstring& path, std::size_t first, std::size_t step) {
  std::string bytes = ReadBytes(path);
  for (std::size_t i = first; i < bytes.size(); i += step) bytes[i] = static_cast<char>(bytes[i] ^ 1);
  WriteBytes(path, bytes);
}

std::wstring Segment(const std::wstring& folder, int n) { return folder + L"r.bin" + SegmentExtension(n); }
std::wstring Segment(const ScratchFolder& dir, int n) { return Segment(dir.path(), n); }

// A folder `name` in `dir`, ending in a separator.
std::wstring Subfolder(const ScratchFolder& dir, const std::wstring& name) {
  fs::create_directory(fs::path(dir / name));
  return dir / (name + std::wstring(1, kSeparator));
}

// Every file in `folder` with its bytes.
using Snapshot = std::map<std::wstring, std::string>;
Snapshot Take(const std::wstring& folder) {
  Snapshot files;
  for (const std::wstring& name : Names(folder)) files[name] = ReadBytes(folder + name);
  return files;
}

// Whether the PAR2 tool is here to ask.
bool HavePar2Tool() { return std::system("par2 --version >/dev/null 2>&1") == 0; }
// `par2 COMMAND -q NAME.par2` in `folder`: its exit status.
int Par2Tool(const std::wstring& folder, const char* command, const std::string& name = "r.bin") {
  return std::system(("cd '" + ToNativeName(folder) + "' && par2 " + command + " -q " + name +
                      ".par2 >/dev/null 2>&1").c_str());
}

TEST(RecoveryData, ASplitOfTenOrMoreSegmentsWritesItAndNeverListsIt) {
  ScratchFolder dir;
  const std::string data = Pattern(12 * kSegment + 777, 4);
  WriteBytes(dir / L"r.bin", data);
  RecordingView view;
  const SplitResult split = RunSplit(SplitRequest{dir / L"r.bin", kSegment}, view, SystemFileSystem());
  ASSERT_FALSE(split.refusal);
  EXPECT_EQ(view.list.size(), 13u);  // the segments only
  std::vector<std::wstring> par2;
  for (const std::wstring& name : Names(dir.path())) {
    if (name.ends_with(L".par2")) par2.push_back(name);
  }
  // The index and five recovery slices of 4096 bytes in two volumes: one
  // volume would be larger than a segment.
  EXPECT_EQ(par2, (std::vector<std::wstring>{L"r.bin.par2", L"r.bin.vol0+3.par2", L"r.bin.vol3+2.par2"}));
  for (const std::wstring& name : par2) EXPECT_LE(testing::SizeOf(dir / name), kSegment) << ToUtf8(name);
  EXPECT_EQ(split.companion_files.size(), 2u);  // the checksum file and the index

  // Nine segments: one more segment's worth of data could need one more disc.
  ScratchFolder few;
  WriteBytes(few / L"f.bin", Pattern(9 * 1000));
  ASSERT_FALSE(RunSplit(SplitRequest{few / L"f.bin", 1000}, view, SystemFileSystem()).refusal);
  for (const std::wstring& name : Names(few.path())) EXPECT_FALSE(name.ends_with(L".par2")) << ToUtf8(name);

  // The amount asked for; 0 writes none, and a new split removes the old.
  SplitRequest none{dir / L"r.bin", kSegment};
  none.recovery_segments = 0;
  ASSERT_FALSE(RunSplit(none, view, SystemFileSystem()).refusal);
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
      // Damaged recovery data: what is left of it intact still serves
      // (the volume repeats the index's description of the set), and a
      // whole set merges without it.
      {"the index damaged throughout, a segment missing",
       [](const ScratchFolder& d) {
         SpoilEvery(d / L"r.bin.par2", 64, 499);
         fs::remove(fs::path(Segment(d, 5)));
       },
       {L"r.bin.005"}},
      // The index lost: the volume's copy of the description serves.
      {"the index lost, a segment missing",
       [](const ScratchFolder& d) {
         fs::remove(fs::path(d / L"r.bin.par2"));
         fs::remove(fs::path(Segment(d, 8)));
       },
       {L"r.bin.008"}},
      {"the index lost, a flipped byte, no checksum file",
       [](const ScratchFolder& d) {
         fs::remove(fs::path(d / L"r.bin.par2"));
         fs::remove(fs::path(d / L"r.bin.sha256"));
         Flip(Segment(d, 2), 77);
       },
       {L"r.bin.002"}, true},
      {"both recovery files damaged, the set whole",
       [](const ScratchFolder& d) {
         for (const std::wstring& name : Names(d.path())) {
           if (name.ends_with(L".par2")) SpoilEvery(d / name, 64, 499);
         }
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::string data = SplitDefault(dir);
    c.spoil(dir);
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::DeleteSet}, view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal) << ToUtf8(merged.refusal->name);
    EXPECT_EQ(merged.rebuilt, c.rebuilt);
    EXPECT_EQ(ReadBytes(dir / L"r.bin"), data);
    // The source's time travels in the checksum file, also through a repair.
    if (c.without_checksums) {
      EXPECT_NE(testing::ModifiedTimeOf(dir / L"r.bin"), kSourceTime);
    } else {
      EXPECT_EQ(testing::ModifiedTimeOf(dir / L"r.bin"), kSourceTime);
    }
    EXPECT_TRUE(merged.left_behind.empty());
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"r.bin"});
  }
}

// A set without a checksum file is checked against its recovery data once:
// the check that finds the damage is the one the repair acts on, and the
// merge after the repair does not check the set again. Each intact segment
// is read three times: checked, read for the rebuild, and copied.
TEST(RecoveryData, EachSegmentIsCheckedOnceWhileTheSetIsRepaired) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "a segment missing" : "a segment damaged");
    ScratchFolder dir;
    const std::string data = SplitDefault(dir);
    fs::remove(fs::path(dir / L"r.bin.sha256"));
    if (missing) {
      fs::remove(fs::path(Segment(dir, 3)));
    } else {
      Flip(Segment(dir, 3), 10);
    }
    std::mutex mutex;
    std::map<std::wstring, std::int64_t> read;
    testing::FaultyFileSystem counting;
    counting.on_read = [&](const std::wstring& path, std::int64_t bytes) {
      const std::lock_guard lock(mutex);
      read[FileNameOf(path)] += bytes;
    };
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::KeepSet}, view, counting);
    ASSERT_FALSE(merged.refusal);
    EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{L"r.bin.003"});
    EXPECT_EQ(ReadBytes(dir / L"r.bin"), data);
    for (const int n : {1, 2, 4, 12, 13}) {
      EXPECT_EQ(read[FileNameOf(Segment(dir, n))], 3 * testing::SizeOf(Segment(dir, n))) << n;
    }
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
           if (name.starts_with(L"r.bin.vol")) SpoilEvery(d / name, 200, 997);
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
    const MergeResult merged = RunMerge(MergeRequest{Segment(dir, 2), L"", AfterMerge::DeleteSet}, view, SystemFileSystem());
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
  if (!HavePar2Tool()) GTEST_SKIP() << "no par2 tool here";
  ScratchFolder dir;
  const std::string data = SplitDefault(dir);
  EXPECT_EQ(Par2Tool(dir.path(), "v"), 0);
  const std::string segment = ReadBytes(Segment(dir, 7));
  fs::remove(fs::path(Segment(dir, 7)));
  EXPECT_EQ(Par2Tool(dir.path(), "r"), 0);
  EXPECT_EQ(ReadBytes(Segment(dir, 7)), segment);
}

// Every file of a set fits where a segment fits, however much recovery data
// it carries, and PAR2 tools and the merge rebuild as many lost segments as
// it covers.
TEST(RecoveryData, EveryFileFitsTheSegmentSizeAndRebuildsWhatItCovers) {
  struct Case {
    const char* what;
    std::int64_t size;
    std::int32_t segment;
    int recovery;
    std::vector<int> lost;
  };
  const Case cases[] = {
      {"one segment's worth", 12 * 65536 + 99, 65536, 1, {5}},
      {"three segments' worth", 10 * 100000 + 7, 100000, 3, {1, 6, 11}},
      {"a set of 99", 99 * 70000, 70000, 1, {99}},
      {"just above the smallest size for 99 segments", 98 * 54616 + 5, 54616, 1, {42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::string data = Pattern(static_cast<std::size_t>(c.size), 8);
    WriteBytes(dir / L"r.bin", data);
    SplitRequest request{dir / L"r.bin", c.segment};
    request.recovery_segments = c.recovery;
    RecordingView view;
    ASSERT_FALSE(RunSplit(request, view, SystemFileSystem()).refusal);
    fs::remove(fs::path(dir / L"r.bin"));
    std::size_t volumes = 0;
    for (const std::wstring& name : Names(dir.path())) {
      EXPECT_LE(testing::SizeOf(dir / name), c.segment) << ToUtf8(name);
      if (name.starts_with(L"r.bin.vol")) ++volumes;
    }
    EXPECT_GE(volumes, 1u);
    const Snapshot whole = Take(dir.path());
    const auto lose = [&] {
      for (const int n : c.lost) fs::remove(fs::path(Segment(dir, n)));
    };
    if (HavePar2Tool()) {
      EXPECT_EQ(Par2Tool(dir.path(), "v"), 0);
      lose();
      EXPECT_EQ(Par2Tool(dir.path(), "r"), 0);
      for (const int n : c.lost) {
        EXPECT_EQ(ReadBytes(Segment(dir, n)), whole.at(FileNameOf(Segment(dir, n))));
      }
      // par2 keeps what it replaced beside the set as NAME.1
      for (const std::wstring& name : Names(dir.path())) {
        if (whole.count(name) == 0) fs::remove(fs::path(dir / name));
      }
    }
    lose();
    const MergeResult merged = RunMerge(
        MergeRequest{Segment(dir, c.lost.front() == 1 ? 2 : 1), L"", AfterMerge::KeepSet}, view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal);
    EXPECT_EQ(merged.rebuilt.size(), c.lost.size());
    EXPECT_EQ(ReadBytes(dir / L"r.bin"), data);
  }
}

// Segments too small for the recovery data's files: the default writes
// none, a split that asks for it is refused before anything is touched.
TEST(RecoveryData, SegmentsTooSmallForItGetNoneOrTheSplitIsRefused) {
  ScratchFolder dir;
  const std::string data = Pattern(40 * 3000, 2);
  WriteBytes(dir / L"r.bin", data);
  WriteBytes(dir / L"r.bin.001", "an old segment");
  RecordingView view;
  SplitRequest asked{dir / L"r.bin", 3000};
  asked.recovery_segments = 1;
  const SplitResult refused = RunSplit(asked, view, SystemFileSystem());
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(refused.refusal->kind, Refusal::Kind::RecoveryTooLarge);
  EXPECT_EQ(refused.refusal->name, L"r.bin");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"r.bin", L"r.bin.001"}));
  EXPECT_EQ(ReadBytes(dir / L"r.bin.001"), "an old segment");

  ASSERT_FALSE(RunSplit(SplitRequest{dir / L"r.bin", 3000}, view, SystemFileSystem()).refusal);
  const std::vector<std::wstring> names = Names(dir.path());
  EXPECT_EQ(names.size(), 42u);  // the source, 40 segments and the checksum file
  for (const std::wstring& name : names) EXPECT_FALSE(name.ends_with(L".par2")) << ToUtf8(name);
}

// Where the set's folder takes no file (a CD, a read-only share) or a
// damaged segment may not be replaced (read-only), the rebuilt segments go
// to temporary files beside the target, which the merge reads in their
// place and removes afterwards. Nothing where the set lies changes, so the
// unattended merge cannot delete the set and names what stayed. A PAR2
// tool still repairs the set as it was.
TEST(RecoveryData, ASetThatMayNotBeWrittenIsRepairedBesideTheTarget) {
  struct Case {
    const char* what;
    int spoiled;  // the segment
    bool missing; // else damaged
    bool read_only_folder;  // else the damaged segment alone is read-only, the target beside it
    AfterMerge after;
    std::vector<int> left_behind;
  };
  const Case cases[] = {
      {"a middle segment missing, the set kept", 6, true, true, AfterMerge::KeepSet, {}},
      {"the first segment damaged, the set to go", 1, false, true, AfterMerge::DeleteSet, {1}},
      {"the first segment missing, the set to go", 1, true, true, AfterMerge::DeleteSet,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"a read-only damaged segment, the set kept", 4, false, false, AfterMerge::KeepSet, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::wstring set = Subfolder(dir, L"set");
    const std::string data = SplitDefault(set);
    const std::string intact = ReadBytes(Segment(set, c.spoiled));
    if (c.missing) {
      fs::remove(fs::path(Segment(set, c.spoiled)));
    } else {
      Flip(Segment(set, c.spoiled), 777);
    }
    // The unattended merge is given a segment path; with a target folder
    // set, the set is looked for there and the file restored beside it.
    const std::wstring out = c.read_only_folder ? Subfolder(dir, L"out") : set;
    const Snapshot before = Take(set);

    testing::FaultyFileSystem port;
    port.read_only.push_back(c.read_only_folder ? set : Segment(set, c.spoiled));
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{out + L"r.bin.001", set, c.after}, view, port);
    ASSERT_FALSE(merged.refusal) << static_cast<int>(merged.refusal->kind);
    EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{FileNameOf(Segment(set, c.spoiled))});
    EXPECT_EQ(ReadBytes(out + L"r.bin"), data);
    SegmentSet left;
    for (const int n : c.left_behind) left.push_back(Segment(set, n));
    EXPECT_EQ(merged.left_behind, left);
    Snapshot after = Take(set);
    if (!c.read_only_folder) after.erase(L"r.bin");
    EXPECT_EQ(after, before);
    if (c.read_only_folder) {
      EXPECT_EQ(Names(out), std::vector<std::wstring>{L"r.bin"});
    }

    if (c.spoiled == 6 && HavePar2Tool()) {
      EXPECT_EQ(Par2Tool(set, "r"), 0);
      EXPECT_EQ(ReadBytes(Segment(set, c.spoiled)), intact);
    }
  }

  // Neither the set's folder nor the target's takes a file: refused,
  // naming what could have been rebuilt; nothing changes.
  ScratchFolder dir;
  const std::wstring set = Subfolder(dir, L"set");
  SplitDefault(set);
  fs::remove(fs::path(Segment(set, 6)));
  const Snapshot before = Take(set);
  testing::FaultyFileSystem port;
  port.read_only.push_back(set);
  RecordingView view;
  const MergeResult merged = RunMerge(MergeRequest{Segment(set, 1), L"", AfterMerge::DeleteSet}, view, port);
  ASSERT_TRUE(merged.refusal);
  EXPECT_EQ(merged.refusal->kind, Refusal::Kind::RepairReadOnly);
  EXPECT_EQ(merged.refusal->segments, SegmentSet{Segment(set, 6)});
  EXPECT_EQ(Take(set), before);
}

#ifndef _WIN32
// A segment rebuilt in place is one of the set like the others: it takes
// their permission bits, not those of the temporary file it was made in.
TEST(RecoveryData, ASegmentRebuiltInPlaceTakesTheSetsPermissions) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "damaged");
    ScratchFolder dir;
    const std::string data = SplitDefault(dir);
    for (int n = 1; n <= 13; ++n) fs::permissions(fs::path(Segment(dir, n)), fs::perms(0640));
    if (missing) {
      fs::remove(fs::path(Segment(dir, 6)));
    } else {
      Flip(Segment(dir, 6), 77);
    }
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{Segment(dir, 1), L"", AfterMerge::KeepSet}, view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal);
    EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{L"r.bin.006"});
    EXPECT_EQ(ReadBytes(dir / L"r.bin"), data);
    EXPECT_EQ(fs::status(fs::path(Segment(dir, 6))).permissions(), fs::perms(0640));
  }
}

// The same with the system's own permissions: a folder without write
// rights, as an ordinary user meets it (root may write anyway).
TEST(RecoveryData, AFolderWithoutWriteRightsIsNotWrittenByTheRepair) {
  if (!testing::ReadOnlyFilesAreProtected()) GTEST_SKIP() << "read-only files are writable here";
  ScratchFolder dir;
  const std::wstring set = Subfolder(dir, L"set");
  const std::wstring out = Subfolder(dir, L"out");
  const std::string data = SplitDefault(set);
  fs::remove(fs::path(Segment(set, 9)));
  const Snapshot before = Take(set);
  testing::SetReadOnly(set, true);
  RecordingView view;
  const MergeResult merged = RunMerge(MergeRequest{out + L"r.bin.001", set, AfterMerge::DeleteSet}, view, SystemFileSystem());
  testing::SetReadOnly(set, false);
  ASSERT_FALSE(merged.refusal);
  EXPECT_EQ(merged.rebuilt, std::vector<std::wstring>{L"r.bin.009"});
  EXPECT_EQ(ReadBytes(out + L"r.bin"), data);
  EXPECT_EQ(merged.left_behind, SegmentSet{Segment(set, 1)});
  EXPECT_EQ(Take(set), before);
  EXPECT_EQ(Names(out), std::vector<std::wstring>{L"r.bin"});
}
#endif

}  // namespace
}  // namespace parcella
