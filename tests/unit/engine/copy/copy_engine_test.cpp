/*
 * Runs the split and merge engines on real files and checks the bytes on disk together with the
 * progress reported to a recording view. A split first deletes the old segments, then copies block
 * by block, and keeps its first segment under a temporary name until the set is complete. A merge
 * writes to a temporary file that replaces the target only after the last segment is in. Several
 * tests therefore make a run fail and then list the folder, to show that old files survive and no
 * temporary file stays. Sets for a merge come from a real split through FindSegments, or from
 * WriteSet when the sizes have to be irregular.
 */
#include "engine/copy/copy_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/copy/compare.h"
#include "engine/io/file_system.h"
#include "support/split_with.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace parcella {
namespace {

using testing::Exists;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::SizeOf;
using testing::WriteBytes;

// A 32-bit value, like the segment size the split takes. 2047 * MiB still fits, 2048 * MiB is 2^31
// and does not, so larger products below start with a 64-bit factor such as 4LL.
constexpr std::int32_t MiB = 1048576;

// count starts at -1, which no set can have, so a split that gave up before counting is distinct
// from an empty source with its 0 segments.
struct Split {
  bool ok = false;
  std::int64_t count = -1;
};

// An empty target puts the segments beside the source. Without a list the segment paths go into a
// local set and are dropped. With checksums on, a .sha256 file joins the segments, which the
// folder listings below have to count. Exceptions of the engine pass through to the test.
Split SplitHere(const std::wstring& source, std::int32_t size, const std::wstring& target,
               RecordingView& view, SegmentSet* list = nullptr, bool checksums = true) {
  SegmentSet own;
  Split s;
  s.ok = testing::SplitWith(source, size, s.count, list ? *list : own, view, SystemFileSystem(), target, checksums);
  return s;
}

// Joins the files in the order of the set and does not sort them, so a set in the wrong order
// shows up as wrong content.
std::string Concatenation(const SegmentSet& set) {
  std::string all;
  for (const auto& path : set) all += ReadBytes(path);
  return all;
}

TEST(SplitFile, CutsIntoSegmentsOfTheChosenSize) {
  struct Case {
    std::size_t source;
    std::int32_t segment;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> positions;  // SetPosition calls, block by block
  };
  // Positions count bytes of the whole source, not of the current segment, and end with a reset to
  // 0. A block holds at most 1 MiB and stops at the end of its segment: 5000000 bytes in segments
  // of 2 MiB go as four full blocks and one of 805696, which is all of .003. An empty source has
  // no block and no segment, just the reset.
  const Case cases[] = {
      {0, 1024, {}, {0}},
      {10, 1024, {10}, {10, 0}},
      {3 * MiB, MiB, {MiB, MiB, MiB}, {MiB, 2 * MiB, 3 * MiB, 0}},
      // 1536 KiB segments go in one block of 1 MiB and one of 512 KiB.
      {6 * MiB, 1572864, {1572864, 1572864, 1572864, 1572864},
       {MiB, 1572864, 1572864 + MiB, 2 * 1572864, 2 * 1572864 + MiB, 3 * 1572864,
        3 * 1572864 + MiB, 4 * 1572864, 0}},
      {5000000, 2 * MiB, {2 * MiB, 2 * MiB, 5000000 - 4 * MiB},
       {MiB, 2 * MiB, 3 * MiB, 4 * MiB, 5000000, 0}},
      {25000, 10240, {10240, 10240, 4520}, {10240, 20480, 25000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " bytes in segments of " << c.segment);
    ScratchFolder dir;
    const std::string data = Pattern(c.source);
    WriteBytes(dir / L"movie.avi", data);
    RecordingView view;
    // The blocks of the copy alone: waiting for the last digests pumps
    // events as well.
    const Split s = SplitHere(dir / L"movie.avi", c.segment, L"", view, nullptr, false);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.count, static_cast<std::int64_t>(c.sizes.size()));
    SegmentSet set;
    std::vector<std::wstring> listed;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const std::wstring name = L"movie.avi" + SegmentExtension(static_cast<int>(i + 1));
      set.push_back(dir / name);
      listed.push_back(name);
      EXPECT_EQ(SizeOf(dir / name), c.sizes[i]);
    }
    // A source that divides evenly, such as 3 MiB into segments of 1 MiB, must not end with an
    // empty extra segment.
    EXPECT_FALSE(Exists(dir / (L"movie.avi" + SegmentExtension(static_cast<int>(c.sizes.size() + 1)))));
    EXPECT_EQ(Concatenation(set), data);
    EXPECT_EQ(view.list, listed);
    EXPECT_EQ(view.max, static_cast<std::int64_t>(c.source));
    EXPECT_EQ(view.positions, c.positions);
    // Events are pumped once for each block but not for the closing reset to 0, hence one less
    // than the positions.
    EXPECT_EQ(view.pumps, static_cast<int>(c.positions.size()) - 1);
  }
}

