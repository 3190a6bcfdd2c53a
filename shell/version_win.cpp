/*
 * Reads an executable's version resource and the user's locale settings and hands them to the
 * platform-independent functions of version.h. The overloads that take a path do the work; the
 * short ones supply ExecutablePath and, for the number, UserDecimalSeparator. A false result means
 * that the version resource could not be read.
 */
#include <windows.h>

#include <vector>

#include "shell/dirscan.h"
#include "shell/version.h"

namespace parcella {

std::wstring UserDecimalSeparator() {
  wchar_t separator[8] = {};
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                        static_cast<int>(std::size(separator))) == 0) {
    return {};
  }
  return separator;
}

std::optional<FileVersion> ReadFileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, buffer.data())) return std::nullopt;
  FileVersion version;  // 1.0.0.0 stands when the root block is missing
  void* block = nullptr;
  UINT length = 0;
  // The backslash asks for the root block. VerQueryValueW points block into buffer, so buffer must
  // live until the fields are copied.
  if (::VerQueryValueW(buffer.data(), L"\\", &block, &length) && block != nullptr &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    // Each 32-bit field packs two numbers, the first in its high word: dwFileVersionMS 0x00020005
    // gives major 2 and minor 5.
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.release = HIWORD(info->dwFileVersionLS);
    version.build = LOWORD(info->dwFileVersionLS);
  }
  return version;
}

bool GetVersionString(const std::wstring& path, std::wstring& text) {
  const auto version = ReadFileVersion(path);
  if (!version) return false;
  text = VersionText(*version);
  return true;
}

bool GetVersionNumber(const std::wstring& path, std::wstring_view decimal_separator,
                      double& number) {
  const auto version = ReadFileVersion(path);
  if (!version) return false;
  // When neither reading fits, number is left alone and the result is still true, so a caller must
  // set number beforehand to notice.
  if (const auto value = VersionNumber(version->major, version->minor, decimal_separator)) {
    number = *value;
  }
  return true;
}

bool GetVersionString(std::wstring& text) { return GetVersionString(ExecutablePath(), text); }

bool GetVersionNumber(double& number) {
  return GetVersionNumber(ExecutablePath(), UserDecimalSeparator(), number);
}

unsigned UiLanguage() { return UiLanguageFromLangId(::GetUserDefaultLangID()); }

}  // namespace parcella
