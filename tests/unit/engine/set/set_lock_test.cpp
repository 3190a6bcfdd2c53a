// One run at a time on a set, within one process as between processes
// (unit/properties/other_processes_test.cpp holds the lock from a child).
#include "engine/set/set_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/run_texts.h"
#include "engine/io/path.h"
#include "engine/io/text.h"
#include "engine/operations.h"
#include "support/faulty_file_system.h"
#include "support/split_with.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace parcella {
namespace {

namespace stdfs = std::filesystem;

using testing::Exists;
using testing::Names;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

TEST(SetLock, ASecondRunOnTheSetIsBusyUntilTheFirstLetsGo) {
  ScratchFolder dir;
  FileSystem& fs = SystemFileSystem();
  const std::wstring lock_file = TemporaryName(L"film.mkv", TemporaryKind::Lock, 0);
  {
    const SetLock first(fs, dir.path(), L"film.mkv");
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(first.busy());
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{lock_file});

    const SetLock second(fs, dir.path(), L"film.mkv");
    EXPECT_TRUE(second.busy());
    EXPECT_FALSE(second.held());
    // Another set in the same folder has a lock of its own.
    const SetLock other(fs, dir.path(), L"other.mkv");
    EXPECT_TRUE(other.held());
  }
  // Letting go removes the lock file, and the next run takes the lock.
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{});
  const SetLock again(fs, dir.path(), L"film.mkv");
  EXPECT_TRUE(again.held());
}

// Whatever lies at the lock file's name: an empty file (what a killed run
// leaves) is taken over, a link is replaced (never followed), anything else
// blocks the lock and stays as it was.
TEST(SetLock, WhatLiesAtItsNameIsTakenOverReplacedOrLeftAlone) {
  enum class Then { Held, Blocked };
  struct Case {
    const char* what;
    void (*make)(const std::wstring& at, const std::wstring& elsewhere);
    Then then;
  };
  const Case cases[] = {
      {"an empty file", [](const std::wstring& at, const std::wstring&) { WriteBytes(at, ""); }, Then::Held},
      {"a file with content", [](const std::wstring& at, const std::wstring&) { WriteBytes(at, "mine"); },
       Then::Blocked},
      {"an empty folder", [](const std::wstring& at, const std::wstring&) { stdfs::create_directory(stdfs::path(at)); },
       Then::Blocked},
      {"a folder with content",
       [](const std::wstring& at, const std::wstring&) {
         stdfs::create_directory(stdfs::path(at));
         WriteBytes(at + kSeparator + L"inside", "mine");
       },
       Then::Blocked},
#ifndef _WIN32
      {"a dangling link",
       [](const std::wstring& at, const std::wstring& elsewhere) {
         stdfs::create_symlink(stdfs::path(elsewhere + L"gone"), stdfs::path(at));
       },
       Then::Held},
      {"a link to a file elsewhere",
       [](const std::wstring& at, const std::wstring& elsewhere) {
         WriteBytes(elsewhere + L"target", "");
         stdfs::create_symlink(stdfs::path(elsewhere + L"target"), stdfs::path(at));
       },
       Then::Held},
      {"a link to a folder",
       [](const std::wstring& at, const std::wstring& elsewhere) {
         stdfs::create_symlink(stdfs::path(elsewhere), stdfs::path(at));
       },
       Then::Held},
      {"a FIFO", [](const std::wstring& at, const std::wstring&) { ::mkfifo(ToNativeName(at).c_str(), 0600); },
       Then::Blocked},
#endif
  };
  FileSystem& fs = SystemFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir, elsewhere;
    const std::wstring at = dir / TemporaryName(L"film.mkv", TemporaryKind::Lock, 0);
    c.make(at, elsewhere.path());
    const auto there = Names(elsewhere.path());
    const std::optional<DirEntry> before = fs.LookUp(at);
    {
      const SetLock lock(fs, dir.path(), L"film.mkv");
      EXPECT_FALSE(lock.busy());
      EXPECT_EQ(lock.held(), c.then == Then::Held);
      EXPECT_EQ(lock.blocked(), c.then == Then::Blocked);
      if (c.then == Then::Held) {
        // Its own lock file now, which a second run finds held.
        const std::optional<DirEntry> now = fs.LookUp(at);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->kind, EntryKind::File);
        EXPECT_TRUE(SetLock(fs, dir.path(), L"film.mkv").busy());
      }
    }
    // A link's target, and anything behind it, is never touched.
    EXPECT_EQ(Names(elsewhere.path()), there);
    if (c.then == Then::Held) {
      EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{});
    } else {
      const std::optional<DirEntry> after = fs.LookUp(at);
      ASSERT_TRUE(after);
      EXPECT_EQ(after->kind, before->kind);
      if (after->kind == EntryKind::File) {
        EXPECT_EQ(ReadBytes(at), "mine");
      }
      if (after->kind == EntryKind::Folder) {
        EXPECT_EQ(Exists(at + kSeparator + L"inside"), std::string(c.what).ends_with("content"));
      }
    }
  }
}

