#include "app/dialog_service_win.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

#include "app/error_report_win.h"
#include "app/help_win.h"
#include "app/message_box_win.h"

namespace parcella {
namespace {

// Long enough for any path the system accepts, "\\?\" paths included.
constexpr DWORD kPathBufferLength = 32768;

constexpr wchar_t kOpenFilter[] = L"Alles\0*.*\0Segemente\0*.0??\0";
constexpr wchar_t kFolderTitle[] = L"Zielverzeichnis wählen";
constexpr wchar_t kFolderConfirm[] = L"Übernehmen";

const wchar_t* KindTitle(MsgKind kind) noexcept {
  switch (kind) {
    case MsgKind::Error: return L"Fehler";
    case MsgKind::Confirmation: return L"Bestätigen";
    case MsgKind::Information: break;
  }
  return L"Informationen";
}

BoxIcon KindIcon(MsgKind kind) noexcept {
  switch (kind) {
    case MsgKind::Error: return BoxIcon::Error;
    case MsgKind::Confirmation: return BoxIcon::Question;
    case MsgKind::Information: break;
  }
  return BoxIcon::Information;
}

const wchar_t* NullWhenEmpty(const std::wstring& text) noexcept { return text.empty() ? nullptr : text.c_str(); }

// The shell's folder browser in its resizable form needs a single-threaded
// apartment with OLE for the edit box's autocompletion and drag and drop.
class OleApartment {
 public:
  OleApartment() noexcept : result_(::OleInitialize(nullptr)) {}
  ~OleApartment() {
    if (SUCCEEDED(result_)) ::OleUninitialize();
  }
  OleApartment(const OleApartment&) = delete;
  OleApartment& operator=(const OleApartment&) = delete;

