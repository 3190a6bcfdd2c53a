/*
 * Computes the registry texts for a file association and the path of a shortcut, without touching
 * the system. For a link, the place number selects a PlaceSource. The folder found through it then
 * goes into LinkPath together with the name from LinkFileName.
 */
#include "shell/installer.h"

#include "engine/set/segment_set.h"

namespace parcella {

std::vector<std::wstring> ChosenExtensions(ExtensionChoice choice) {
  if (choice == ExtensionChoice::ZeroOnly) return {SegmentExtension(0)};
  std::vector<std::wstring> extensions;
  for (std::int32_t n = 0; n <= 99; ++n) extensions.push_back(SegmentExtension(n));
  return extensions;
}

std::wstring OpenCommand(const std::wstring& exe_path) { return L"\"" + exe_path + L"\" \"%1\""; }

std::vector<RegistryEntry> ExtensionEntries(const std::wstring& extension, const std::wstring& prog_id,
                                            const std::wstring& exe_path) {
  const std::wstring classes = std::wstring(kClassesKey) + L"\\";
  const std::wstring prog = classes + prog_id;
  // The extension's key names prog_id, and the other three keys describe that id, so many
  // extensions can share one icon and one open command.
  return {
      {classes + extension, prog_id},
      {prog, prog_id},
      // The program's own icon: no index, the first icon of the file.
      {prog + L"\\DefaultIcon", exe_path},
      {prog + L"\\shell\\open\\command", OpenCommand(exe_path)},
  };
}

std::optional<PlaceSource> PlaceFolderSource(int place) {
  switch (place) {
    case 0:
      return PlaceSource{kShellFoldersKey, L"Desktop"};
    case 1:
      return PlaceSource{kMapGroupsKey, L"Quick Launch"};
    case kPlaceSendTo:
      return PlaceSource{kShellFoldersKey, L"SendTo"};
    case 3:
      return PlaceSource{kShellFoldersKey, L"Start Menu"};
    case kPlaceSubfolder:
      // Both members are empty, which differs from nullopt: the place is known, but its folder is
      // the caller's subfolder and there is no registry value to read.
      return PlaceSource{};
    case 5:
      return PlaceSource{kShellFoldersKey, L"Startup"};
    default:
      return std::nullopt;
  }
}

std::wstring LinkFileName(const std::wstring& target) { return StripExtension(FileNameOf(target)) + L".lnk"; }

std::wstring LinkPath(const std::wstring& place_folder, int place, const std::wstring& subfolder,
                      const std::wstring& file_name) {
  // For kPlaceSubfolder the subfolder already is place_folder, so adding it again would double it.
  // A separator is added in either case, so place_folder is expected without one at its end.
  if (!subfolder.empty() && place != kPlaceSubfolder) {
    return place_folder + kSeparator + subfolder + kSeparator + file_name;
  }
  return place_folder + kSeparator + file_name;
}

std::wstring LinkWorkingFolder(const std::wstring& target, const std::wstring& working_folder) {
  return working_folder.empty() ? FolderOf(target) : working_folder;
}

}  // namespace parcella
