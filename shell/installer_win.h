// The Explorer integration on Windows: the association in the registry
// below HKEY_CURRENT_USER\Software\Classes and shell links. Nothing here
// needs or asks for administrator rights.
#pragma once

#include <string>

#include "shell/installer.h"

namespace parcella {

// Writes ExtensionEntries for `exe_path`, each key created when missing
// and a key that cannot be opened skipped, then tells the shell that file
// associations changed. A value that cannot be written raises with the
// text "Fehler beim Setzen der Daten für ''".
void RegisterExtension(const std::wstring& extension, const std::wstring& prog_id,
                       const std::wstring& exe_path);

// Writes a shell link to `target` into the folder of `place` (see
// PlaceFolderSource) and returns its path; empty when the place has no
// folder. An existing link of that name is replaced. Raises when the shell
// link object cannot be created.
std::wstring CreateShortcut(const std::wstring& target, int place, const std::wstring& subfolder,
                            const std::wstring& working_folder, const std::wstring& arguments,
                            const std::wstring& description);

// The shortcut to `target` in the user's SendTo folder.
void CreateSendToShortcut(const std::wstring& description, const std::wstring& target);

// A string value of a key below HKEY_CURRENT_USER; empty when the key or
// the value is missing or holds no string.
std::wstring ReadUserString(const std::wstring& key, const std::wstring& value_name);

// The installer of the running executable `exe_path`.
class Win32Installer final : public Installer {
 public:
  explicit Win32Installer(std::wstring exe_path) : exe_path_(std::move(exe_path)) {}
  void RegisterExtension(const std::wstring& extension, const std::wstring& prog_id) override;
  void CreateSendToShortcut(const std::wstring& description, const std::wstring& target) override;

 private:
  std::wstring exe_path_;
};

}  // namespace parcella
