#include "shell/installer_win.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>
#include <utility>

#include "engine/text.h"
#include "shell/com_scope_win.h"

namespace parcella {
namespace {

// Owns an open registry key.
class UniqueKey {
 public:
  UniqueKey() noexcept = default;
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY get() const noexcept { return key_; }
  HKEY* out() noexcept { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// Owns one reference to a COM interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  T* operator->() const noexcept { return pointer_; }
  T* get() const noexcept { return pointer_; }
  void** out() noexcept { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

// The system's own description of an error code, in the user's language.
std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(buffer, length) : L"Fehler " + std::to_wstring(code);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text;
}

[[noreturn]] void RaiseText(const std::wstring& text) { throw std::runtime_error(ToUtf8(text)); }

// Writes `data` as the key's default value, terminating zero included.
void WriteDefaultValue(HKEY key, const std::wstring& data) {
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LSTATUS status =
      ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  // The default value has no name, so the quotes stay empty.
  if (status != ERROR_SUCCESS) RaiseText(L"Fehler beim Setzen der Daten für ''");
}

}  // namespace

void RegisterExtension(const std::wstring& extension, const std::wstring& prog_id, const std::wstring& exe_path) {
  for (const RegistryEntry& entry : ExtensionEntries(extension, prog_id, exe_path)) {
    UniqueKey key;
    // Only the right to write is asked for: a key the user may write but
    // not fully control is written all the same.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, entry.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
      continue;  // a key that cannot be opened is skipped; the others are still written
    }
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
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out());
  if (FAILED(created)) RaiseText(SystemMessage(static_cast<DWORD>(created)));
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
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.out()))) file->Save(link_path.c_str(), FALSE);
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