TEST(SplitFile, WritesIntoTheTargetFolderAndReplacesTheOldSet) {
  ScratchFolder source_dir, target_dir;
  WriteBytes(source_dir / L"a.bin", Pattern(10 * 1000));
  RecordingView view;
  ASSERT_TRUE(SplitHere(source_dir / L"a.bin", 1000, target_dir.path(), view).ok);
  EXPECT_EQ(Names(target_dir.path()).size(), 11u);  // with the checksum file
  EXPECT_EQ(Names(source_dir.path()), std::vector<std::wstring>{L"a.bin"});

  // A larger size leaves exactly the new, shorter set.
  SegmentSet list;
  ASSERT_TRUE(SplitHere(source_dir / L"a.bin", 2500, target_dir.path(), view, &list).ok);
  // Four segments of 2500 bytes hold the 10000 bytes. The old .005 to .010 have to be gone,
  // because they would follow on from .004 as if they belonged to the new set.
  EXPECT_EQ(Names(target_dir.path()), (std::vector<std::wstring>{L"a.bin.001", L"a.bin.002", L"a.bin.003",
                                                                 L"a.bin.004", L"a.bin.sha256"}));
  EXPECT_EQ(list.size(), 4u);  // the new set, as written
}

TEST(SplitFile, AnUndeletableOldSegmentStopsTheSplitBeforeAnythingIsWritten) {
#ifdef _WIN32
  if (!testing::ReadOnlyFilesAreProtected()) GTEST_SKIP() << "read-only files are writable here";
#endif
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin", Pattern(5000));
  for (const wchar_t* old : {L"a.bin.001", L"a.bin.003"}) WriteBytes(dir / old, "old");
  // The old .001 and .003 are not expected to survive: deletion goes on past the segment that
  // resists, and the split gives up only afterwards.
  std::vector<std::wstring> expected{L"a.bin", L"a.bin.002"};
#ifdef _WIN32
  // A read-only file cannot be deleted on Windows.
  WriteBytes(dir / L"a.bin.002", "old");
  testing::SetReadOnly(dir / L"a.bin.002", true);
#else
  // Elsewhere a read-only file can be deleted; a filled folder cannot.
  std::filesystem::create_directory(std::filesystem::path(dir / L"a.bin.002"));
  WriteBytes(dir / L"a.bin.002/x", "old");
#endif
  RecordingView view;
  const Split s = SplitHere(dir / L"a.bin", 1000, L"", view);
  EXPECT_FALSE(s.ok);
  // Neither the count nor the view has changed: the split stops before it clears the list or
  // copies a block.
  EXPECT_EQ(s.count, -1);
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(view.clears, 0);
  EXPECT_TRUE(view.positions.empty());
}

TEST(SplitFile, AMissingSourceFailsAndKeepsTheOldSegments) {
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin.001", "only copy");
  RecordingView view;
  // The source has to prove readable before the old set is deleted. In the other order, a mistyped
  // source name would cost the segments that may be the last copy of the data.
  EXPECT_THROW(SplitHere(dir / L"a.bin", 1000, L"", view), IoError);
  EXPECT_EQ(ReadBytes(dir / L"a.bin.001"), "only copy");
}

