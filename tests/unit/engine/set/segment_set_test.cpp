/*
 * Checks how a split file's segments are named, found, checked and deleted. The string helpers and
 * the sequence check work on path text alone, while finding, sizing and deleting run against real
 * files in scratch folders that each test fills for itself. FindSegments and DeleteSegments hand
 * their matches back through a list that the caller passes in, so several tests start with a stale
 * entry or reuse a list to see that old contents go. Finding is looser than checking: a found list
 * may have gaps, which CheckSequence then rejects.
 */
#include "engine/set/segment_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "engine/io/file_system.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Native;
using testing::ScratchFolder;
using testing::WriteBytes;

TEST(SegmentExtension, KeepsTheLastThreeDigits) {
  // The result is as if zeros stood before the number and the last three characters were kept:
  // 1234 gives .234 and -5 gives .0-5. From 1000 on the names repeat, 1000 sharing .000 with 0, so
  // the extension alone does not identify a segment beyond 999.
  const std::pair<int, const wchar_t*> cases[] = {
      {1, L".001"}, {9, L".009"}, {42, L".042"}, {99, L".099"},
      {100, L".100"}, {1000, L".000"}, {1234, L".234"}, {-5, L".0-5"}};
  for (const auto& [n, expected] : cases) EXPECT_EQ(SegmentExtension(n), expected) << n;
}

TEST(PathPieces, SplitAtTheLastSeparator) {
  struct Case {
    std::wstring path, extension, name, folder, stripped;
  };
  // A dot counts as the start of an extension only after the last separator, so C:\in.d\file has
  // none and stripping leaves it whole. A trailing dot is an extension of its own, which stripping
  // removes.
  const Case cases[] = {
      {L"C:\\in\\x.tar.gz", L".gz", L"x.tar.gz", L"C:\\in\\", L"C:\\in\\x.tar"},
      {L"C:\\in.d\\file", L"", L"file", L"C:\\in.d\\", L"C:\\in.d\\file"},
      {L"C:\\in\\data", L"", L"data", L"C:\\in\\", L"C:\\in\\data"},
      {L"C:\\x\\data.", L".", L"data.", L"C:\\x\\", L"C:\\x\\data"},
      {L"movie.avi.007", L".007", L"movie.avi.007", L"", L"movie.avi"},
  };
  for (const Case& c : cases) {
    const std::wstring path = Native(c.path);
    EXPECT_EQ(ExtensionOf(path), c.extension) << path;
    EXPECT_EQ(FileNameOf(path), c.name) << path;
    // Folder and stripped path still hold separators, so the expected text goes through Native as
    // the input did; extension and name hold none and are compared as written.
    EXPECT_EQ(FolderOf(path), Native(c.folder)) << path;
    EXPECT_EQ(StripExtension(path), Native(c.stripped)) << path;
  }
}

#ifdef _WIN32
TEST(PathPieces, TheDriveColonSeparatesToo) {
  EXPECT_EQ(FileNameOf(L"C:x.bin"), L"x.bin");
  EXPECT_EQ(FolderOf(L"C:x.bin"), L"C:");
  // The dot lies before the colon and so belongs to the drive part, not to the file name.
  EXPECT_EQ(ExtensionOf(L"C.d:file"), L"");
}
#endif

// Files named by extension only, written in the given order with the given sizes.
SegmentSet MakeFiles(const ScratchFolder& dir, const std::wstring& base,
                     const std::vector<std::pair<std::wstring, std::size_t>>& files) {
  SegmentSet set;
  for (const auto& [extension, size] : files) {
    // With an empty base the extension is the complete file name, which lets a test mix unrelated
    // names in one call.
    WriteBytes(dir / (base + extension), std::string(size, 'x'));
    // The returned set keeps the order of the argument, not number order.
    set.push_back(dir / (base + extension));
  }
  return set;
}

TEST(CheckSequence, WantsOneTwoThreeInListOrder) {
  struct Case {
    std::vector<std::wstring> extensions;
    bool passes;
  };
  // An empty list fails, as does a start at .000 or .002, a gap, a repeat, a swapped pair, or an
  // ending that is not three digits.
  const Case cases[] = {
      {{}, false},
      {{L".001"}, true},
      {{L".001", L".002", L".003"}, true},
      {{L".002", L".001"}, false},
      {{L".001", L".003"}, false},
      {{L".000", L".001", L".002"}, false},
      {{L".001", L".0ab"}, false},
      {{L".001", L".001"}, false},
      {{L".001", L".0"}, false},
      {{L".002"}, false},
  };
  for (const Case& c : cases) {
    SegmentSet set;
    // No such files exist: the check reads the names only.
    for (const auto& e : c.extensions) set.push_back(Native(L"C:\\in\\movie.avi") + e);
    EXPECT_EQ(CheckSequence(set), c.passes) << ::testing::PrintToString(set);
  }
}

