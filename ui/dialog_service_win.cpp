#include "ui/dialog_service_win.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "ui/error_report_win.h"
#include "ui/help_topics.h"
#include "ui/help_win.h"
#include "ui/message_box_win.h"
#include "ui/number_dialog_win.h"
#include "win32/com_win.h"
#include "texts/texts.h"

namespace parcella {
namespace {

// Long enough for any path the system accepts, "\\?\" paths included.
constexpr DWORD kPathBufferLength = 32768;

// "name|pattern|name|pattern" as the double-zero-terminated list a file
// dialog takes.
std::wstring FileDialogFilter(std::wstring filter) {
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.append(2, L'\0');
  return filter;
}

std::wstring KindTitle(MsgKind kind) {
  switch (kind) {
    case MsgKind::Error: return Text(Tx::TitleError);
    case MsgKind::Confirmation: return Text(Tx::TitleConfirm);
    case MsgKind::Information: break;
  }
  return Text(Tx::TitleInformation);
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

// One showing of the folder browser.
struct BrowseContext {
  std::wstring start;  // the folder selected at first; may be empty
  // An absolute path of an existing folder typed into the edit box and
  // confirmed: the choice, taken over from the browser.
  std::wstring typed;
  WNDPROC original = nullptr;
};

constexpr wchar_t kBrowseContextProperty[] = L"Parcella.BrowseContext";

HWND FindEditBox(HWND dialog) noexcept {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t class_name[16] = L"";
    ::GetClassNameW(child, class_name, static_cast<int>(std::size(class_name)));
    if (::lstrcmpiW(class_name, L"Edit") == 0 && ::IsWindowVisible(child)) return child;
  }
  return nullptr;
}

bool IsAbsolutePath(const std::wstring& path) noexcept {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && path[1] == L':' && separator(path[2])) return true;
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

enum class TypedEntry { None, Folder, Missing };

// What the edit box holds when the user confirms: a name relative to the
// selected folder (or nothing) is the browser's to resolve; an absolute
// path is settled here, because not every implementation of the browser
// reads the edit box for it.
TypedEntry ReadTypedFolder(HWND dialog, std::wstring& folder) {
  const HWND edit = FindEditBox(dialog);
  if (edit == nullptr) return TypedEntry::None;
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  const std::size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return TypedEntry::None;
  text = text.substr(first, text.find_last_not_of(L" \t") - first + 1);
  if (!IsAbsolutePath(text)) return TypedEntry::None;

  std::wstring full(kPathBufferLength, L'\0');
  const DWORD length = ::GetFullPathNameW(text.c_str(), kPathBufferLength, full.data(), nullptr);
  if (length == 0 || length >= kPathBufferLength) return TypedEntry::Missing;
  full.resize(length);
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return TypedEntry::Missing;
  }
  folder = std::move(full);
  return TypedEntry::Folder;
}

// The browser's window procedure with the confirm button looked at first.
LRESULT CALLBACK BrowseWindowProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  auto* context = static_cast<BrowseContext*>(::GetPropW(dialog, kBrowseContextProperty));
  if (context == nullptr) return ::DefDlgProcW(dialog, message, wparam, lparam);
  const WNDPROC original = context->original;

  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    try {
      std::wstring folder;
      switch (ReadTypedFolder(dialog, folder)) {
        case TypedEntry::Folder:
          // Ended like a cancel; the caller finds the choice in the context.
          context->typed = std::move(folder);
          ::EndDialog(dialog, 0);
          return 0;
        case TypedEntry::Missing:
          // No such folder: the browser stays open for another try.
          ::MessageBeep(MB_ICONWARNING);
          return 0;
        case TypedEntry::None:
          break;
      }
    } catch (...) {
      // Out of memory reading the edit box: the browser decides alone.
    }
  } else if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    ::RemovePropW(dialog, kBrowseContextProperty);
  }
  return ::CallWindowProcW(original, dialog, message, wparam, lparam);
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lparam, LPARAM data) noexcept {
  (void)lparam;
  auto* context = reinterpret_cast<BrowseContext*>(data);
  switch (message) {
    case BFFM_INITIALIZED:
      ::SetWindowTextW(dialog, Text(Tx::FolderTitle).c_str());
      ::SendMessageW(dialog, BFFM_SETOKTEXT, 0, reinterpret_cast<LPARAM>(Text(Tx::FolderConfirm).c_str()));
      if (!context->start.empty()) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(context->start.c_str()));
      }
      if (::SetPropW(dialog, kBrowseContextProperty, context)) {
        context->original = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BrowseWindowProc)));
        if (context->original == nullptr) ::RemovePropW(dialog, kBrowseContextProperty);
      }
      break;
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

