/*
 * Puts the start-up paths together: Scan takes the settings half from ScanSettings and then adds
 * the temporary folder, so an error from TempFolder reaches callers of Scan but not of
 * ScanSettings.
 */
#include "shell/dirscan.h"

#include "engine/io/path.h"

namespace parcella {

std::wstring IniFileNameFor(const std::wstring& settings_dir, const std::wstring& exe_path) {
  std::wstring path = settings_dir;
  if (path.empty() || !IsSeparator(path.back())) path += kSeparator;
  return path + StripExtension(FileNameOf(exe_path)) + L".ini";
}

Dirscan Dirscan::Scan() {
  Dirscan d = ScanSettings();
  d.temp_dir = TempFolder();
  return d;
}

Dirscan Dirscan::ScanSettings() {
  Dirscan d;
  d.settings_dir = SettingsFolder();
  d.ini_file_name = IniFileNameFor(d.settings_dir, ExecutablePath());
  return d;
}

}  // namespace parcella