  // False when the thread already lives in a multi-threaded apartment.
  bool ok() const noexcept { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

struct PidlFree {
  void operator()(ITEMIDLIST* pidl) const noexcept { ::CoTaskMemFree(pidl); }
};
using unique_pidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

// The folder browser selects a folder by its path without the trailing
// separator that the program's target folder carries; a drive root keeps
// its own.
std::wstring SelectablePath(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && path[path.size() - 2] != L':') {
    path.pop_back();
  }
  return path;
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lparam, LPARAM data) noexcept {
  (void)lparam;
  switch (message) {
    case BFFM_INITIALIZED: {
      ::SetWindowTextW(dialog, kFolderTitle);
      ::SendMessageW(dialog, BFFM_SETOKTEXT, 0, reinterpret_cast<LPARAM>(kFolderConfirm));
      const auto* start = reinterpret_cast<const wchar_t*>(data);
      if (start != nullptr && *start != L'\0') {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start));
      }
      break;
    }
    case BFFM_VALIDATEFAILEDW:
      // A typed name that is no folder: the browser stays open for another
      // try instead of closing as if cancelled.
      ::MessageBeep(MB_ICONWARNING);
      return 1;
    default:
      break;
  }
  return 0;
}

// The file-system path of a folder the browser returned; empty for a
// virtual folder.
std::wstring PathOf(const ITEMIDLIST* pidl) {
  std::wstring path(kPathBufferLength, L'\0');
  if (!::SHGetPathFromIDListEx(pidl, path.data(), kPathBufferLength, GPFIDL_DEFAULT)) {
    path.assign(MAX_PATH, L'\0');
    if (!::SHGetPathFromIDListW(pidl, path.data())) return std::wstring();
  }
  path.resize(std::wcslen(path.c_str()));
  return path;
}

// TaskDialogIndirect exists only in version 6 of the common controls. An
// import would keep the program from starting where the manifest did not
// take effect; looked up, the command simply goes on without the dialog.
using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogIndirectFn FindTaskDialog() noexcept {
  HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  if (controls == nullptr) controls = ::LoadLibraryW(L"comctl32.dll");  // stays loaded for the program's life
  if (controls == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFn>(
      reinterpret_cast<void*>(::GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace

HWND Win32DialogService::DialogOwner() const noexcept {
  if (owner_ != nullptr && ::IsWindow(owner_) && ::IsWindowVisible(owner_)) return owner_;
  return nullptr;
}

int Win32DialogService::MessageDlg(const std::wstring& text, MsgKind kind, MsgButtons buttons,
                                   int help_context) {
  MessageBoxRequest request;
  request.caption = KindTitle(kind);
  request.text = text;
  request.icon = KindIcon(kind);
  request.buttons = buttons == MsgButtons::YesNo ? BoxButtons::YesNo : BoxButtons::Ok;
  if (help_context != 0) {
    request.on_help = [this, help_context] { ShowHelp(help_file_, help_context); };
  }
  switch (ShowMessageBox(DialogOwner(), request)) {
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrOk;
  }
}

bool Win32DialogService::ExecuteOpenDialog(OpenDialogState& state) {
  std::vector<wchar_t> file(kPathBufferLength, L'\0');
  std::copy_n(state.file_name.begin(), std::min<std::size_t>(state.file_name.size(), file.size() - 1),
              file.begin());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = DialogOwner();
  dialog.lpstrFilter = kOpenFilter;
  dialog.nFilterIndex = static_cast<DWORD>(std::max(state.filter_index, 1));
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = NullWhenEmpty(state.title);
  dialog.lpstrInitialDir = NullWhenEmpty(state.initial_dir);
  // No OFN_FILEMUSTEXIST: a typed name of a file that does not exist comes
  // back, and the command reports it in its own words. OFN_NOCHANGEDIR
  // keeps the chosen folder from staying the process's current folder,
  // where it could not be removed while the program runs.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;

  if (!::GetOpenFileNameW(&dialog)) {
    // A previous name the dialog will not take (it would not open at all):
    // show it empty instead.
    if (::CommDlgExtendedError() != FNERR_INVALIDFILENAME || file[0] == L'\0') return false;
    file[0] = L'\0';
    if (!::GetOpenFileNameW(&dialog)) return false;
  }
  state.file_name = file.data();
  return true;
}

bool Win32DialogService::BrowseForFolder(const std::wstring& start, std::wstring& chosen) {
  const OleApartment apartment;
  const std::wstring start_path = SelectablePath(start);
  std::wstring display_name(MAX_PATH, L'\0');

  BROWSEINFOW browse{};
  browse.hwndOwner = DialogOwner();
  browse.pszDisplayName = display_name.data();
  browse.lpszTitle = kFolderTitle;
  // The edit box lets the user type or paste a path; the validation keeps
  // a mistyped one from counting as a choice.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE;
  if (apartment.ok()) browse.ulFlags |= BIF_NEWDIALOGSTYLE;
  browse.lpfn = &BrowseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(start_path.c_str());

  const unique_pidl folder(::SHBrowseForFolderW(&browse));
  if (!folder) return false;
  std::wstring path = PathOf(folder.get());
  if (path.empty()) return false;
  chosen = std::move(path);
  return true;
}

std::optional<int> Win32DialogService::ExecuteTaskDialog(const TaskDialogRequest& request) {
  const TaskDialogIndirectFn task_dialog = FindTaskDialog();
  if (task_dialog == nullptr) return std::nullopt;

  std::vector<TASKDIALOG_BUTTON> buttons;
  buttons.reserve(request.buttons.size());
  for (const TaskButton& button : request.buttons) {
    buttons.push_back(TASKDIALOG_BUTTON{button.modal_result, button.caption.c_str()});
  }

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = DialogOwner();
  config.hInstance = ::GetModuleHandleW(nullptr);
  // Escape and the close box end the dialog with IDCANCEL, which is mrCancel.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  if (config.hwndParent != nullptr) config.dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = NullWhenEmpty(request.caption);
  config.pszMainInstruction = NullWhenEmpty(request.title);
  config.pszContent = NullWhenEmpty(request.text);
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();

  int pressed = 0;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) return std::nullopt;
  return pressed;
}

void Win32DialogService::ShowErrorReport(const std::exception& error) {
  parcella::ShowErrorReport(DialogOwner(), error);
}

void Win32DialogService::ShowHelp(const std::wstring& help_file, int context) {
  ShowHelpTopic(DialogOwner(), help_file, context);
}

}  // namespace parcella
