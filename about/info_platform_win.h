// What the about dialog needs of Windows: the program's path, date and
// version, the user's number format, the shell's "open" and the writing of
// the downloaded archive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "about/info_dialog.h"

namespace parcella {

// The last-write time of the file at `path` (a link is followed) in local
// time and the user's short date and long time formats; nothing when it
// cannot be read.
std::optional<LocalStamp> FileStamp(const std::wstring& path);

class Win32InfoPlatform final : public InfoPlatform {
 public:
  // `main_window` is the parent of what the shell opens for the dialog
  // with `main_window_parent`.
  explicit Win32InfoPlatform(HWND main_window) noexcept : main_window_(main_window) {}

  std::wstring ExePath() override;
  std::optional<LocalStamp> ExeStamp() override;
  bool GetVersionString(std::wstring& text) override;
  bool GetVersionNumber(double& number) override;
  std::wstring DecimalSeparator() override;
  std::intptr_t ShellOpen(const std::wstring& file, bool main_window_parent, Show show) override;
  // Throws IoError (with the path) when the file cannot be made or written,
  // and for data past 4 GiB - 1, which one write cannot take. A failed
  // write leaves no file behind.
  void WriteWholeFile(const std::wstring& path, const std::string& data) override;

 private:
  HWND main_window_;
};

}  // namespace parcella
