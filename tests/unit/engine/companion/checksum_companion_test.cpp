// The checksum file in the engines: written by every split, checked by a
// merge of a set that has one.
#include "engine/companion/checksum_companion.h"
#include "engine/operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/companion/checksum_file.h"
#include "engine/copy/compare.h"
#include "engine/io/file_system.h"
#include "support/faulty_file_system.h"
#include "support/split_with.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Exists;
using testing::Names;
using testing::Pattern;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScratchFolder;
using testing::WriteBytes;

Sha256Digest DigestOf(const std::string& data) {
  Sha256 hash;
  hash.Update(std::as_bytes(std::span(data)));
  return hash.Finish();
}

// The checksum file's text for these segment contents of `name`, with the
// record of the source's modification time `modified`.
std::string ChecksumsFor(const std::wstring& name, const std::vector<std::string>& parts,
                         const std::optional<FileTime>& modified = std::nullopt) {
  std::vector<ChecksumEntry> entries;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    entries.push_back({name + SegmentExtension(static_cast<std::int32_t>(i + 1)), DigestOf(parts[i])});
  }
  return FormatChecksums(entries, modified);
}

std::vector<std::string> Cut(const std::string& data, std::size_t size) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at < data.size(); at += size) parts.push_back(data.substr(at, size));
  return parts;
}

TEST(SplitChecksums, EverySplitWritesTheChecksumFileOfItsSegments) {
  struct Case {
    std::size_t source;
    std::int32_t segment;
    bool into_target;
  };
  const Case cases[] = {
      {10, 1024, false},
      {25000, 10240, false},
      {3 * 1048576 + 5, 1048576, true},
      {99 * 100, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " bytes in segments of " << c.segment);
    ScratchFolder dir, target;
    const std::string data = Pattern(c.source);
    WriteBytes(dir / L"film.mkv", data);
    const std::wstring folder = c.into_target ? target.path() : dir.path();
    RecordingView view;
    SegmentSet list;
    std::int64_t count = 0;
    ASSERT_TRUE(testing::SplitWith(dir / L"film.mkv", c.segment, count, list, view, SystemFileSystem(), c.into_target ? target.path() : L""));
    EXPECT_EQ(ReadBytes(folder + L"film.mkv.sha256"),
              ChecksumsFor(L"film.mkv", Cut(data, c.segment), testing::ModifiedTimeOf(dir / L"film.mkv")));
    // Only segments are listed as created.
    EXPECT_EQ(view.list.size(), static_cast<std::size_t>(count));
    for (const std::wstring& name : view.list) EXPECT_NE(name, L"film.mkv.sha256");
    EXPECT_EQ(Names(folder).size(), static_cast<std::size_t>(count) + (c.into_target ? 1 : 2));
    EXPECT_EQ(view.positions.back(), 0);
  }
}

TEST(SplitChecksums, AnEmptyFileHasNoSetAndNoChecksumFile) {
  ScratchFolder dir;
  WriteBytes(dir / L"leer.txt", "");
  WriteBytes(dir / L"leer.txt.sha256", "old");
  RecordingView view;
  SegmentSet list;
  std::int64_t count = -1;
  ASSERT_TRUE(testing::SplitWith(dir / L"leer.txt", 10, count, list, view));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"leer.txt"});
}

TEST(SplitChecksums, TheOldChecksumFileGoesWithTheOldSegments) {
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin", Pattern(5000, 2));
  WriteBytes(dir / L"a.bin.001", "old");
  WriteBytes(dir / L"a.bin.sha256", "old checksums");
  WriteBytes(dir / L"b.bin.sha256", "another file's");
  RecordingView view;
  SegmentSet list;
  std::int64_t count = 0;
  ASSERT_TRUE(testing::SplitWith(dir / L"a.bin", 2500, count, list, view, SystemFileSystem(), L"", false));
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::wstring>{L"a.bin", L"a.bin.001", L"a.bin.002", L"b.bin.sha256"}));
  ASSERT_TRUE(testing::SplitWith(dir / L"a.bin", 1000, count, list, view));
  EXPECT_EQ(ReadBytes(dir / L"a.bin.sha256"),
            ChecksumsFor(L"a.bin", Cut(Pattern(5000, 2), 1000), testing::ModifiedTimeOf(dir / L"a.bin")));
  EXPECT_EQ(ReadBytes(dir / L"b.bin.sha256"), "another file's");
}