// What comes back from a CD, a read-only share or an archive: read-only
// sources and segments split, compare and merge; only the target must be
// writable.
TEST(Engines, ReadOnlySourcesAndSegmentsServe) {
  // The merge gets a folder of its own because in dir the name a.bin belongs to the read-only
  // source.
  ScratchFolder dir, out;
  const std::string data = Pattern(2500);
  WriteBytes(dir / L"a.bin", data);
  testing::SetReadOnly(dir / L"a.bin", true);
  RecordingView view;
  ASSERT_TRUE(SplitHere(dir / L"a.bin", 1000, L"", view).ok);
  SegmentSet set;
  FindSegments(dir / L"a.bin.001", L"", set, SystemFileSystem());
  ASSERT_EQ(set.size(), 3u);
  for (const auto& segment : set) testing::SetReadOnly(segment, true);
  EXPECT_EQ(VerifySplit(set, dir / L"a.bin", out / L"Tempdatei.xyz", view, SystemFileSystem()), VerifyOutcome::ContentEqual);
  EXPECT_NO_THROW(MergeSegments(out / L"a.bin", set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(ReadBytes(out / L"a.bin"), data);
  EXPECT_TRUE(CompareFiles(out / L"a.bin", dir / L"a.bin", SystemFileSystem()));
}

// While the split runs, .001 does not exist: a run that is killed leaves
// .002 ... without it, and the checks refuse that. The first segment waits
// under a temporary name in the segment folder.
TEST(SplitFile, TheFirstSegmentGetsItsNameOnlyWhenTheSetIsComplete) {
  ScratchFolder dir, target;
  WriteBytes(dir / L"a.bin", Pattern(5 * MiB));
  RecordingView view;
  std::vector<std::vector<std::wstring>> seen;
  // The set's lock file is there all the time; it is not part of the set.
  const std::wstring lock = TemporaryName(L"a.bin", TemporaryKind::Lock, 0);
  // After each block of the copy: a machine under load also pumps while
  // the split waits for its hashing, which shows no new position.
  std::size_t positions = 0;
  // Runs in the middle of the split, so each listing shows the folder between two blocks. The
  // lambda holds its locals by reference; they are declared before the split starts and outlive
  // it.
  view.on_block = [&] {
    if (view.positions.size() == positions) return;
    positions = view.positions.size();
    std::vector<std::wstring> names = Names(target.path());
    std::erase(names, lock);
    seen.push_back(names);
  };
  ASSERT_TRUE(SplitHere(dir / L"a.bin", 2 * MiB, target.path(), view).ok);
  ASSERT_EQ(seen.size(), 5u);  // two blocks for each full segment, one for the last
  const std::wstring temporary = TemporaryName(L"a.bin", TemporaryKind::FirstSegment, 0);
  // Blocks 1 and 2 fill the first segment, 3 and 4 the second, and 5 is the last. After block 2
  // the first segment is full and still has its temporary name. It keeps that name after block 5,
  // when .002 and .003 already stand under their own.
  EXPECT_EQ(seen[1], std::vector<std::wstring>{temporary});
  EXPECT_EQ(seen.back(), (std::vector<std::wstring>{L"a.bin.002", L"a.bin.003", temporary}));
  EXPECT_EQ(Names(target.path()),
            (std::vector<std::wstring>{L"a.bin.001", L"a.bin.002", L"a.bin.003", L"a.bin.sha256"}));
  EXPECT_EQ(temporary.size(), 18u);  // fixed, whatever the file's name
  EXPECT_EQ(TemporaryName(std::wstring(200, L'x'), TemporaryKind::Merge, 42).size(), 18u);
}

// A killed split leaves segments from .002 on and its temporary first
// segment, a killed merge its temporary file: the next split or merge of
// that file removes them. A temporary file that a running process still
// holds stays.
TEST(Engines, LeftoversOfKilledRunsGoWithTheNextRunLiveOnesStay) {
  ScratchFolder dir;
  const std::string data = Pattern(2500);
  WriteBytes(dir / L"a.bin", data);
  const std::wstring split_left = dir / TemporaryName(L"a.bin", TemporaryKind::FirstSegment, 0);
  // The last argument is the slot number. With slots 1 and 2 unused, a leftover in slot 3 shows
  // that the clean-up does not stop at the first free slot.
  const std::wstring merge_left = dir / TemporaryName(L"a.bin", TemporaryKind::Merge, 3);
  WriteBytes(split_left, "half a segment");
  WriteBytes(dir / L"a.bin.002", "half a set");
  WriteBytes(merge_left, "half a merge");
  // A leftover belongs to the file whose name went into it, so runs on a.bin must leave this one
  // alone.
  WriteBytes(dir / TemporaryName(L"b.bin", TemporaryKind::Merge, 0), "another file's");
  // The open File is what marks the temporary file as held. It gets slot 0 although split_left
  // also has number 0, because slots are counted separately for each kind.
  File live = CreateTemporary(SystemFileSystem(), dir.path(), L"a.bin", TemporaryKind::Merge);
  const std::wstring live_name = FileNameOf(live.path());
  EXPECT_EQ(live_name, TemporaryName(L"a.bin", TemporaryKind::Merge, 0));

  RecordingView view;
  ASSERT_TRUE(SplitHere(dir / L"a.bin", 1000, L"", view).ok);
  std::vector<std::wstring> expected{L"a.bin",    L"a.bin.001", L"a.bin.002", L"a.bin.003",
                                     L"a.bin.sha256", live_name,
                                     TemporaryName(L"b.bin", TemporaryKind::Merge, 0)};
  // The listing is compared in sorted order, and the generated names can fall anywhere among the
  // others.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  SegmentSet set;
  FindSegments(dir / L"a.bin.001", L"", set, SystemFileSystem());
  EXPECT_EQ(Concatenation(set), data);

  // The merge beside the live temporary file takes the next slot and leaves
  // the live one alone.
  WriteBytes(merge_left, "half a merge");
  // The split removed the leftover in slot 3, so it was planted again. One merge now meets both
  // cases: the held file in slot 0 stays, the abandoned one in slot 3 goes.
  ASSERT_NO_THROW(MergeSegments(dir / L"a.bin", set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(ReadBytes(dir / L"a.bin"), data);
  EXPECT_TRUE(Exists(dir / live_name));
  EXPECT_FALSE(Exists(merge_left));
  live.Close();
  ASSERT_NO_THROW(MergeSegments(dir / L"a.bin", set, view, nullptr, SystemFileSystem()));
  EXPECT_FALSE(Exists(dir / live_name));  // no longer held: a leftover now
}

TEST(SplitFile, RefusesSizesTheSetCannotHold) {
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin", Pattern(100));
  WriteBytes(dir / L"a.bin.001", "old");
  RecordingView view;
  SegmentSet named;
  // The limit lies between the first and the last case: 100 bytes in segments of 1 would need 100
  // segments, in segments of 2 they need 50. Too many segments give false and leave the list
  // empty, while a size of 0 is an invalid argument and throws.
  EXPECT_FALSE(SplitHere(dir / L"a.bin", 1, L"", view, &named).ok);  // 100 segments: refused
  EXPECT_TRUE(named.empty());
  EXPECT_THROW(SplitHere(dir / L"a.bin", 0, L"", view), std::invalid_argument);
  // Has to be checked before the next split, which succeeds and replaces .001.
  EXPECT_EQ(ReadBytes(dir / L"a.bin.001"), "old");
  EXPECT_TRUE(SplitHere(dir / L"a.bin", 2, L"", view).ok);  // 50 segments
}

TEST(SplitFile, AMissingTargetFolderIsAnIoError) {
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin", Pattern(100));
  RecordingView view;
  // Ten segments are within the limit, so the failure comes from the folder. It is raised as an
  // error and not returned as false, the answer for a set that is refused.
  EXPECT_THROW(SplitHere(dir / L"a.bin", 10, dir / testing::Native(L"missing\\"), view), IoError);
  EXPECT_EQ(ReadBytes(dir / L"a.bin"), Pattern(100));
}

// Writes part i as x.bin with the extension for i + 1 and returns the paths in that order. No
// split is involved, so the parts may have sizes that a split would never produce, such as an
// empty one in the middle.
SegmentSet WriteSet(const ScratchFolder& dir, const std::vector<std::string>& parts) {
  SegmentSet set;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    set.push_back(dir / (L"x.bin" + SegmentExtension(static_cast<int>(i + 1))));
    WriteBytes(set.back(), parts[i]);
  }
  return set;
}

TEST(MergeSegments, WritesTheEntriesInListOrderAndReplacesTheTarget) {
  ScratchFolder dir;
  const std::vector<std::string> parts{Pattern(MiB, 1), Pattern(MiB + 3, 2), "", Pattern(17, 3)};
  SegmentSet set = WriteSet(dir, parts);
  // The list now reads .001, .004, .003, .002, so a merge that sorted by name would give other
  // content.
  std::swap(set[1], set[3]);  // whatever the order, the list's order counts
  WriteBytes(dir / L"x.bin", "an older file");
  RecordingView view;
  EXPECT_NO_THROW(MergeSegments(dir / L"x.bin", set, view, nullptr, SystemFileSystem()));
  EXPECT_EQ(ReadBytes(dir / L"x.bin"), parts[0] + parts[3] + parts[2] + parts[1]);
  // In list order the sizes are 1 MiB, 17, 0 and 1 MiB + 3. A read of less than 1 MiB ends its
  // segment: the 17 bytes take one read, and the empty segment takes one of 0 bytes, which repeats
  // the position MiB + 17. The last segment takes two reads and ends at 2 MiB + 20.
  EXPECT_EQ(view.max, 2 * MiB + 20);
  // A full first block costs one extra read of 0 bytes.
  EXPECT_EQ(view.positions, (std::vector<std::int64_t>{MiB, MiB, MiB + 17, MiB + 17, 2 * MiB + 17,
                                                       2 * MiB + 20, 0}));
  EXPECT_TRUE(view.list.empty());
  EXPECT_EQ(Names(dir.path()).size(), 5u);  // no temporary file left
}

TEST(MergeSegments, AReadOnlyTargetFailsAndStaysAsItWas) {
  if (!testing::ReadOnlyFilesAreProtected()) GTEST_SKIP() << "read-only files are writable here";
  ScratchFolder dir;
  const SegmentSet set = WriteSet(dir, {"abc", "d"});
  WriteBytes(dir / L"x.bin", "keep me");
  testing::SetReadOnly(dir / L"x.bin", true);
  RecordingView view;
  EXPECT_THROW(MergeSegments(dir / L"x.bin", set, view, nullptr, SystemFileSystem()), IoError);
  EXPECT_EQ(ReadBytes(dir / L"x.bin"), "keep me");
  // Two segments and the target: the failed merge has taken its temporary file away again.
  EXPECT_EQ(Names(dir.path()).size(), 3u);
}

TEST(MergeSegments, ASegmentThatVanishesMidwayLeavesTheOldTargetIntact) {
  ScratchFolder dir;
  const SegmentSet set = WriteSet(dir, {Pattern(1000, 1), Pattern(1000, 2), Pattern(500, 3)});
  WriteBytes(dir / L"x.bin", "the only good copy");
  RecordingView view;
  // The third segment disappears after the first block, while the merge is still busy with the
  // earlier ones. Later calls do no harm, since removing a path that no longer exists returns
  // false and does not throw.
  view.on_block = [&] { std::filesystem::remove(std::filesystem::path(set[2])); };
  EXPECT_THROW(MergeSegments(dir / L"x.bin", set, view, nullptr, SystemFileSystem()), IoError);
  EXPECT_EQ(ReadBytes(dir / L"x.bin"), "the only good copy");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"x.bin", L"x.bin.001", L"x.bin.002"}));

  // Without an old target, nothing is left behind either.
  std::filesystem::remove(std::filesystem::path(dir / L"x.bin"));
  // set still names the third segment, which has been gone since the first merge, so this one
  // fails as well. With no old target, a partial x.bin would show up in the listing.
  EXPECT_THROW(MergeSegments(dir / L"x.bin", set, view, nullptr, SystemFileSystem()), IoError);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"x.bin.001", L"x.bin.002"}));
}

