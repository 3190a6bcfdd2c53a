#include "win32/error_win.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "engine/io/file_system.h"

namespace parcella {
namespace {

constexpr DWORD kUnknownCode = 0x7FFFFF00u;

// An error box shows the path, a line break and this text: a line end left
// on it would show as an empty line, a lost code as a wrong message.
TEST(SystemErrorText, TheSystemsWordingWithoutItsLineEndElseTheNumber) {
  const std::wstring known = SystemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(known.empty());
  EXPECT_NE(known.back(), L'\n');
  EXPECT_NE(known.back(), L'\r');
  EXPECT_NE(known.back(), L' ');
  EXPECT_EQ(known, FindErrorText(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(FindErrorText(kUnknownCode), L"");
  EXPECT_EQ(SystemErrorText(kUnknownCode), L"Fehler 2147483392");
}

TEST(ThrowLastError, CarriesTheLastErrorCodeWithWhatFailedOrThePath) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  try {
    ThrowLastError("CreateWindowExW");
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
    EXPECT_EQ(std::string(error.what()).rfind("CreateWindowExW", 0), 0u) << error.what();
  }

  const std::wstring path = L"C:\\Daten\\a.bin";
  ::SetLastError(ERROR_SHARING_VIOLATION);
  try {
    ThrowLastError<IoError>(path);
  } catch (const IoError& error) {
    EXPECT_EQ(error.code_value(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(error.path(), path);
  }
}

}  // namespace
}  // namespace parcella