TEST(SplitChecksums, ASplitThatFailsLeavesNoChecksumFile) {
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin", Pattern(5000));
  RecordingView view;
  // A folder appears where the third segment is to go.
  view.on_block = [&] { std::filesystem::create_directories(std::filesystem::path(dir / L"a.bin.003")); };
  SegmentSet list;
  std::int64_t count = 0;
  EXPECT_THROW(testing::SplitWith(dir / L"a.bin", 1000, count, list, view), IoError);
  EXPECT_FALSE(Exists(dir / L"a.bin.sha256"));
  for (const std::wstring& name : Names(dir.path())) EXPECT_EQ(name.find(L".sha256"), std::wstring::npos) << name;
}

TEST(SplitChecksums, AnOldChecksumFileThatCannotGoStopsTheSplit) {
#ifdef _WIN32
  if (!testing::ReadOnlyFilesAreProtected()) GTEST_SKIP() << "read-only files are writable here";
#endif
  ScratchFolder dir;
  WriteBytes(dir / L"a.bin", Pattern(5000));
#ifdef _WIN32
  WriteBytes(dir / L"a.bin.sha256", "old");
  testing::SetReadOnly(dir / L"a.bin.sha256", true);
#else
  std::filesystem::create_directory(std::filesystem::path(dir / L"a.bin.sha256"));
  WriteBytes(dir / testing::Native(L"a.bin.sha256\\x"), "old");
#endif
  RecordingView view;
  SegmentSet list;
  std::int64_t count = 0;
  EXPECT_FALSE(testing::SplitWith(dir / L"a.bin", 1000, count, list, view));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::wstring>{L"a.bin", L"a.bin.sha256"}));
}

// A set of x.bin in `dir` with its checksum file, as a split writes it.
struct CheckedSet {
  ScratchFolder dir;
  std::string data = Pattern(5 * 4000 + 1234, 7);
  std::vector<std::string> parts = Cut(data, 4000);
  SegmentSet set;

  CheckedSet() {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      set.push_back(dir / (L"x.bin" + SegmentExtension(static_cast<std::int32_t>(i + 1))));
      WriteBytes(set.back(), parts[i]);
    }
    WriteBytes(dir / L"x.bin.sha256", ChecksumsFor(L"x.bin", parts));
  }
  // One byte of segment `i` changed, its size the same.
  void Flip(std::size_t i, std::size_t at) {
    std::string bytes = parts[i];
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    WriteBytes(set[i], bytes);
  }
};

// The checked merge as the window runs it: the set stays.
struct CheckedMerge {
  std::optional<SetRefusal> refusal;  // set when the checksum file refused the set
  std::wstring checksum_file;         // the one that vouched for the set
};
CheckedMerge MergeCheckedSegments(const std::wstring& target, const SegmentSet& set, ProgressView& view) {
  const MergeResult result = RunMerge(MergeRequest{set.front(), L"", AfterMerge::KeepSet}, view, SystemFileSystem());
  EXPECT_EQ(result.target, target);
  CheckedMerge merged;
  if (result.refusal) {
    EXPECT_EQ(result.refusal->kind, Refusal::Kind::Companion);
    merged.refusal = result.refusal->companion;
  }
  if (!result.companion_files.empty()) merged.checksum_file = result.companion_files.front();
  return merged;
}

std::vector<std::pair<std::wstring, std::string>> Contents(const std::wstring& folder) {
  std::vector<std::pair<std::wstring, std::string>> all;
  for (const std::wstring& name : Names(folder)) all.emplace_back(name, ReadBytes(folder + name));
  return all;
}