#ifdef _WIN32
TEST(Engines, ALockedFileIsAnIoError) {
  ScratchFolder dir;
  const SegmentSet set = WriteSet(dir, {"abc", "de"});
  WriteBytes(dir / L"x.bin", "keep me");
  // Another program holds the file without sharing it.
  const HANDLE lock = ::CreateFileW(set[1].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  RecordingView view;
  // A plain try block instead of EXPECT_THROW, because the error itself is examined: it has to
  // carry the system's code and the path of the locked segment, not that of the target.
  try {
    MergeSegments(dir / L"x.bin", set, view, nullptr, SystemFileSystem());
    ADD_FAILURE() << "merge of a locked segment succeeded";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code_value(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(e.path(), set[1]);
  }
  EXPECT_EQ(ReadBytes(dir / L"x.bin"), "keep me");
  std::int64_t count = 0;
  SegmentSet list;
  // The same lock, now on the source of a split. The handle must stay open until after this call.
  EXPECT_THROW(testing::SplitWith(set[1], 1, count, list, view), IoError);
  ::CloseHandle(lock);
}
#endif

TEST(Engines, AFullDiskIsAnIoErrorAndLosesNoExistingFile) {
  // A folder on a tiny file system of its own, given by the test run.
  const std::wstring disk = testing::FolderFromEnvironment("PARCELLA_FULL_DISK");
  if (disk.empty()) {
    GTEST_SKIP() << "PARCELLA_FULL_DISK names no small file system (the test run mounts one as root)";
  }
  const std::wstring full = disk + L"engines" + kSeparator;
  std::filesystem::remove_all(std::filesystem::path(full));
  std::filesystem::create_directory(std::filesystem::path(full));
  // A destructor does the clearing because a failed ASSERT returns from the test at once, and the
  // small disk outlives the test run's scratch folders.
  struct Cleanup {
    std::wstring folder;
    ~Cleanup() { std::filesystem::remove_all(std::filesystem::path(folder)); }
  } cleanup{full};
  const auto capacity = std::filesystem::space(std::filesystem::path(full)).capacity;
  ASSERT_LT(capacity, 64u * MiB) << "PARCELLA_FULL_DISK is not a small file system";
  // Based on the capacity and not on the free space, so the data cannot fit however empty the disk
  // is. The check above keeps it under 66 MiB, which matters since all of it is held in memory.
  const std::size_t too_big = static_cast<std::size_t>(capacity) + 2 * MiB;

  ScratchFolder dir;
  const std::string data = Pattern(too_big);
  WriteBytes(dir / L"big.bin", data);
  WriteBytes(full + L"keep.bin", "existing file");
  RecordingView view;
  // Split into the full folder.
  EXPECT_THROW(SplitHere(dir / L"big.bin", MiB, full, view), IoError);
  EXPECT_EQ(ReadBytes(dir / L"big.bin"), data);
  EXPECT_EQ(ReadBytes(full + L"keep.bin"), "existing file");
  // Removes whatever the failed split has left. Otherwise the listing at the end could not show
  // that the merge leaves nothing of its own behind.
  for (const auto& name : Names(full)) {
    if (name != L"keep.bin") std::filesystem::remove(std::filesystem::path(full + name));
  }
  // Merge onto an existing file in the full folder.
  ASSERT_TRUE(SplitHere(dir / L"big.bin", 4 * MiB, L"", view).ok);
  SegmentSet set;
  FindSegments(dir / L"big.bin.001", L"", set, SystemFileSystem());
  EXPECT_THROW(MergeSegments(full + L"keep.bin", set, view, nullptr, SystemFileSystem()), IoError);
  EXPECT_EQ(ReadBytes(full + L"keep.bin"), "existing file");
  EXPECT_EQ(Names(full), std::vector<std::wstring>{L"keep.bin"});
}

// Reads `n` bytes at `offset` without loading the whole file.
std::string ReadAt(const std::wstring& path, std::int64_t offset, std::size_t n) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  in.seekg(offset);
  // The string starts as n zero bytes, so a read past the end of the file yields zeros in the tail
  // and the comparison fails on content, not on length.
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  return bytes;
}

void WriteAt(const std::wstring& path, std::int64_t offset, const std::string& bytes) {
  // Opening for reading as well as writing keeps the existing content; std::ios::out alone would
  // truncate the file to nothing. The file must therefore exist already.
  std::fstream out(std::filesystem::path(path), std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(Engines, ASourceAbove4GiBSplitsAndMergesWith64BitCounts) {
  if (std::getenv("PARCELLA_SKIP_BIG") != nullptr) GTEST_SKIP() << "PARCELLA_SKIP_BIG is set";
  // 4099 MiB + 5 bytes, which cut down to 32 bits would look like 3 MiB + 5. Two segments of 2047
  // MiB, the largest whole number of MiB in a signed 32-bit size, leave 5 MiB + 5 bytes for .003.
  constexpr std::int64_t kSize = 4LL * 1024 * MiB + 3 * MiB + 5;
  constexpr std::int32_t kSegment = 2047 * MiB;
  ScratchFolder dir;
  // At its peak the disk holds the segments and one full copy of the source, which is 2 * kSize.
  // Another 1 GiB is kept as a reserve.
  if (std::filesystem::space(std::filesystem::path(dir.path())).available <
      static_cast<std::uintmax_t>(2 * kSize + 1024LL * MiB)) {
    GTEST_SKIP() << "needs about 10 GB free in the temporary folder";
  }
  const std::wstring source = dir / L"huge.img";
  testing::MakeSparse(source, kSize);
  // Each mark sits where an offset could go wrong. "seam" has two bytes in .001 and two in .002,
  // "4GiB" has one byte below the 32-bit boundary and three above it, and "tail" is the very end.
  const std::pair<std::int64_t, std::string> marks[] = {
      {0, "head"}, {kSegment - 2, "seam"}, {4LL * 1024 * MiB - 1, "4GiB"}, {kSize - 4, "tail"}};
  for (const auto& [offset, text] : marks) WriteAt(source, offset, text);

  RecordingView view;
  const Split s = SplitHere(source, kSegment, L"", view);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(view.max, kSize);
  ASSERT_GE(view.positions.size(), 2u);
  // The last position is the reset to 0, so the one before it is the end of the copy. The size
  // check above keeps this index in range.
  EXPECT_EQ(view.positions[view.positions.size() - 2], kSize);
  EXPECT_EQ(SizeOf(dir / L"huge.img.003"), kSize - 2LL * kSegment);
  // The same place as the "tail" mark, counted from the start of .003: 5 MiB + 1.
  EXPECT_EQ(ReadAt(dir / L"huge.img.003", kSize - 4 - 2LL * kSegment, 4), "tail");

  SegmentSet set;
  FindSegments(dir / L"huge.img.001", L"", set, SystemFileSystem());
  ASSERT_TRUE(CheckSequence(set) && CheckSizes(set, SystemFileSystem()));
  EXPECT_EQ(TotalSize(set, SystemFileSystem()), kSize);
  // Frees the space the merged file needs, and makes sure that the marks read at the end come from
  // the segments and not from the original file.
  std::filesystem::remove(std::filesystem::path(source));
  RecordingView merge_view;
  ASSERT_NO_THROW(MergeSegments(source, set, merge_view, nullptr, SystemFileSystem()));
  EXPECT_EQ(merge_view.max, kSize);
  EXPECT_EQ(merge_view.positions[merge_view.positions.size() - 2], kSize);
  EXPECT_EQ(SizeOf(source), kSize);
  for (const auto& [offset, text] : marks) EXPECT_EQ(ReadAt(source, offset, text.size()), text) << offset;
}

}  // namespace
}  // namespace parcella