TEST(CheckSizes, AllEqualButTheLastWhichIsNotLarger) {
  struct Case {
    std::vector<std::size_t> sizes;
    bool passes;
  };
  // An empty list passes here although CheckSequence refuses it, so this check alone does not show
  // that there is a set. In 10, 8, 8 the last is no larger than the one before it, but the middle
  // one differs from the first, so it fails.
  const Case cases[] = {
      {{}, true},           {{7}, true},          {{10, 4}, true},
      {{10, 10}, true},     {{10, 0}, true},      {{4, 10}, false},
      {{10, 10, 4}, true},  {{10, 10, 12}, false}, {{10, 8, 4}, false},
      {{0, 0, 0}, true},    {{10, 8, 8}, false},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    std::vector<std::pair<std::wstring, std::size_t>> files;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      files.emplace_back(SegmentExtension(static_cast<int>(i + 1)), c.sizes[i]);
    }
    const SegmentSet set = MakeFiles(dir, L"a.bin", files);
    EXPECT_EQ(CheckSizes(set, SystemFileSystem()), c.passes) << ::testing::PrintToString(c.sizes);
    // The total is also right for sets that fail the size check: 4 and 10 still add up to 14.
    EXPECT_EQ(TotalSize(set, SystemFileSystem()), [&] {
      std::int64_t sum = 0;
      for (auto s : c.sizes) sum += static_cast<std::int64_t>(s);
      return sum;
    }());
  }
}

TEST(FindSegments, ReturnsTheSetInNumberOrderWhateverTheCreationOrder) {
  ScratchFolder dir;
  // Created out of order, as FAT would also list them.
  MakeFiles(dir, L"movie.avi", {{L".003", 1}, {L".001", 1}, {L".010", 1}, {L".002", 1}});
  // None of these belongs to the set: the source itself, a four-digit ending, .100, which lacks
  // the leading zero, and another file's segment.
  MakeFiles(dir, L"", {{L"movie.avi", 1}, {L"movie.avi.1000", 1}, {L"movie.avi.100", 1},
                        {L"other.avi.001", 1}});
  SegmentSet list{L"stale entry"};
  FindSegments(dir / L"movie.avi.002", L"", list, SystemFileSystem());
  // .010 is listed straight after .003: the gap is not an error at this stage.
  EXPECT_EQ(list, (SegmentSet{dir / L"movie.avi.001", dir / L"movie.avi.002",
                              dir / L"movie.avi.003", dir / L"movie.avi.010"}));
}

TEST(FindSegments, SourcePlusZeroFindsTheSourcesSetAlsoWithoutExtension) {
  ScratchFolder dir;
  MakeFiles(dir, L"data", {{L".001", 1}, {L".002", 1}});
  SegmentSet list;
  // No data.000 exists. The argument only supplies folder and base name, its last extension being
  // replaced, so a source without an extension needs one added before the call.
  FindSegments(dir / L"data.000", L"", list, SystemFileSystem());
  EXPECT_EQ(list, (SegmentSet{dir / L"data.001", dir / L"data.002"}));
  FindSegments(dir / L"data.001", L"", list, SystemFileSystem());
  EXPECT_EQ(list.size(), 2u);
}

TEST(FindSegments, LooksOnlyInTheTargetFolderWhenOneIsSet) {
  ScratchFolder source_dir, target_dir;
  MakeFiles(source_dir, L"movie.avi", {{L".001", 1}, {L".002", 1}});
  SegmentSet list{L"stale entry"};
  // The source folder holds two matching segments, yet the result is empty: there is no fallback
  // from the target folder to the source's.
  FindSegments(source_dir / L"movie.avi.001", target_dir.path(), list, SystemFileSystem());
  EXPECT_TRUE(list.empty());
  MakeFiles(target_dir, L"movie.avi", {{L".001", 1}});
  FindSegments(source_dir / L"movie.avi.001", target_dir.path(), list, SystemFileSystem());
  EXPECT_EQ(list, SegmentSet{target_dir / L"movie.avi.001"});
}

TEST(FindSegments, AMissingFolderGivesAnEmptyList) {
  ScratchFolder dir;
  SegmentSet list{L"stale entry"};
  // A folder that is not there counts as one without matches: nothing is thrown, and the old entry
  // is still cleared.
  FindSegments(dir / Native(L"nowhere\\x.bin.001"), L"", list, SystemFileSystem());
  EXPECT_TRUE(list.empty());
}

#ifdef _WIN32
TEST(FindSegments, IgnoresCaseOnWindows) {
  ScratchFolder dir;
  MakeFiles(dir, L"", {{L"MOVIE.AVI.002", 1}, {L"movie.avi.001", 1}});
  SegmentSet list;
  FindSegments(dir / L"Movie.Avi.001", L"", list, SystemFileSystem());
  // The number decides the order, whatever the case of the name, and each path keeps the spelling
  // found on disk.
  EXPECT_EQ(list, (SegmentSet{dir / L"movie.avi.001", dir / L"MOVIE.AVI.002"}));
}

