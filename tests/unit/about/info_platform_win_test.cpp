// The about dialog's way to Windows: the file stamp it shows and the
// writing of a downloaded archive.
#include "about/info_platform_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/file_system.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

// Includes the zero byte, CR and LF, which a writer in text mode or one that stops at a terminator
// would not reproduce.
std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(InfoPlatformWin, WriteWholeFileLeavesExactlyTheData) {
  struct Case {
    const char* name;
    std::string before;  // empty: no file yet
    std::string data;
  };
  const std::vector<Case> cases = {
      {"new, empty", "", ""},
      {"new, every byte value", "", AllByteValues()},
      {"replaces a longer file", std::string(5000, 'o'), "PK\x03\x04 new"},
      {"empties a file", "old", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so that the cases without earlier content really start without a
    // file.
    ScratchFolder folder;
    const std::wstring path = folder / L"Parcella.zip";
    if (!c.before.empty()) WriteBytes(path, c.before);
    Win32InfoPlatform platform(nullptr);
    platform.WriteWholeFile(path, c.data);
    ASSERT_TRUE(Exists(path));
    // Compares the whole file, length included. Where 5000 old bytes are replaced by 8 new ones, a
    // writer that does not truncate would leave 4992 of them behind.
    EXPECT_EQ(ReadBytes(path), c.data);
  }
}

TEST(InfoPlatformWin, WriteWholeFileFailsWithThePathAndLeavesNothing) {
  ScratchFolder folder;
  // Occupies the name with a folder, which Windows refuses to open for writing with access denied.
  // In the other case the parent folder is missing.
  CreateDirectoryW((folder / L"Ordner").c_str(), nullptr);
  struct Case {
    const char* name;
    std::wstring path;
    int code;
  };
  const std::vector<Case> cases = {
      {"folder missing", folder / L"fehlt\\Parcella.zip", ERROR_PATH_NOT_FOUND},
      {"a folder of that name", folder / L"Ordner", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32InfoPlatform platform(nullptr);
    // Caught by hand because the path and the code inside the error are checked too, not just its
    // type.
    try {
      platform.WriteWholeFile(c.path, "data");
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_EQ(error.path(), c.path);
      EXPECT_EQ(error.code_value(), c.code);
    }
  }
  // The missing parent folder must not be created on the way to the failure.
  EXPECT_FALSE(Exists(folder / L"fehlt"));
  EXPECT_EQ(GetFileAttributesW((folder / L"Ordner").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST(InfoPlatformWin, WriteWholeFileLeavesAReadOnlyFileAlone) {
  // Some environments let a process write to read-only files, and then there is no failure to
  // observe.
  if (!testing::ReadOnlyFilesAreProtected()) GTEST_SKIP() << "read-only files are writable here";
  ScratchFolder folder;
  const std::wstring path = folder / L"Parcella.zip";
  WriteBytes(path, "old");
  testing::SetReadOnly(path, true);
  Win32InfoPlatform platform(nullptr);
  EXPECT_THROW(platform.WriteWholeFile(path, "new"), IoError);
  testing::SetReadOnly(path, false);
  // The exception alone is not enough: a writer that emptied the file before failing would be
  // noticed here.
  EXPECT_EQ(ReadBytes(path), "old");
}

// Sets the last-write time of `path` to a local time.
void SetLocalWriteTime(const std::wstring& path, const SYSTEMTIME& local) {
  SYSTEMTIME utc{};
  // File times are stored in UTC, so the local time is converted with the current time zone first.
  // A failed ASSERT leaves only this helper, which must return void for it, and the calling test
  // goes on.
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  FILETIME stamp{};
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &stamp));
  // The right to write attributes is all SetFileTime needs; the content is not opened for writing.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // EXPECT and not ASSERT, so that the handle is closed even if this fails.
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
  CloseHandle(file);
}

TEST(InfoPlatformWin, FileStampInLocalTimeAndMidnightOnlyAtZeroSeconds) {
  struct Case {
    const char* name;
    // The day of the week is 0 throughout, since the conversion to a file time ignores it.
    SYSTEMTIME local;  // year, month, day of week, day, hour, minute, second, ms
    bool midnight;
  };
  const std::vector<Case> cases = {
      {"midnight", {2026, 3, 0, 1, 0, 0, 0, 0}, true},
      {"one second past", {2026, 3, 0, 1, 0, 0, 1, 0}, false},
      {"afternoon", {2026, 3, 0, 2, 13, 5, 9, 0}, false},
      {"one minute before midnight", {2026, 12, 0, 31, 23, 59, 0, 0}, false},
  };
  ScratchFolder folder;
  const std::wstring path = folder / L"Parcella.exe";
  WriteBytes(path, "MZ");
  std::vector<std::wstring> dates;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLocalWriteTime(path, c.local);
    const std::optional<LocalStamp> stamp = FileStamp(path);
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->midnight, c.midnight);
    // The format of the texts depends on the user's regional settings, so they are only checked
    // for being present and compared with each other below.
    EXPECT_FALSE(stamp->date.empty());
    EXPECT_FALSE(stamp->time.empty());
    dates.push_back(stamp->date);
  }
  // The same day gives the same date, the next day another one.
  EXPECT_EQ(dates[0], dates[1]);
  EXPECT_NE(dates[1], dates[2]);
  EXPECT_NE(dates[2], dates[3]);
}

TEST(InfoPlatformWin, NoFileStampForAMissingFile) {
  ScratchFolder folder;
  // Nothing is returned instead of an error, which leaves the dialog's date label with just its
  // lead-in.
  EXPECT_FALSE(FileStamp(folder / L"fehlt.exe").has_value());
}

}  // namespace
}  // namespace parcella
