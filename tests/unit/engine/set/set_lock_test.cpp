// One run at a time on a set, within one process as between processes
// (unit/properties/other_processes_test.cpp holds the lock from a child).
#include "engine/set/set_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/io/path.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Names;
using testing::ScratchFolder;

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
}
#endif

}  // namespace
}  // namespace parcella