// Case is ignored for every letter, as the file system does, not only A to Z.
TEST(SameFileName, IgnoresCaseAsTheFileSystemDoes) {
  const std::tuple<std::wstring, std::wstring, bool> cases[] = {
      {L"\u00DCbung.avi", L"\u00FCbung.avi", true},
      {L"\u00C6\u00D8\u00C5", L"\u00E6\u00F8\u00E5", true},
      {L"\u03A9MEGA", L"\u03C9mega", true},
      {L"\u0414\u0410\u041D\u041D\u042B\u0415", L"\u0434\u0430\u043D\u043D\u044B\u0435", true},
      {L"Stra\u00DFe", L"STRASSE", false},  // one name per character, no expansion
      {L"a.bin", L"a.bin ", false},
      {L"\u00FCbung", L"ubung", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(SameFileName(a, b), same) << a.size() << " " << b.size();
}

TEST(FindSegments, IgnoresCaseOfEveryLetterOnWindows) {
  ScratchFolder dir;
  MakeFiles(dir, L"\u00DCbung.avi", {{L".001", 4}, {L".002", 4}, {L".003", 4}, {L".004", 2}});
  SegmentSet list;
  FindSegments(dir / L"\u00FCbung.avi.000", L"", list, SystemFileSystem());
  EXPECT_EQ(list.size(), 4u);
  EXPECT_TRUE(CheckSequence(list));

  // Splitting \u00FCbung.avi again first removes all of its old segments, so
  // none is left behind for a later restore to append.
  EXPECT_EQ(DeleteSegments(dir / L"\u00FCbung.avi", L"", list, SystemFileSystem()), L"");
  EXPECT_EQ(testing::Names(dir.path()), std::vector<std::wstring>{});
}
#else
TEST(SameFileName, ComparesExactlyWhereTheFileSystemDoes) {
  EXPECT_TRUE(SameFileName(L"a.bin", L"a.bin"));
  // Names differing only in case are two files here, so treating them as one would mix two sets.
  EXPECT_FALSE(SameFileName(L"A.bin", L"a.bin"));
  EXPECT_FALSE(SameFileName(L"\u00DCbung", L"\u00FCbung"));
}
#endif

TEST(DeleteSegments, RemovesExactlyTheMatchesOfTheSource) {
  ScratchFolder dir;
  // A match is the source's name, then .0 and exactly two more characters. That takes .0zz, which
  // CheckSequence would not accept as a number, and spares .1, .01 and .0011.
  MakeFiles(dir, L"", {{L"a.bin", 1}, {L"a.bin.001", 1}, {L"a.bin.002", 1}, {L"a.bin.0zz", 1},
                        {L"b.bin.001", 1}, {L"a.bin.1", 1}, {L"a.bin.01", 1}, {L"a.bin.0011", 1}});
  SegmentSet list;
  EXPECT_EQ(DeleteSegments(dir / L"a.bin", L"", list, SystemFileSystem()), L"");
  EXPECT_EQ(list.size(), 3u);  // the window's list now names what was there
  EXPECT_EQ(testing::Names(dir.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.0011", L"a.bin.01",
                                                                    L"a.bin.1", L"b.bin.001"}));
}

TEST(DeleteSegments, NamesWhatCouldNotBeDeletedAndDeletesTheRest) {
  ScratchFolder dir;
  MakeFiles(dir, L"a.bin", {{L".001", 1}, {L".003", 1}});
  std::filesystem::create_directory(std::filesystem::path(dir / L"a.bin.002"));
  // The content keeps the folder from being removed even by a call that deletes empty folders.
  WriteBytes(dir / Native(L"a.bin.002\\inside"), "x");  // a folder that matches
  SegmentSet list;
  // The failure at .002 does not stop the run: .003 is deleted after it, and the result names the
  // entry left over, without its folder.
  EXPECT_EQ(DeleteSegments(dir / L"a.bin", L"", list, SystemFileSystem()), L"a.bin.002");
  EXPECT_EQ(testing::Names(dir.path()), std::vector<std::wstring>{L"a.bin.002"});
}

TEST(FileSize64, ComesFromTheListing) {
  ScratchFolder dir;
  WriteBytes(dir / L"f", std::string(1234, 'x'));
  EXPECT_EQ(FileSize64(dir / L"f", SystemFileSystem()), 1234);
  // A missing file reports 0, just as an empty one would, so the size cannot serve as a test for
  // existence.
  EXPECT_EQ(FileSize64(dir / L"missing", SystemFileSystem()), 0);
}

}  // namespace
}  // namespace parcella