TEST(MergeChecked, RefusesASetThatDoesNotMatchItsChecksumFileAndChangesNothing) {
  using Kind = SetRefusal::Kind;
  struct Case {
    const char* what;
    std::function<void(CheckedSet&)> spoil;
    Kind kind;
    std::wstring segment;
    std::size_t line;
  };
  const Case cases[] = {
      {"a flipped byte in the first segment", [](CheckedSet& s) { s.Flip(0, 0); }, Kind::Damaged, L"x.bin.001", 0},
      {"a flipped byte in a middle segment", [](CheckedSet& s) { s.Flip(2, 1999); }, Kind::Damaged, L"x.bin.003", 0},
      {"a flipped byte in the last segment", [](CheckedSet& s) { s.Flip(5, 1233); }, Kind::Damaged, L"x.bin.006", 0},
      {"a segment of another split of the same size",
       [](CheckedSet& s) { WriteBytes(s.set[3], Pattern(4000, 99)); }, Kind::Damaged, L"x.bin.004", 0},
      {"two damaged segments: the first is named",
       [](CheckedSet& s) { s.Flip(4, 7), s.Flip(1, 7); }, Kind::Damaged, L"x.bin.002", 0},
      {"a malformed line",
       [](CheckedSet& s) {
         std::string text = ChecksumsFor(L"x.bin", s.parts);
         text.replace(text.find("  x.bin.003"), 2, " ");
         WriteBytes(s.dir / L"x.bin.sha256", text);
       },
       Kind::Malformed, L"", 3},
      {"a listed segment that is missing",
       [](CheckedSet& s) {
         std::filesystem::remove(std::filesystem::path(s.set.back()));
         s.set.pop_back();
       },
       Kind::ListedMissing, L"x.bin.006", 0},
      {"a segment that is not listed",
       [](CheckedSet& s) {
         s.parts.pop_back();
         WriteBytes(s.dir / L"x.bin.sha256", ChecksumsFor(L"x.bin", s.parts));
       },
       Kind::NotListed, L"x.bin.006", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedSet s;
    WriteBytes(s.dir / L"x.bin", "an older x.bin");
    c.spoil(s);
    const auto before = Contents(s.dir.path());
    RecordingView view;
    const CheckedMerge merged = MergeCheckedSegments(s.dir / L"x.bin", s.set, view);
    ASSERT_TRUE(merged.refusal);
    EXPECT_EQ(merged.refusal->kind, c.kind);
    EXPECT_EQ(merged.refusal->segment, c.segment);
    EXPECT_EQ(merged.refusal->file, L"x.bin.sha256");
    EXPECT_EQ(merged.refusal->line, c.line);
    EXPECT_TRUE(merged.checksum_file.empty());
    EXPECT_EQ(Contents(s.dir.path()), before);  // no temporary file, nothing replaced
  }
}

// The workers hash a segment apart from the copy. One that another program
// rewrites meanwhile, after its digest was taken and before the copy reads
// it, must not slip through with its new bytes.
TEST(MergeChecked, ASegmentRewrittenDuringTheMergeIsRefused) {
  CheckedSet s;
  s.data = Pattern(3 * 2 * 1048576, 5);
  s.parts = Cut(s.data, 2 * 1048576);
  for (std::size_t i = 0; i < s.set.size(); ++i) std::filesystem::remove(std::filesystem::path(s.set[i]));
  s.set.resize(s.parts.size());
  for (std::size_t i = 0; i < s.parts.size(); ++i) WriteBytes(s.set[i], s.parts[i]);
  WriteBytes(s.dir / L"x.bin.sha256", ChecksumsFor(L"x.bin", s.parts));
  WriteBytes(s.dir / L"x.bin", "an older x.bin");
  RecordingView view;
  view.on_block = [&] {
    if (view.positions.size() != 1) return;  // in the first segment's copy
    // Give the workers the time to take every digest first, which is what
    // lets the change through unless the merge looks again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.Flip(2, 5);
  };
  const CheckedMerge merged = MergeCheckedSegments(s.dir / L"x.bin", s.set, view);
  ASSERT_TRUE(merged.refusal);
  EXPECT_EQ(merged.refusal->segment, L"x.bin.003");
  EXPECT_EQ(ReadBytes(s.dir / L"x.bin"), "an older x.bin");
}

// A segment whose bytes stay but which is touched or given another mode
// while the merge runs is refused too, since the merge cannot tell what
// else changed; it is named as changed, not as damaged.
TEST(MergeChecked, ASegmentTouchedDuringTheMergeIsRefusedAsChanged) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> touch;
  };
  const Case cases[] = {
      {"its modification time set",
       [](const std::filesystem::path& p) {
         std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(24));
       }},