// The open or save dialog (`run`) set up in `dialog`, with `proposed` in
// its file name box: the chosen file's full path, or nothing when
// cancelled. A proposed name the dialog will not take (it would not open
// at all) is dropped, and the dialog shows with an empty box instead.
std::optional<std::wstring> RunFileDialog(OPENFILENAMEW& dialog, const std::wstring& proposed,
                                          BOOL(WINAPI* run)(LPOPENFILENAMEW)) {
  std::vector<wchar_t> file(kPathBufferLength, L'\0');
  std::copy_n(proposed.begin(), std::min<std::size_t>(proposed.size(), file.size() - 1), file.begin());
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  if (!run(&dialog)) {
    if (::CommDlgExtendedError() != FNERR_INVALIDFILENAME || file[0] == L'\0') return std::nullopt;
    file[0] = L'\0';
    if (!run(&dialog)) return std::nullopt;
  }
  return std::wstring(file.data());
}

// Both file dialogs: OFN_NOCHANGEDIR keeps the chosen folder from staying
// the process's current folder, where it could not be removed while the
// program runs.
constexpr DWORD kFileDialogFlags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;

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

const std::wstring& Win32DialogService::help_file() const noexcept {
  static const std::wstring unset(kHelpFileName);
  return help_file_ != nullptr ? *help_file_ : unset;
}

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
    request.on_help = [this, help_context] { ShowHelp(help_file(), help_context); };
  }
  switch (ShowMessageBox(DialogOwner(), request)) {
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrOk;
  }
}

bool Win32DialogService::ExecuteOpenDialog(OpenDialogState& state) {
  OPENFILENAMEW dialog{};
  dialog.hwndOwner = DialogOwner();
  const std::wstring filter = FileDialogFilter(Text(Tx::OpenFilter));
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(std::max(state.filter_index, 1));
  dialog.lpstrTitle = NullWhenEmpty(state.title);
  dialog.lpstrInitialDir = NullWhenEmpty(state.initial_dir);
  // No OFN_FILEMUSTEXIST: a typed name of a file that does not exist comes
  // back, and the command reports it in its own words.
  dialog.Flags = kFileDialogFlags | OFN_PATHMUSTEXIST;
  std::optional<std::wstring> chosen = RunFileDialog(dialog, state.file_name, &::GetOpenFileNameW);
  if (!chosen) return false;
  state.file_name = std::move(*chosen);
  return true;
}

bool Win32DialogService::ExecuteSaveDialog(SaveDialogRequest& request) {
  const std::wstring filter = FileDialogFilter(request.filter);

  OPENFILENAMEW dialog{};
  dialog.hwndOwner = DialogOwner();
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrInitialDir = NullWhenEmpty(request.initial_dir);
  dialog.lpstrDefExt = NullWhenEmpty(request.default_extension);
  // No overwrite prompt: an existing file is replaced, as asked.
  dialog.Flags = kFileDialogFlags;
  std::optional<std::wstring> chosen = RunFileDialog(dialog, request.file_name, &::GetSaveFileNameW);
  if (!chosen) return false;
  request.file_name = std::move(*chosen);
  return true;
}

bool Win32DialogService::BrowseForFolder(const std::wstring& start, std::wstring& chosen) {
  // The folder browser in its resizable form needs a single-threaded
  // apartment with OLE for the edit box's autocompletion and drag and drop.
  const ComScope apartment{ComScope::WithOle{}};
  BrowseContext context;
  context.start = SelectablePath(start);
  std::wstring display_name(MAX_PATH, L'\0');

  BROWSEINFOW browse{};
  browse.hwndOwner = DialogOwner();
  browse.pszDisplayName = display_name.data();
  const std::wstring title = Text(Tx::FolderTitle);
  browse.lpszTitle = title.c_str();
  // The edit box lets the user type or paste a path; the validation keeps
  // a mistyped one from counting as a choice.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE;
  if (apartment.ok()) browse.ulFlags |= BIF_NEWDIALOGSTYLE;
  browse.lpfn = &BrowseCallback;
  browse.lParam = reinterpret_cast<LPARAM>(&context);

  const unique_pidl folder(::SHBrowseForFolderW(&browse));
  std::wstring path;
  if (folder) {
    path = PathOf(folder.get());
  } else if (!context.typed.empty()) {
    // The system's spelling of the typed folder, as if picked in the tree.
    ITEMIDLIST* parsed = nullptr;
    if (SUCCEEDED(::SHParseDisplayName(context.typed.c_str(), nullptr, &parsed, 0, nullptr))) {
      const unique_pidl typed(parsed);
      path = PathOf(typed.get());
    }
    if (path.empty()) path = context.typed;
  }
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

std::optional<int> Win32DialogService::AskNumber(const NumberRequest& request) {
  NumberDialogWindow dialog(DialogOwner(), request);
  dialog.Create(::GetModuleHandleW(nullptr));
  return dialog.ShowModal();
}

void Win32DialogService::ShowErrorReport(const std::exception& error) {
  parcella::ShowErrorReport(DialogOwner(), error);
}

void Win32DialogService::ShowHelp(const std::wstring& help_file, int context) {
  ShowHelpTopic(DialogOwner(), help_file, context);
}

}  // namespace parcella
