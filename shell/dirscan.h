// Start-up values: where the settings live and where temporary files go.
// Computed once before the main window exists.
#pragma once

#include <string>

namespace parcella {

// The running program's full path. Raises std::system_error when the
// system cannot tell it (Windows): the settings, the help file and the
// Explorer integration all hang on it, and a made-up name would put them
// in the wrong place.
std::wstring ExecutablePath();

// The per-user settings folder, ending in a separator, created with any
// missing parents when it does not exist: the application-data folder
// (XDG config folder elsewhere), then "Morvane", then the program's file
// name without extension.
std::wstring SettingsFolder();

// The system's temporary folder for this user, ending in a separator.
// Raises IoError when there is none. Outside Windows it is a private folder
// (mode 0700, owned by the user) below $TMPDIR or /tmp.
std::wstring TempFolder();

// settings_dir (a separator added when missing) + the program's file name
// with its extension replaced by ".ini".
std::wstring IniFileNameFor(const std::wstring& settings_dir, const std::wstring& exe_path);

struct Dirscan {
  std::wstring settings_dir;
  std::wstring ini_file_name;
  std::wstring temp_dir;

  static Dirscan Scan();
  // The settings alone, temp_dir left empty: for a program that never
  // verifies a split and so never needs a temporary folder.
  static Dirscan ScanSettings();
};

}  // namespace parcella