// A blocked lock refuses every run on the set, naming the set and what is
// in the way; nothing of the set is touched.
TEST(SetLock, ABlockedLockRefusesSplitMergeAndVerify) {
  ScratchFolder dir;
  const std::wstring source = dir / L"f.bin";
  const std::string data = testing::Pattern(2500, 4);
  WriteBytes(source, data);
  SegmentSet list;
  std::int64_t count = 0;
  testing::RecordingView view;
  ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
  const std::wstring at = dir / TemporaryName(L"f.bin", TemporaryKind::Lock, 0);
  stdfs::create_directory(stdfs::path(at));
  const auto names = Names(dir.path());
  FileSystem& fs = SystemFileSystem();

  const SplitResult split = RunSplit(SplitRequest{source, 500}, view, fs);
  const MergeResult merged = RunMerge(MergeRequest{source + L".002", L"", AfterMerge::DeleteSet}, view, fs);
  const VerifyResult verified = RunVerify(VerifyRequest{source, L"", dir / L"scratch"}, view, fs);
  for (const std::optional<Refusal>& refusal : {split.refusal, merged.refusal, verified.refusal}) {
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, Refusal::Kind::LockBlocked);
    EXPECT_EQ(refusal->entry, at);
    EXPECT_TRUE(Explained(*refusal));
    const std::wstring text = RefusalText(*refusal);
    EXPECT_NE(text.find(L"f.bin"), std::wstring::npos);
    EXPECT_NE(text.find(at), std::wstring::npos);
  }
  EXPECT_EQ(Names(dir.path()), names);
  EXPECT_EQ(ReadBytes(source), data);
}

// A set on a medium that takes no files (a CD, a read-only share) is
// merged without a lock; the unattended merge then cannot delete it, and
// says that this is why, naming the folder.
TEST(SetLock, AMergeOfASetThatCannotBeWrittenSaysWhyItStays) {
  ScratchFolder dir, out;
  const std::wstring source = dir / L"f.bin";
  const std::string data = testing::Pattern(2500, 5);
  WriteBytes(source, data);
  SegmentSet list;
  std::int64_t count = 0;
  testing::RecordingView view;
  ASSERT_TRUE(testing::SplitWith(source, 1000, count, list, view));
  testing::FaultyFileSystem fs;
  fs.read_only.push_back(dir.path());
  const MergeResult merged =
      RunMerge(MergeRequest{out / L"f.bin.001", dir.path(), AfterMerge::DeleteSet}, view, fs);
  ASSERT_FALSE(merged.refusal);
  EXPECT_EQ(ReadBytes(out / L"f.bin"), data);
  EXPECT_TRUE(merged.set_read_only);
  EXPECT_EQ(merged.left_behind, SegmentSet{source + L".001"});
  const std::wstring text = LeftBehindText(merged.target, merged.set, merged.left_behind, merged.set_read_only);
  EXPECT_NE(text.find(L"In den Ordner " + dir.path() + L" kann nicht geschrieben werden"), std::wstring::npos);
  EXPECT_EQ(text.find(L"anderes Programm"), std::wstring::npos);

  // Where the folder takes files, another program holding one is the reason.
  const MergeResult kept = RunMerge(MergeRequest{source + L".001", L"", AfterMerge::KeepSet}, view, SystemFileSystem());
  ASSERT_FALSE(kept.refusal);
  EXPECT_FALSE(kept.set_read_only);
}

#ifndef _WIN32
// A folder's read-only attribute on Windows does not keep files out.
TEST(SetLock, AFolderThatCannotBeWrittenRunsWithoutALock) {
  if (!testing::ReadOnlyFilesAreProtected()) GTEST_SKIP() << "read-only files are writable here";
  ScratchFolder dir;
  testing::SetReadOnly(dir.path(), true);
  {
    const SetLock lock(SystemFileSystem(), dir.path(), L"film.mkv");
    EXPECT_FALSE(lock.busy());
    EXPECT_FALSE(lock.held());
  }
  testing::SetReadOnly(dir.path(), false);
  EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{});

  // Whatever lies at the name there: nobody can write the set there either.
  const std::wstring at = dir / TemporaryName(L"film.mkv", TemporaryKind::Lock, 0);
  stdfs::create_directory(stdfs::path(at));
  testing::SetReadOnly(dir.path(), true);
  {
    const SetLock lock(SystemFileSystem(), dir.path(), L"film.mkv");
    EXPECT_FALSE(lock.busy());
    EXPECT_FALSE(lock.blocked());
    EXPECT_FALSE(lock.held());
  }
  testing::SetReadOnly(dir.path(), false);
}
#endif

}  // namespace
}  // namespace parcella
