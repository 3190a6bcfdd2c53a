#include "shell/installer_win.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>
#include <utility>

#include "engine/io/text.h"
#include "win32/com_win.h"
#include "win32/error_win.h"
#include "win32/handles_win.h"
#include "texts/texts.h"

namespace parcella {
namespace {

[[noreturn]] void RaiseText(const std::wstring& text) { throw std::runtime_error(ToUtf8(text)); }

// Writes `data` as the key's default value, terminating zero included.
void WriteDefaultValue(HKEY key, const std::wstring& data) {
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LSTATUS status =
      ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  // The default value has no name, so the quotes stay empty.
  if (status != ERROR_SUCCESS) RaiseText(Text(Tx::RegistryWriteFailed));
}

}  // namespace

void RegisterExtension(const std::wstring& extension, const std::wstring& prog_id, const std::wstring& exe_path) {
  for (const RegistryEntry& entry : ExtensionEntries(extension, prog_id, exe_path)) {
    HKEY created = nullptr;
    // Only the right to write is asked for: a key the user may write but
    // not fully control is written all the same.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, entry.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &created, nullptr) != ERROR_SUCCESS) {
      continue;  // a key that cannot be opened is skipped; the others are still written
    }
    const unique_hkey key(created);
    WriteDefaultValue(key.get(), entry.data);
  }
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

std::wstring ReadUserString(const std::wstring& key, const std::wstring& value_name) {
  std::wstring data(MAX_PATH, L'\0');
  for (;;) {
    DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    // RRF_RT_REG_SZ also takes REG_EXPAND_SZ, with its variables expanded.
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value_name.c_str(), RRF_RT_REG_SZ,
                                          nullptr, data.data(), &bytes);
    if (status == ERROR_MORE_DATA) {
      data.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (status != ERROR_SUCCESS) return {};
    data.resize(bytes / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return data;
  }
}

std::wstring CreateShortcut(const std::wstring& target, int place, const std::wstring& subfolder,
                            const std::wstring& working_folder, const std::wstring& arguments,
                            const std::wstring& description) {
  const ComScope com;
  ComPtr<IShellLinkW> link;
  const HRESULT created =
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
  if (FAILED(created)) RaiseText(SystemErrorText(static_cast<DWORD>(created)));
  link->SetPath(target.c_str());
  link->SetArguments(arguments.c_str());
  link->SetDescription(description.c_str());

  const std::wstring file_name = LinkFileName(target);
  const std::optional<PlaceSource> source = PlaceFolderSource(place);
  if (!source) return {};
  const std::wstring place_folder = source->key.empty() ? subfolder : ReadUserString(source->key, source->value_name);
  if (place_folder.empty()) return {};

  const std::wstring link_path = LinkPath(place_folder, place, subfolder, file_name);
  link->SetWorkingDirectory(LinkWorkingFolder(target, working_folder).c_str());

  // A link that cannot be saved is simply missing; the user sees it in the
  // SendTo menu, and there is nothing the program could do about it.
  ComPtr<IPersistFile> file;
  if (SUCCEEDED(link.As(&file))) file->Save(link_path.c_str(), FALSE);
  return link_path;
}

void CreateSendToShortcut(const std::wstring& description, const std::wstring& target) {
  CreateShortcut(target, kPlaceSendTo, {}, {}, {}, description);
}

void Win32Installer::RegisterExtension(const std::wstring& extension, const std::wstring& prog_id) {
  parcella::RegisterExtension(extension, prog_id, exe_path_);
}

void Win32Installer::CreateSendToShortcut(const std::wstring& description, const std::wstring& target) {
  parcella::CreateSendToShortcut(description, target);
}

}  // namespace parcella
