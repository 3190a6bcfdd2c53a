#include <windows.h>
#include <shlobj.h>

#include "engine/io/file_system.h"
#include "engine/io/path.h"
#include "shell/dirscan.h"
#include "win32/error_win.h"

namespace parcella {
namespace {

std::wstring WithSeparator(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

// The shell folder's path with a trailing separator; empty when the shell
// cannot resolve it.
std::wstring SpecialFolder(int csidl) {
  PIDLIST_ABSOLUTE items = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &items))) return {};
  wchar_t path[MAX_PATH] = {};
  const BOOL ok = ::SHGetPathFromIDListW(items, path);
  ::CoTaskMemFree(items);
  return ok ? WithSeparator(path) : std::wstring();
}

void CreateFolders(const std::wstring& folder) {
  // Walk the path and create each missing level; a failure shows up later
  // when the settings are written.
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] == L'\\' && i > 0 && folder[i - 1] != L':') {
      ::CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
    }
  }
  ::CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) ThrowLastError("GetModuleFileNameW");
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring SettingsFolder() {
  std::wstring dir = WithSeparator(SpecialFolder(CSIDL_APPDATA));
  if (dir.empty()) dir = L"\\";
  dir += L"Morvane\\";
  dir += StripExtension(FileNameOf(ExecutablePath())) + L"\\";
  if (!LookUp(dir.substr(0, dir.size() - 1))) CreateFolders(dir);
  return dir;
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) ThrowLastError<IoError>(L"%TEMP%");
  return WithSeparator(path);
}

}  // namespace parcella