#ifndef _WIN32
      {"its mode changed",
       [](const std::filesystem::path& p) {
         std::filesystem::permissions(p, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
       }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedSet s;
    WriteBytes(s.dir / L"x.bin", "an older x.bin");
    const auto before = Contents(s.dir.path());
    RecordingView view;
    bool touched = false;
    view.on_block = [&] {
      if (touched) return;
      touched = true;
      // Past the coarse clock tick of the change time the segments were
      // written in, so that the change shows.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.touch(std::filesystem::path(s.set[1]));
    };
    const CheckedMerge merged = MergeCheckedSegments(s.dir / L"x.bin", s.set, view);
    ASSERT_TRUE(touched);
    ASSERT_TRUE(merged.refusal);
    EXPECT_EQ(merged.refusal->kind, SetRefusal::Kind::Changed);
    EXPECT_EQ(merged.refusal->segment, L"x.bin.002");
    EXPECT_EQ(merged.refusal->file, L"x.bin.sha256");
    EXPECT_EQ(Contents(s.dir.path()), before);  // no temporary file, nothing replaced
  }
}

TEST(MergeChecked, ASetThatMatchesIsRestored) {
  for (const bool big : {false, true}) {
    CheckedSet s;
    if (big) {  // segments of several blocks each
      s.data = Pattern(3 * 2 * 1048576 + 77, 3);
      s.parts = Cut(s.data, 2 * 1048576);
      s.set.clear();
      for (const std::wstring& name : Names(s.dir.path())) std::filesystem::remove(std::filesystem::path(s.dir / name));
      for (std::size_t i = 0; i < s.parts.size(); ++i) {
        s.set.push_back(s.dir / (L"x.bin" + SegmentExtension(static_cast<std::int32_t>(i + 1))));
        WriteBytes(s.set.back(), s.parts[i]);
      }
      WriteBytes(s.dir / L"x.bin.sha256", ChecksumsFor(L"x.bin", s.parts));
    }
    RecordingView view;
    const CheckedMerge merged = MergeCheckedSegments(s.dir / L"x.bin", s.set, view);
    EXPECT_FALSE(merged.refusal);
    EXPECT_EQ(merged.checksum_file, s.dir / L"x.bin.sha256");
    EXPECT_EQ(ReadBytes(s.dir / L"x.bin"), s.data);
    EXPECT_EQ(Names(s.dir.path()).size(), s.parts.size() + 2);  // set, checksum file, target
    EXPECT_EQ(view.positions.back(), 0);
  }
}

TEST(MergeChecked, ASetWithoutChecksumFileMergesAsBefore) {
  // As GNU split leaves one: segments and nothing else.
  ScratchFolder dir;
  const std::string data = Pattern(25000, 5);
  const std::vector<std::string> parts = Cut(data, 10240);
  SegmentSet set;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    set.push_back(dir / (L"x.bin" + SegmentExtension(static_cast<std::int32_t>(i + 1))));
    WriteBytes(set.back(), parts[i]);
  }
  RecordingView view;
  const CheckedMerge merged = MergeCheckedSegments(dir / L"x.bin", set, view);
  EXPECT_FALSE(merged.refusal);
  EXPECT_TRUE(merged.checksum_file.empty());
  EXPECT_EQ(ReadBytes(dir / L"x.bin"), data);
  EXPECT_EQ(view.positions, (std::vector<std::int64_t>{10240, 20480, 25000, 0}));
}

TEST(MergeChecked, TheVerificationOfASplitComparesBytesAsBefore) {
  // A damaged segment with its checksum file: the verification run does
  // not consult the checksum file and reports the difference itself.
  CheckedSet s;
  WriteBytes(s.dir / L"x.src", s.data);
  s.Flip(1, 5);
  RecordingView view;
  EXPECT_EQ(VerifySplit(s.set, s.dir / L"x.src", s.dir / L"tmp.xyz", view, SystemFileSystem()), VerifyOutcome::ContentDiffers);
}

