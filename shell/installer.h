// Explorer integration: segment extensions associated with the program for
// the current user, and a shortcut in the user's SendTo folder. This half
// is plain data (which keys get which text, where a link goes), so it is
// checked on every platform; installer_win.cpp writes it to the registry
// and the shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace parcella {

// The programmatic identifier of the association, also its display name.
inline constexpr wchar_t kProgId[] = L"Parcella";

// Below HKEY_CURRENT_USER: the only place the program writes to.
inline constexpr wchar_t kClassesKey[] = L"Software\\Classes";

// Below HKEY_CURRENT_USER: the keys that name the user's shell folders.
inline constexpr wchar_t kShellFoldersKey[] =
    L"Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr wchar_t kMapGroupsKey[] = L"Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

// Which extensions the user chose to associate.
enum class ExtensionChoice { ZeroOnly, All };

// ".000" alone, or ".000" to ".099" in that order.
std::vector<std::wstring> ChosenExtensions(ExtensionChoice choice);

// One registry write: the default (unnamed) value of a key below
// HKEY_CURRENT_USER, as a string.
struct RegistryEntry {
  std::wstring key;
  std::wstring data;
  friend bool operator==(const RegistryEntry&, const RegistryEntry&) = default;
};

// The open command: the executable quoted, a blank, then "%1" quoted, so
// paths with blanks reach the program as one argument each.
std::wstring OpenCommand(const std::wstring& exe_path);

// The writes that associate `extension` (with its dot) with `prog_id` for
// the executable `exe_path`, in the order they are made.
std::vector<RegistryEntry> ExtensionEntries(const std::wstring& extension, const std::wstring& prog_id,
                                            const std::wstring& exe_path);

// Where a shortcut's folder comes from: a named value of a key below
// HKEY_CURRENT_USER, or the caller's subfolder itself.
struct PlaceSource {
  std::wstring key;         // empty: the subfolder argument is the folder
  std::wstring value_name;
};

// The source of place 0 (desktop), 1 (quick launch), 2 (SendTo), 3 (start
// menu), 4 (the subfolder itself) or 5 (startup); nothing for any other.
std::optional<PlaceSource> PlaceFolderSource(int place);

inline constexpr int kPlaceSendTo = 2;
inline constexpr int kPlaceSubfolder = 4;

// The link's file name: the target's file name with ".lnk" in place of its
// extension (Parcella.exe gives Parcella.lnk).
std::wstring LinkFileName(const std::wstring& target);

// The link file's full path in `place_folder`, below `subfolder` when one is
// given and the place is not the subfolder itself.
std::wstring LinkPath(const std::wstring& place_folder, int place, const std::wstring& subfolder,
                      const std::wstring& file_name);

// The given working folder, or the target's folder ending in a separator.
std::wstring LinkWorkingFolder(const std::wstring& target, const std::wstring& working_folder);

// What the install command does with the shell: the Win32 build writes the
// registry and the link; the tests record the calls.
class Installer {
 public:
  virtual ~Installer() = default;
  // Associates `extension` with `prog_id` for the running executable and
  // tells the shell. A value that cannot be written raises.
  virtual void RegisterExtension(const std::wstring& extension, const std::wstring& prog_id) = 0;
  // Writes the SendTo shortcut to `target`; nothing when the user has no
  // SendTo folder.
  virtual void CreateSendToShortcut(const std::wstring& description, const std::wstring& target) = 0;
};

}  // namespace parcella
