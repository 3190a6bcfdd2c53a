#include "about/info_platform_win.h"

#include <objbase.h>
#include <shellapi.h>

#include <limits>

#include "engine/io/file_system.h"
#include "shell/dirscan.h"
#include "shell/version.h"
#include "win32/com_win.h"
#include "win32/error_win.h"
#include "win32/handles_win.h"

namespace parcella {
namespace {

// A date or time in the user's format; empty when it cannot be made.
template <typename Format>
std::wstring LocaleText(Format format) {
  const int length = format(nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  const int written = format(text.data(), length);
  if (written <= 0) return {};
  text.resize(static_cast<std::size_t>(written - 1));  // without the terminating null
  return text;
}

}  // namespace

std::optional<LocalStamp> FileStamp(const std::wstring& path) {
  // Opened rather than looked up, so a link leads to the file itself.
  const unique_file_handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  FILETIME written{};
  SYSTEMTIME utc{}, local{};
  if (!::GetFileTime(file.get(), nullptr, nullptr, &written) || !::FileTimeToSystemTime(&written, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return std::nullopt;
  }
  LocalStamp stamp;
  stamp.date = LocaleText([&](wchar_t* buffer, int size) {
    return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, buffer, size, nullptr);
  });
  stamp.time = LocaleText([&](wchar_t* buffer, int size) {
    return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, buffer, size);
  });
  if (stamp.date.empty() || stamp.time.empty()) return std::nullopt;
  stamp.midnight = local.wHour == 0 && local.wMinute == 0 && local.wSecond == 0;
  return stamp;
}

std::wstring Win32InfoPlatform::ExePath() { return ExecutablePath(); }

std::optional<LocalStamp> Win32InfoPlatform::ExeStamp() { return FileStamp(ExePath()); }

bool Win32InfoPlatform::GetVersionString(std::wstring& text) { return parcella::GetVersionString(text); }

bool Win32InfoPlatform::GetVersionNumber(double& number) { return parcella::GetVersionNumber(number); }

// The dialog's texts need a separator: a point where the locale names none.
std::wstring Win32InfoPlatform::DecimalSeparator() {
  std::wstring separator = UserDecimalSeparator();
  return separator.empty() ? L"." : separator;
}

std::intptr_t Win32InfoPlatform::ShellOpen(const std::wstring& file, bool main_window_parent, Show show) {
  const ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);  // shell verbs may run as COM objects
  const HINSTANCE result = ::ShellExecuteW(main_window_parent ? main_window_ : nullptr, L"open", file.c_str(),
                                           nullptr, nullptr, show == Show::Show ? SW_SHOW : SW_SHOWNORMAL);
  return reinterpret_cast<std::intptr_t>(result);
}

// A write that fails leaves no partial archive behind: a cut-off zip
// would look like a download that worked.
void Win32InfoPlatform::WriteWholeFile(const std::wstring& path, const std::string& data) {
  if (data.size() > std::numeric_limits<DWORD>::max()) throw IoError(ERROR_FILE_TOO_LARGE, path);
  unique_file_handle file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError<IoError>(path);
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  if (!::WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
    error = ::GetLastError();
  } else if (written != data.size()) {
    error = ERROR_DISK_FULL;
  }
  if (error == ERROR_SUCCESS) return;
  file.reset();
  ::DeleteFileW(path.c_str());
  throw IoError(static_cast<int>(error), path);
}

}  // namespace parcella