// The split records its source's modification time in the checksum file,
// and the merge gives it back to the restored file: to the nanosecond on
// Linux, to 100 ns on Windows, as a new file, in place of an existing one
// and in the unattended merge that deletes the set.
TEST(MergeTime, TheRestoredFileGetsBackTheSourcesModificationTime) {
  struct Case {
    const char* what;
    FileTime time;
    bool replaces;  // a file lies at the restored file's name
    AfterMerge after;
  };
  const Case cases[] = {
      {"a new file", {1797581730, 123456789}, false, AfterMerge::KeepSet},
      {"in place of the file that was split", {946684799, 999999999}, true, AfterMerge::KeepSet},
      {"the set deleted after the merge", {1, 100}, false, AfterMerge::DeleteSet},
      {"a whole second", {4102444800, 0}, true, AfterMerge::DeleteSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::wstring source = dir / L"f.bin";
    const std::string data = Pattern(3500, 6);
    WriteBytes(source, data);
    testing::SetModifiedTime(source, c.time);
    const FileTime kept = testing::ModifiedTimeOf(source);  // as precise as this file system is
    ASSERT_EQ(kept.seconds, c.time.seconds);
    RecordingView view;
    SegmentSet list;
    std::int64_t count = 0;
    ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
    EXPECT_TRUE(ReadBytes(dir / L"f.bin.sha256").starts_with("# mtime "));
    if (c.replaces) {
      WriteBytes(source, "another file since");
    } else {
      ASSERT_TRUE(DeleteFileAt(source));
    }
    const MergeResult merged = RunMerge(MergeRequest{dir / L"f.bin.003", L"", c.after}, view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal);
    EXPECT_EQ(ReadBytes(source), data);
    EXPECT_EQ(testing::ModifiedTimeOf(source), kept);
  }
}

// A set that records no time, or none that holds, restores as before: the
// restored file has the time of the merge, and the merge is never refused
// for the record. (Which records hold is the checksum file's own test.)
TEST(MergeTime, ASetWithoutASoundRecordRestoresWithTheTimeOfTheMerge) {
  const std::string data = Pattern(2500, 7);
  const std::vector<std::string> parts = Cut(data, 1000);
  const std::string sums = ChecksumsFor(L"f.bin", parts);
  struct Case {
    const char* what;
    std::optional<std::string> checksum_file;  // nothing: none
  };
  const Case cases[] = {
      {"no checksum file", std::nullopt},
      {"a checksum file without the record", sums},
      {"a record before 1970", "# mtime 1601-01-01T00:00:00Z\n" + sums},
      {"two records that disagree", "# mtime 2001-01-01T00:00:00Z\n" + sums + "# mtime 2002-01-01T00:00:00Z\n"},
      {"a record out of form", "# mtime 2001-01-01 00:00:00\n" + sums},
  };
  const FileTime old{978307200, 0};  // 2001-01-01, long before any merge here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::wstring segment = dir / (L"f.bin" + SegmentExtension(static_cast<std::int32_t>(i + 1)));
      WriteBytes(segment, parts[i]);
      testing::SetModifiedTime(segment, old);
    }
    if (c.checksum_file) WriteBytes(dir / L"f.bin.sha256", *c.checksum_file);
    RecordingView view;
    const MergeResult merged = RunMerge(MergeRequest{dir / L"f.bin.001", L"", AfterMerge::KeepSet}, view, SystemFileSystem());
    ASSERT_FALSE(merged.refusal);
    EXPECT_EQ(ReadBytes(dir / L"f.bin"), data);
    EXPECT_GT(testing::ModifiedTimeOf(dir / L"f.bin").seconds, old.seconds + 86400);
  }
}

// A file system that does not take the time (a FAT medium outside its
// range, a share that refuses) leaves the merge's own: the merge still
// restores the file and deletes the set.
TEST(MergeTime, ATimeTheFileSystemRefusesFailsNothing) {
  ScratchFolder dir;
  const std::wstring source = dir / L"f.bin";
  const std::string data = Pattern(2500, 8);
  WriteBytes(source, data);
  const FileTime old{978307200, 0};
  testing::SetModifiedTime(source, old);
  RecordingView view;
  SegmentSet list;
  std::int64_t count = 0;
  ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
  ASSERT_TRUE(DeleteFileAt(source));
  testing::FaultyFileSystem fs;
  fs.refuse_times = true;
  const MergeResult merged = RunMerge(MergeRequest{dir / L"f.bin.001", L"", AfterMerge::DeleteSet}, view, fs);
  ASSERT_FALSE(merged.refusal);
  EXPECT_TRUE(merged.left_behind.empty());
  EXPECT_EQ(ReadBytes(source), data);
  EXPECT_GT(testing::ModifiedTimeOf(source).seconds, old.seconds + 86400);
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"f.bin"});
}

}  // namespace
}  // namespace parcella
