// Drives a running Parcella.exe from outside, the way a user at the screen
// would: finds its main window, boxes and dialogs, reads them, types into
// them and presses their buttons. Only what a user could reach counts: a
// button is pressed only while it and its window are visible and enabled.
//
//   box [seconds]            waits for a box titled "Parcella" (the default
//                            error report) and prints its text
//   ok [seconds]             presses that box's OK button and waits until
//                            the box has gone
//   main [seconds]           waits until the main window is shown and
//                            usable (not disabled behind a box)
//   close [seconds]          asks the usable main window to close
//   escape [seconds]         presses Escape on the main window once it is
//                            shown and usable (during a copy: the question
//                            whether to cancel it)
//
//   message [TITLE] [seconds]
//       waits for a message box titled TITLE (default: any of "Fehler",
//       "Informationen", "Bestätigen", their English "Error", "Information",
//       "Confirm", and "Parcella"; "*": any dialog of the program at all)
//       and prints "title|text"
//   answer ok|yes|no [TITLE] [seconds]
//       presses that button of such a box, waits until the box has gone
//       and prints the box as "title|text"
//   timed ok|yes|no [TITLE] [seconds]
//       the same, then waits for the next box and prints it as
//       "title|text|milliseconds", the time from the press until that box
//       showed (the benchmark times a verification so)
//   open PATH [seconds]      types PATH into the file name of the open
//                            dialog, confirms, waits until it has gone and
//                            prints the dialog's title
//   save PATH [seconds]      the same in the save dialog
//   filedialog [seconds]     waits for an open or save dialog and prints
//                            "title|file name|folder" as it proposes them
//   folder PATH [seconds]    types PATH into the edit box of the folder
//                            browser, confirms ("Übernehmen"), waits until
//                            it has gone and prints the dialog's title
//   tree PATH [seconds]      the same, with the folder clicked in the
//                            browser's tree instead (under Wine the tree
//                            does not reach into drive Z:)
//   cancel TITLE [seconds]   cancels the dialog titled TITLE ("*": any) and
//                            waits until it has gone
//   quiet seconds            fails when any dialog of the program shows
//                            within that time
//   click CONTROL [seconds]  clicks a control of the main window once it
//                            can be clicked, and waits until the window has
//                            taken the click
//   size TEXT [kbyte|mbyte]  puts TEXT into the size field and chooses a unit
//   list                     prints the items of the segment list
//   waitlist N [seconds]     waits until the list holds at least N items
//   enabled CONTROL          prints 1 when the control is enabled, else 0
//   caption                  prints the main window's caption
//   client                   prints the size of its client area, "WxH"
//   fields                   prints the size field's text and the unit
//                            chosen: "TEXT kbyte", "TEXT mbyte" or
//                            "TEXT none"
//   captions                 prints "name|text" of each named control
//                            of the main window (not the field, the list)
//   rect CONTROL             prints where a control of the main window is
//                            in window coordinates (from the outer corner
//                            of its frame, as a screenshot of the window
//                            shows it), in pixels: "X Y WIDTH HEIGHT"
//
//   focus [seconds]          prints the name (or id) of the main window's
//                            control that has the keyboard focus
//
//   menu [seconds]           clicks the options button beside the size
//                            field as a user does, waits for its popup
//                            menu, prints its items one a line as
//                            "text|checked" (checked 1 or 0, a tab in the
//                            text written "\t", a separator "-") and
//                            closes the menu again with Escape
//   menuopen [seconds]       the same, but leaves the menu open (for a
//                            screenshot)
//   menuclose [seconds]      closes an open menu with Escape
//   choose PREFIX [seconds]  opens the menu as "menu" does and chooses
//                            the item whose text begins with PREFIX the
//                            way a user does with the keyboard: Down
//                            until it is highlighted, then Enter (keys
//                            posted to the menu's window, which the
//                            program's menu loop reads); prints the
//                            item's text
//   number N [seconds]       types N into the field of the number dialog
//                            ("In N Segmente teilen"), presses OK, waits
//                            until the dialog has gone or a box has
//                            answered the press, and prints the dialog's
//                            caption
//   numberfield [seconds]    prints the caption and the field's text of
//                            the number dialog: "caption|text"
//
//   infowait [seconds]       waits until the about dialog is shown and
//                            usable (not disabled behind a box)
//   infogone [seconds]       waits until no about dialog is shown
//   infocaption [seconds]    prints the about dialog's caption
//   infoclick CONTROL [seconds]
//       clicks a control of the about dialog once it can be clicked, and
//       waits until the dialog has taken the click
//   infotext CONTROL [seconds]
//       prints the text of a control of the about dialog: a label's, a
//       button's caption, or the status bar's one text
//   inforect CONTROL [seconds]
//       prints where a control of the about dialog is in it: x y w h
//
//   hold PATH SECONDS        opens the file PATH as another program that
//                            uses it does (a media player, the Explorer's
//                            preview): for reading, sharing reading and
//                            writing but not deletion. Prints "held" once
//                            it has the file and keeps it open SECONDS, or
//                            until a line arrives on its standard input
//                            (the end of the input does not count), then
//                            exits 0. Needs no running Parcella.exe.
//
// CONTROL is a control id or one of the names below (those of the about
// dialog for the info commands). In printed texts a
// line break reads "\r", as in the program's own texts. Only windows of a
// process running Parcella.exe count. Exit status 0 when done, 1 when
// nothing suitable appeared in time or the program did not react, 2 on a
// usage error.
#include <shlobj.h>
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/resource.h"

namespace {

constexpr std::wstring_view kProgram = L"parcella.exe";
constexpr std::wstring_view kDialogClass = L"#32770";
constexpr std::wstring_view kInfoClass = L"TInfoDialog";
// The program's own dialog that asks for a number; it counts as a dialog.
constexpr std::wstring_view kNumberClass = L"TNumberDialog";
constexpr std::wstring_view kMenuClass = L"#32768";
constexpr std::wstring_view kErrorReportTitle = L"Parcella";
constexpr std::wstring_view kFolderTitle = L"Zielverzeichnis wählen";
// The titles of the boxes by kind in both languages, and the default
// error report's.
constexpr std::wstring_view kBoxTitles[] = {L"Fehler", L"Informationen", L"Bestätigen", L"Error",
                                            L"Information", L"Confirm",   kErrorReportTitle};
constexpr int kStaticTextId = 0xFFFF;  // the text of a message box
// The file name of the explorer-style open dialog: the combo box, and the
// plain edit that older templates use.
constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1

int Usage();

struct NamedControl {
  std::wstring_view name;
  int id;
};
constexpr NamedControl kControls[] = {
    {L"target", IDC_BITBTN2},        {L"split", IDC_SPLITBUT},        {L"merge", IDC_MERGEBUT},
    {L"batch", IDC_BATCHFILEBUTTON}, {L"install", IDC_INSTALLBUTTON}, {L"info", IDC_GELPBUT},
    {L"help", IDC_BITBTN1},          {L"exit", IDC_BEENDENBUTTON},    {L"size", IDC_SEGMENTSIZE},
    {L"kbyte", IDC_EINHEIT_KBYTE},   {L"mbyte", IDC_EINHEIT_MBYTE},   {L"list", IDC_LISTE},
    {L"options", IDC_SIZEMENU},      {L"label", IDC_LABEL1},          {L"unit", IDC_EINHEIT},
};
constexpr NamedControl kInfoControls[] = {
    {L"ok", IDC_INFO_OKBUT},
    {L"newversion", IDC_INFO_GETNEWVERSION},
    {L"homepage", IDC_INFO_HOMEPAGEBUT},
    {L"email", IDC_INFO_EMAILBUT},
    {L"donate", IDC_INFO_SPENDENBUTTON},
    {L"status", IDC_INFO_STATUSBAR},
    {L"version", IDC_INFO_VERSIONLABEL},
    {L"date", IDC_INFO_DATUMLABEL},
    {L"copyright", IDC_INFO_COPYRIGHTLABEL},
    {L"homepagelabel", IDC_INFO_HOMEPAGELABEL},
};

// --- reading windows -----------------------------------------------------------

std::wstring WindowText(HWND window) {
  // WM_GETTEXT reaches across processes where GetWindowText would not read
  // a control of another process.
  wchar_t text[4096] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

bool EndsWithIgnoringCase(std::wstring_view text, std::wstring_view tail) {
  if (text.size() < tail.size()) return false;
  return _wcsicmp(std::wstring(text.substr(text.size() - tail.size())).c_str(),
                  std::wstring(tail).c_str()) == 0;
}

bool BelongsToProgram(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return false;
  wchar_t image[MAX_PATH] = {};
  DWORD length = MAX_PATH;
  const bool known = QueryFullProcessImageNameW(process, 0, image, &length) != 0;
  CloseHandle(process);
  return known &&
         EndsWithIgnoringCase(std::wstring_view(image, length), L"\\" + std::wstring(kProgram));
}

// A descendant by control id, wherever it sits (the buttons may be
// children of the group box rather than of the window).
HWND Descendant(HWND parent, int id) {
  struct Search {
    int id;
    HWND found = nullptr;
  } search{id};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM context) -> BOOL {
        auto& wanted = *reinterpret_cast<Search*>(context);
        if (GetDlgCtrlID(child) != wanted.id) return TRUE;
        wanted.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND DescendantOfClass(HWND parent, std::wstring_view window_class) {
  struct Search {
    std::wstring_view window_class;
    HWND found = nullptr;
  } search{window_class};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM context) -> BOOL {
        auto& wanted = *reinterpret_cast<Search*>(context);
        if (!IsWindowVisible(child) ||
            _wcsicmp(ClassName(child).c_str(), std::wstring(wanted.window_class).c_str()) != 0) {
          return TRUE;
        }
        wanted.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsDialog(HWND window) {
  const std::wstring name = ClassName(window);
  return name == kDialogClass || name == kNumberClass;
}

// The visible top-level windows of the program, in z-order.
std::vector<HWND> ProgramWindows() {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        if (IsWindowVisible(window) && BelongsToProgram(window)) {
          reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> ProgramDialogs() {
  std::vector<HWND> dialogs;
  for (HWND window : ProgramWindows()) {
    if (IsDialog(window)) dialogs.push_back(window);
  }
  return dialogs;
}

// The main window is the one that holds the segment list; its caption
// changes while a merge runs, so the caption does not tell it.
HWND FindMain() {
  for (HWND window : ProgramWindows()) {
    if (!IsDialog(window) && Descendant(window, IDC_LISTE) != nullptr) return window;
  }
  return nullptr;
}

// The about dialog, while it is shown.
HWND FindInfo() {
  for (HWND window : ProgramWindows()) {
    if (ClassName(window) == kInfoClass) return window;
  }
  return nullptr;
}

// Polls until `find` gives a window, or until the time is up.
template <typename Find>
HWND WaitFor(double seconds, Find find) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    if (HWND window = find(); window != nullptr) return window;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(100);
  }
}

// Polls until `done` holds; false when the time ran out.
template <typename Done>
bool WaitUntil(double seconds, Done done) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(100);
  }
}

bool Gone(HWND window) {
  return !IsWindow(window) || !IsWindowVisible(window);
}

// Returns once the window's thread has handled what was posted to it
// before: a sent message is handled at the thread's next look at its
// queue, the second one after the posted messages ahead of it.
void Settle(HWND window) {
  DWORD_PTR ignored = 0;
  for (int i = 0; i < 2; ++i) {
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
  }
}

// --- printing ---------------------------------------------------------------------

void PrintLine(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void Complain(const std::wstring& text) {
  const std::wstring line = text + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

// One line, with each line break written as "\r", the way the program's
// texts write it: the box shows a lone carriage return as CR LF.
std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') {
      out += L"\\r";
      if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What the user sees of a dialog: "title|text".
std::wstring Describe(HWND dialog) {
  std::wstring text;
  if (HWND label = GetDlgItem(dialog, kStaticTextId); label != nullptr) text = WindowText(label);
  return WindowText(dialog) + L"|" + Escaped(text);
}

// Names the dialogs that are open, for a complaint.
std::wstring OpenDialogs() {
  std::wstring names;
  for (HWND dialog : ProgramDialogs()) names += L" [" + Describe(dialog) + L"]";
  return names.empty() ? L" none" : names;
}

// --- message boxes --------------------------------------------------------------------

bool IsBoxTitle(std::wstring_view title) {
  for (std::wstring_view known : kBoxTitles) {
    if (title == known) return true;
  }
  return false;
}

// A message box that a user can answer: `wanted` is a title, empty for any
// box title, "*" for any dialog at all.
HWND FindBox(std::wstring_view wanted, int button) {
  for (HWND dialog : ProgramDialogs()) {
    const std::wstring title = WindowText(dialog);
    const bool matches = wanted == L"*" || (wanted.empty() ? IsBoxTitle(title) : title == wanted);
    if (!matches) continue;
    if (button == 0) return dialog;
    HWND control = GetDlgItem(dialog, button);
    if (control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control)) return dialog;
  }
  return nullptr;
}

std::wstring WantedTitle(const std::vector<std::wstring>& args, std::size_t index) {
  if (args.size() <= index || args[index] == L"any") return L"";
  return args[index];
}

// Presses a button of a dialog and waits until the dialog has gone.
bool Press(HWND dialog, int button) {
  PostMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
  if (WaitUntil(15, [&] { return Gone(dialog); })) return true;
  Complain(L"the dialog did not close; open:" + OpenDialogs());
  return false;
}

int ShowBoxText(double seconds) {
  HWND box = WaitFor(seconds, [] { return FindBox(kErrorReportTitle, IDOK); });
  if (box == nullptr) {
    Complain(L"no message box titled Parcella appeared; open:" + OpenDialogs());
    return 1;
  }
  wchar_t text[2048] = {};
  GetDlgItemTextW(box, kStaticTextId, text, static_cast<int>(std::size(text)));
  PrintLine(text);
  return 0;
}

int PressBoxOk(double seconds) {
  HWND box = WaitFor(seconds, [] { return FindBox(kErrorReportTitle, IDOK); });
  if (box == nullptr) {
    Complain(L"no message box titled Parcella appeared; open:" + OpenDialogs());
    return 1;
  }
  return Press(box, IDOK) ? 0 : 1;
}

int ShowMessage(const std::wstring& wanted, double seconds) {
  HWND box = WaitFor(seconds, [&] { return FindBox(wanted, 0); });
  if (box == nullptr) {
    Complain(L"no message box " + (wanted.empty() ? L"" : L"titled " + wanted + L" ") +
             L"appeared; open:" + OpenDialogs());
    return 1;
  }
  PrintLine(Describe(box));
  return 0;
}

// The button an answer presses; 0 for an unknown answer.
int ButtonOf(const std::wstring& answer) {
  if (answer == L"ok") return IDOK;
  if (answer == L"yes") return IDYES;
  if (answer == L"no") return IDNO;
  return 0;
}

// The box that offers `button`, titled `wanted` (empty: any box title).
HWND WaitForBoxWith(const std::wstring& answer, int button, const std::wstring& wanted, double seconds) {
  HWND box = WaitFor(seconds, [&] { return FindBox(wanted, button); });
  if (box == nullptr) {
    Complain(L"no message box with the button " + answer +
             (wanted.empty() ? L"" : L" titled " + wanted) + L" appeared; open:" + OpenDialogs());
  }
  return box;
}

int Answer(const std::wstring& answer, const std::wstring& wanted, double seconds) {
  const int button = ButtonOf(answer);
  if (button == 0) return 2;
  HWND box = WaitForBoxWith(answer, button, wanted, seconds);
  if (box == nullptr) return 1;
  const std::wstring description = Describe(box);
  if (!Press(box, button)) return 1;
  PrintLine(description);
  return 0;
}

// Answer, then the time until the program's next box shows, looked for
// every 20 ms rather than every 100 (often enough for a run of seconds,
// seldom enough not to slow it).
int TimedAnswer(const std::wstring& answer, const std::wstring& wanted, double seconds) {
  const int button = ButtonOf(answer);
  if (button == 0) return 2;
  HWND box = WaitForBoxWith(answer, button, wanted, seconds);
  if (box == nullptr) return 1;
  LARGE_INTEGER frequency{}, pressed{}, shown{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&pressed);
  PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  HWND next = nullptr;
  while (next == nullptr) {
    if (GetTickCount64() >= deadline) {
      Complain(L"no box followed the answer; open:" + OpenDialogs());
      return 1;
    }
    Sleep(20);
    if (!Gone(box)) continue;
    next = FindBox(L"", 0);
  }
  QueryPerformanceCounter(&shown);
  const auto milliseconds = (shown.QuadPart - pressed.QuadPart) * 1000 / frequency.QuadPart;
  PrintLine(Describe(next) + L"|" + std::to_wstring(milliseconds));
  return 0;
}

int Quiet(double seconds) {
  HWND dialog = WaitFor(seconds, [] {
    const std::vector<HWND> dialogs = ProgramDialogs();
    return dialogs.empty() ? nullptr : dialogs.front();
  });
  if (dialog == nullptr) return 0;
  Complain(L"a dialog appeared: " + Describe(dialog));
  return 1;
}

int Cancel(const std::wstring& wanted, double seconds) {
  HWND dialog = WaitFor(seconds, [&] {
    for (HWND candidate : ProgramDialogs()) {
      HWND cancel = GetDlgItem(candidate, IDCANCEL);
      if ((wanted == L"*" || WindowText(candidate) == wanted) && cancel != nullptr &&
          IsWindowVisible(cancel) && IsWindowEnabled(cancel)) {
        return candidate;
      }
    }
    return HWND{};
  });
  if (dialog == nullptr) {
    Complain(L"no dialog titled " + wanted + L" to cancel; open:" + OpenDialogs());
    return 1;
  }
  const std::wstring title = WindowText(dialog);
  if (!Press(dialog, IDCANCEL)) return 1;
  PrintLine(title);
  return 0;
}

// --- open dialog and folder browser -----------------------------------------------------

HWND FileNameControl(HWND dialog) {
  for (int id : {kFileNameCombo, kFileNameEdit}) {
    HWND control = Descendant(dialog, id);
    if (control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control)) return control;
  }
  return nullptr;
}

bool Confirmable(HWND dialog) {
  HWND ok = GetDlgItem(dialog, IDOK);
  return ok != nullptr && IsWindowVisible(ok) && IsWindowEnabled(ok);
}

void SetText(HWND control, const std::wstring& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 10000, &ignored);
}

// The open and the save dialog look alike to a user: a file name and a
// button to confirm it.
HWND FindFileDialog() {
  for (HWND candidate : ProgramDialogs()) {
    if (FileNameControl(candidate) != nullptr && Confirmable(candidate)) return candidate;
  }
  return nullptr;
}

int FillFileDialog(const std::wstring& path, double seconds) {
  HWND dialog = WaitFor(seconds, FindFileDialog);
  if (dialog == nullptr) {
    Complain(L"no file dialog appeared; open:" + OpenDialogs());
    return 1;
  }
  const std::wstring title = WindowText(dialog);
  SetText(FileNameControl(dialog), path);
  if (!Press(dialog, IDOK)) return 1;
  PrintLine(title);
  return 0;
}

// A text buffer in the memory of the process that owns `window`, for a
// message whose pointer the system does not carry across processes: it
// holds a copy of `text` going there, or what the message wrote coming
// back.
class RemoteText {
 public:
  RemoteText(HWND window, const std::wstring& text) : characters_(text.size() + 1) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                           process_id);
    if (process_ == nullptr) return;
    const SIZE_T bytes = characters_ * sizeof(wchar_t);
    address_ = VirtualAllocEx(process_, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address_ != nullptr &&
        !WriteProcessMemory(process_, address_, text.c_str(), bytes, nullptr)) {
      VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
      address_ = nullptr;
    }
  }
  // An empty buffer of `characters` characters, terminator included.
  RemoteText(HWND window, std::size_t characters)
      : RemoteText(window, std::wstring(characters - 1, L'\0')) {}
  ~RemoteText() {
    if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  RemoteText(const RemoteText&) = delete;
  RemoteText& operator=(const RemoteText&) = delete;

  LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }

  // The text in the buffer now, up to its first null.
  std::wstring Read() const {
    std::wstring text(characters_, L'\0');
    if (address_ == nullptr ||
        !ReadProcessMemory(process_, address_, text.data(), characters_ * sizeof(wchar_t), nullptr)) {
      return {};
    }
    text.resize(std::wcslen(text.c_str()));
    return text;
  }

 private:
  std::size_t characters_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

// The last name of a path: what the folder browser's edit box shows for
// the folder selected in its tree.
std::wstring LastName(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// How a folder is chosen in the folder browser: typed into its edit box,
// or clicked in its tree.
enum class FolderChoice { Typed, Tree };

// Selects the folder in the browser's tree as a click there would. The
// tree fills its branches as they open, so a deep folder may take more
// than one attempt; the edit box then shows the folder's name.
bool SelectInTree(HWND dialog, HWND edit, const std::wstring& path, double seconds) {
  RemoteText remote(dialog, path);
  if (remote.address() == 0) {
    Complain(L"cannot hand the path to the folder browser");
    return false;
  }
  const std::wstring shown = LastName(path);
  const bool selected = WaitUntil(seconds, [&] {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, BFFM_SETSELECTIONW, TRUE, remote.address(), SMTO_ABORTIFHUNG, 15000,
                        &ignored);
    return _wcsicmp(WindowText(edit).c_str(), shown.c_str()) == 0;
  });
  if (!selected) {
    Complain(L"the folder browser's tree does not select " + path + L"; its edit box shows " +
             WindowText(edit));
  }
  return selected;
}

int FillFolderBrowser(const std::wstring& path, FolderChoice choice, double seconds) {
  HWND dialog = WaitFor(seconds, [] {
    for (HWND candidate : ProgramDialogs()) {
      if (WindowText(candidate) == kFolderTitle && DescendantOfClass(candidate, L"Edit") &&
          Confirmable(candidate)) {
        return candidate;
      }
    }
    return HWND{};
  });
  if (dialog == nullptr) {
    Complain(L"no folder browser with an edit box appeared; open:" + OpenDialogs());
    return 1;
  }
  const std::wstring title = WindowText(dialog);
  HWND edit = DescendantOfClass(dialog, L"Edit");
  if (choice == FolderChoice::Tree) {
    if (!SelectInTree(dialog, edit, path, seconds)) return 1;
  } else {
    SetText(edit, path);
  }
  if (!Press(dialog, IDOK)) return 1;
  PrintLine(title);
  return 0;
}

// --- the main window ---------------------------------------------------------------------

int ControlId(const std::wstring& name, std::span<const NamedControl> names = kControls) {
  for (const NamedControl& control : names) {
    if (name == control.name) return control.id;
  }
  wchar_t* end = nullptr;
  const long id = std::wcstol(name.c_str(), &end, 0);
  return end != name.c_str() && *end == L'\0' && id > 0 ? static_cast<int>(id) : 0;
}

HWND WaitForMain(double seconds) {
  HWND main = WaitFor(seconds, FindMain);
  if (main == nullptr) Complain(L"no main window appeared; open:" + OpenDialogs());
  return main;
}

int WaitForUsableMain(double seconds) {
  HWND main = WaitFor(seconds, [] {
    HWND window = FindMain();
    return window != nullptr && IsWindowEnabled(window) && ProgramDialogs().empty() ? window
                                                                                    : nullptr;
  });
  if (main == nullptr) {
    Complain(L"the main window did not become usable; open:" + OpenDialogs());
    return 1;
  }
  PrintLine(L"main window: " + ClassName(main));
  return 0;
}

// The main window once it is shown and takes input (not disabled behind a
// box); null, with a complaint, when it does not within `seconds`.
HWND UsableMain(double seconds, const wchar_t* purpose) {
  HWND main = WaitFor(seconds, [] {
    HWND window = FindMain();
    return window != nullptr && IsWindowEnabled(window) ? window : nullptr;
  });
  if (main == nullptr) Complain(std::wstring(L"no usable main window ") + purpose + L"; open:" + OpenDialogs());
  return main;
}

int PressEscape(double seconds) {
  HWND main = UsableMain(seconds, L"for Escape");
  if (main == nullptr) return 1;
  PostMessageW(main, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(main, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
  return 0;
}

int CloseMain(double seconds) {
  HWND main = UsableMain(seconds, L"to close");
  if (main == nullptr) return 1;
  PostMessageW(main, WM_CLOSE, 0, 0);
  return 0;
}

// A control of `window` that a user could click now.
HWND Clickable(HWND window, int id) {
  if (window == nullptr || !IsWindowEnabled(window)) return nullptr;
  HWND control = Descendant(window, id);
  if (control == nullptr || !IsWindowVisible(control) || !IsWindowEnabled(control)) return nullptr;
  return control;
}

// Clicks a control of the window that `find` gives (the main window, the
// about dialog) once a user could, and waits until the window has taken
// the click. `what` names the window in a complaint.
template <typename Find>
int ClickIn(Find find, std::wstring_view what, int id, double seconds) {
  HWND control = WaitFor(seconds, [&] { return Clickable(find(), id); });
  if (control == nullptr) {
    HWND window = find();
    HWND present = window != nullptr ? Descendant(window, id) : nullptr;
    Complain(L"control " + std::to_wstring(id) +
             (window == nullptr           ? L": no " + std::wstring(what)
              : present == nullptr        ? L" does not exist"
              : !IsWindowEnabled(window)  ? L": the " + std::wstring(what) + L" is disabled"
              : !IsWindowVisible(present) ? L" is hidden"
                                          : L" is disabled") +
             L"; open:" + OpenDialogs());
    return 1;
  }
  PostMessageW(control, BM_CLICK, 0, 0);
  Settle(GetAncestor(control, GA_ROOT));
  return 0;
}

int Click(int id, double seconds) { return ClickIn(FindMain, L"main window", id, seconds); }

int SetSize(const std::wstring& text, const std::wstring& unit, double seconds) {
  HWND main = WaitForMain(seconds);
  if (main == nullptr) return 1;
  HWND field = Descendant(main, IDC_SEGMENTSIZE);
  if (field == nullptr || !IsWindowEnabled(field)) {
    Complain(L"no usable size field");
    return 1;
  }
  SetText(field, text);
  if (unit.empty()) return 0;
  const int radio = unit == L"kbyte" ? IDC_EINHEIT_KBYTE : unit == L"mbyte" ? IDC_EINHEIT_MBYTE : 0;
  if (radio == 0) return 2;
  return Click(radio, seconds);
}

LRESULT Ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, 10000, &result)) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

HWND ListBox(double seconds) {
  HWND main = WaitForMain(seconds);
  HWND list = main != nullptr ? Descendant(main, IDC_LISTE) : nullptr;
  if (main != nullptr && list == nullptr) Complain(L"the main window has no segment list");
  return list;
}

int PrintList(double seconds) {
  HWND list = ListBox(seconds);
  if (list == nullptr) return 1;
  const LRESULT count = Ask(list, LB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = Ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (length < 0) return 1;
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    Ask(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length));
    PrintLine(Escaped(item));
  }
  return 0;
}

int WaitForList(long wanted, double seconds) {
  HWND list = ListBox(seconds);
  if (list == nullptr) return 1;
  LRESULT count = 0;
  if (WaitUntil(seconds, [&] { return (count = Ask(list, LB_GETCOUNT)) >= wanted; })) {
    PrintLine(std::to_wstring(count));
    return 0;
  }
  Complain(L"the list holds " + std::to_wstring(count) + L" items; open:" + OpenDialogs());
  return 1;
}

// The control `id` of the main window once that is shown; nothing, with a
// complaint, when there is none.
HWND MainControl(int id, double seconds) {
  HWND main = WaitForMain(seconds);
  if (main == nullptr) return nullptr;
  HWND control = Descendant(main, id);
  if (control == nullptr) Complain(L"no control " + std::to_wstring(id));
  return control;
}

int PrintEnabled(int id, double seconds) {
  HWND control = MainControl(id, seconds);
  if (control == nullptr) return 1;
  PrintLine(IsWindowEnabled(control) ? L"1" : L"0");
  return 0;
}

int PrintCaption(double seconds) {
  HWND main = WaitForMain(seconds);
  if (main == nullptr) return 1;
  PrintLine(WindowText(main));
  return 0;
}

int PrintClientSize(double seconds) {
  HWND main = WaitForMain(seconds);
  if (main == nullptr) return 1;
  RECT client{};
  GetClientRect(main, &client);
  PrintLine(std::to_wstring(client.right - client.left) + L"x" +
            std::to_wstring(client.bottom - client.top));
  return 0;
}

int PrintFields(double seconds) {
  HWND main = WaitForMain(seconds);
  if (main == nullptr) return 1;
  HWND field = Descendant(main, IDC_SEGMENTSIZE);
  const auto checked = [&](int id) { return Ask(Descendant(main, id), BM_GETCHECK) == BST_CHECKED; };
  const wchar_t* unit = checked(IDC_EINHEIT_KBYTE) ? L"kbyte" : checked(IDC_EINHEIT_MBYTE) ? L"mbyte" : L"none";
  PrintLine(WindowText(field) + L" " + unit);
  return 0;
}

// The text of each named control of the main window but the size field's
// and the list's, one "name|text" line each, in the table's order.
int PrintCaptions(double seconds) {
  HWND main = WaitForMain(seconds);
  if (main == nullptr) return 1;
  for (const NamedControl& control : kControls) {
    if (control.id == IDC_SEGMENTSIZE || control.id == IDC_LISTE) continue;
    PrintLine(std::wstring(control.name) + L"|" + WindowText(Descendant(main, control.id)));
  }
  return 0;
}

// A control's place in its window: x y width height, in pixels.
int PrintRectIn(HWND control) {
  HWND main = GetAncestor(control, GA_ROOT);
  RECT window{}, box{};
  GetWindowRect(main, &window);
  GetWindowRect(control, &box);
  PrintLine(std::to_wstring(box.left - window.left) + L" " + std::to_wstring(box.top - window.top) + L" " +
            std::to_wstring(box.right - box.left) + L" " + std::to_wstring(box.bottom - box.top));
  return 0;
}

int PrintRect(int id, double seconds) {
  HWND control = MainControl(id, seconds);
  return control == nullptr ? 1 : PrintRectIn(control);
}

// The control of the main window's thread that has the focus.
HWND FocusedControl(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

int PrintFocus(double seconds) {
  HWND main = UsableMain(seconds, L"for its focus");
  if (main == nullptr) return 1;
  HWND focus = FocusedControl(main);
  if (focus == nullptr || !IsChild(main, focus)) {
    PrintLine(L"none");
    return 0;
  }
  const int id = GetDlgCtrlID(focus);
  for (const NamedControl& control : kControls) {
    if (control.id == id) {
      PrintLine(std::wstring(control.name));
      return 0;
    }
  }
  PrintLine(std::to_wstring(id));
  return 0;
}

// --- the options menu ------------------------------------------------------------------------

// The program's popup menu while it is open.
HWND FindMenuWindow() {
  for (HWND window : ProgramWindows()) {
    if (ClassName(window) == kMenuClass) return window;
  }
  return nullptr;
}

struct MenuEntry {
  std::wstring text;
  bool separator = false;
  bool checked = false;
  bool highlighted = false;
};

// Under Wine a menu's items can be read only inside the process that made
// it, so the driver runs a small reader there: ReadMenuItems below, copied
// into the program's memory and started as a thread of the program
// (CreateRemoteThread). It calls only what its block hands it and uses no
// constant of the driver's image, so its code runs wherever it is copied.
constexpr int kMaxMenuItems = 48;
constexpr int kMaxMenuText = 160;
struct MenuProbe {
  int(WINAPI* count)(HMENU);
  BOOL(WINAPI* info)(HMENU, UINT, BOOL, LPMENUITEMINFOW);
  HMENU menu;
  int items;
  UINT type[kMaxMenuItems];
  UINT state[kMaxMenuItems];
  wchar_t text[kMaxMenuItems][kMaxMenuText];
  MENUITEMINFOW scratch;
};
// Generous for the reader's code: more is copied than it takes.
constexpr SIZE_T kProbeCodeBytes = 2048;

extern "C" __attribute__((noinline, used, optimize("O1", "no-tree-loop-distribute-patterns"))) DWORD WINAPI
ReadMenuItems(void* block) {
  auto* probe = static_cast<MenuProbe*>(block);
  const int count = probe->count(probe->menu);
  probe->items = count;
  if (count < 0 || count > kMaxMenuItems) return 1;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW* info = &probe->scratch;
    info->cbSize = sizeof(MENUITEMINFOW);
    info->fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info->fType = 0;
    info->fState = 0;
    info->dwTypeData = probe->text[i];
    info->cch = kMaxMenuText - 1;
    if (!probe->info(probe->menu, static_cast<UINT>(i), TRUE, info)) return 2;
    probe->type[i] = info->fType;
    probe->state[i] = info->fState;
  }
  return 0;
}

// The address of `name` of user32.dll in the process `process`: its
// offset in the driver's copy added to the module's base there.
void* RemoteUser32Function(HANDLE process, const char* name) {
  const HMODULE local = GetModuleHandleW(L"user32.dll");
  auto* function = reinterpret_cast<char*>(GetProcAddress(local, name));
  if (function == nullptr) return nullptr;
  HMODULE modules[512] = {};
  DWORD needed = 0;
  if (K32EnumProcessModules(process, modules, sizeof modules, &needed)) {
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < std::size(modules); ++i) {
      wchar_t base_name[MAX_PATH] = {};
      if (K32GetModuleBaseNameW(process, modules[i], base_name, MAX_PATH) && _wcsicmp(base_name, L"user32.dll") == 0) {
        return reinterpret_cast<char*>(modules[i]) + (function - reinterpret_cast<char*>(local));
      }
    }
  }
  return function;  // the same place in every process, as a rule
}

// Memory in another process, freed at the end.
class RemoteBlock {
 public:
  RemoteBlock(HANDLE process, SIZE_T bytes, DWORD protection)
      : process_(process), address_(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, protection)) {}
  ~RemoteBlock() {
    if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  void* get() const { return address_; }

 private:
  HANDLE process_;
  void* address_;
};

// The items of the open menu; nothing when the menu cannot be read.
std::optional<std::vector<MenuEntry>> ReadMenu(HWND popup) {
  const auto menu = reinterpret_cast<HMENU>(Ask(popup, MN_GETHMENU));
  if (menu == nullptr || menu == reinterpret_cast<HMENU>(-1)) return std::nullopt;
  DWORD process_id = 0;
  GetWindowThreadProcessId(popup, &process_id);
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                   PROCESS_VM_READ | PROCESS_VM_WRITE,
                               FALSE, process_id);
  if (process == nullptr) return std::nullopt;
  std::optional<std::vector<MenuEntry>> result;
  {
    auto probe = std::make_unique<MenuProbe>();
    probe->count = reinterpret_cast<int(WINAPI*)(HMENU)>(RemoteUser32Function(process, "GetMenuItemCount"));
    probe->info = reinterpret_cast<BOOL(WINAPI*)(HMENU, UINT, BOOL, LPMENUITEMINFOW)>(
        RemoteUser32Function(process, "GetMenuItemInfoW"));
    probe->menu = menu;
    const RemoteBlock code(process, kProbeCodeBytes, PAGE_EXECUTE_READWRITE);
    const RemoteBlock data(process, sizeof(MenuProbe), PAGE_READWRITE);
    DWORD exit_code = 99;
    if (code.get() != nullptr && data.get() != nullptr && probe->count != nullptr && probe->info != nullptr &&
        WriteProcessMemory(process, code.get(), reinterpret_cast<const void*>(&ReadMenuItems), kProbeCodeBytes,
                           nullptr) &&
        WriteProcessMemory(process, data.get(), probe.get(), sizeof(MenuProbe), nullptr)) {
      FlushInstructionCache(process, code.get(), kProbeCodeBytes);
      HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code.get()),
                                         data.get(), 0, nullptr);
      if (thread != nullptr) {
        if (WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0) GetExitCodeThread(thread, &exit_code);
        CloseHandle(thread);
      }
    }
    if (exit_code == 0 && ReadProcessMemory(process, data.get(), probe.get(), sizeof(MenuProbe), nullptr)) {
      std::vector<MenuEntry> entries;
      for (int i = 0; i < probe->items; ++i) {
        MenuEntry entry;
        entry.separator = (probe->type[i] & MFT_SEPARATOR) != 0;
        entry.checked = (probe->state[i] & MFS_CHECKED) != 0;
        entry.highlighted = (probe->state[i] & MFS_HILITE) != 0;
        probe->text[i][kMaxMenuText - 1] = L'\0';
        if (!entry.separator) entry.text = probe->text[i];
        entries.push_back(entry);
      }
      result = std::move(entries);
    } else {
      Complain(L"the reader in the program ended with " + std::to_wstring(exit_code));
    }
  }
  CloseHandle(process);
  return result;
}

std::wstring MenuLine(const MenuEntry& entry) {
  if (entry.separator) return L"-";
  std::wstring text;
  for (wchar_t c : entry.text) text += c == L'\t' ? std::wstring(L"\\t") : std::wstring(1, c);
  return text + L"|" + (entry.checked ? L"1" : L"0");
}

// Clicks the options button and waits for the menu.
HWND OpenMenu(double seconds) {
  if (Click(IDC_SIZEMENU, seconds) != 0) return nullptr;
  HWND popup = WaitFor(seconds, FindMenuWindow);
  if (popup == nullptr) Complain(L"no menu appeared; open:" + OpenDialogs());
  return popup;
}

void PostKey(HWND window, UINT key, UINT scan) {
  PostMessageW(window, WM_KEYDOWN, key, static_cast<LPARAM>(1u | (scan << 16)));
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(1u | (scan << 16) | 0xC0000000u));
}

int CloseMenu(HWND popup, double seconds) {
  PostKey(popup, VK_ESCAPE, 0x01);
  if (WaitUntil(seconds, [&] { return FindMenuWindow() == nullptr; })) return 0;
  Complain(L"the menu did not close");
  return 1;
}

int ShowMenu(bool leave_open, double seconds) {
  HWND popup = OpenMenu(seconds);
  if (popup == nullptr) return 1;
  const std::optional<std::vector<MenuEntry>> entries = ReadMenu(popup);
  if (!entries) {
    Complain(L"the menu cannot be read");
    CloseMenu(popup, seconds);
    return 1;
  }
  for (const MenuEntry& entry : *entries) PrintLine(MenuLine(entry));
  return leave_open ? 0 : CloseMenu(popup, seconds);
}

int CloseOpenMenu(double seconds) {
  HWND popup = WaitFor(seconds, FindMenuWindow);
  if (popup == nullptr) {
    Complain(L"no menu is open");
    return 1;
  }
  return CloseMenu(popup, seconds);
}

// The index of the highlighted item; -1 for none.
int Highlighted(const std::vector<MenuEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].highlighted) return static_cast<int>(i);
  }
  return -1;
}

int Choose(const std::wstring& prefix, double seconds) {
  HWND popup = OpenMenu(seconds);
  if (popup == nullptr) return 1;
  std::optional<std::vector<MenuEntry>> entries = ReadMenu(popup);
  if (!entries) {
    Complain(L"the menu cannot be read");
    CloseMenu(popup, seconds);
    return 1;
  }
  int wanted = -1;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    if (!(*entries)[i].separator && (*entries)[i].text.rfind(prefix, 0) == 0) {
      wanted = static_cast<int>(i);
      break;
    }
  }
  if (wanted < 0) {
    Complain(L"the menu has no item beginning with " + prefix);
    CloseMenu(popup, seconds);
    return 1;
  }
  const std::wstring text = (*entries)[static_cast<std::size_t>(wanted)].text;
  // Down moves the highlight one item on, over the separators; each press
  // is seen to arrive before the next.
  for (std::size_t presses = 0; Highlighted(*entries) != wanted; ++presses) {
    if (presses > entries->size() + 1) {
      Complain(L"the highlight does not reach " + text);
      CloseMenu(popup, seconds);
      return 1;
    }
    const int before = Highlighted(*entries);
    PostKey(popup, VK_DOWN, 0x50);
    const bool moved = WaitUntil(5, [&] {
      entries = ReadMenu(popup);
      return entries && Highlighted(*entries) != before;
    });
    if (!moved || !entries) {
      Complain(L"Down does not move the menu's highlight");
      CloseMenu(popup, seconds);
      return 1;
    }
  }
  PostKey(popup, VK_RETURN, 0x1C);
  if (!WaitUntil(seconds, [] { return FindMenuWindow() == nullptr; })) {
    Complain(L"Enter does not close the menu");
    return 1;
  }
  PrintLine(Escaped(text));
  return 0;
}

// --- the number dialog ------------------------------------------------------------------------

HWND FindNumberDialog() {
  for (HWND window : ProgramWindows()) {
    if (ClassName(window) == kNumberClass && IsWindowEnabled(window)) return window;
  }
  return nullptr;
}

HWND WaitForNumberDialog(double seconds) {
  HWND dialog = WaitFor(seconds, FindNumberDialog);
  if (dialog == nullptr) Complain(L"no number dialog appeared; open:" + OpenDialogs());
  return dialog;
}

int FillNumber(const std::wstring& number, double seconds) {
  HWND dialog = WaitForNumberDialog(seconds);
  if (dialog == nullptr) return 1;
  const std::wstring title = WindowText(dialog);
  SetText(GetDlgItem(dialog, IDC_NUMBER_FIELD), number);
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  // Gone, or a box in front of it that says what is wrong.
  if (!WaitUntil(seconds, [&] { return Gone(dialog) || FindBox(L"", 0) != nullptr; })) {
    Complain(L"the number dialog did not take OK; open:" + OpenDialogs());
    return 1;
  }
  PrintLine(title);
  return 0;
}

int PrintNumberField(double seconds) {
  HWND dialog = WaitForNumberDialog(seconds);
  if (dialog == nullptr) return 1;
  PrintLine(WindowText(dialog) + L"|" + WindowText(GetDlgItem(dialog, IDC_NUMBER_FIELD)));
  return 0;
}

// --- the about dialog ---------------------------------------------------------------------

HWND WaitForInfo(double seconds) {
  HWND info = WaitFor(seconds, FindInfo);
  if (info == nullptr) Complain(L"no about dialog appeared; open:" + OpenDialogs());
  return info;
}

// Usable: enabled, and no box or file dialog of the program in front of it.
int WaitForUsableInfo(double seconds) {
  HWND info = WaitFor(seconds, [] {
    HWND window = FindInfo();
    return window != nullptr && IsWindowEnabled(window) && ProgramDialogs().empty() ? window
                                                                                    : nullptr;
  });
  if (info == nullptr) {
    Complain(L"the about dialog did not become usable; open:" + OpenDialogs());
    return 1;
  }
  PrintLine(WindowText(info));
  return 0;
}

int WaitForInfoGone(double seconds) {
  if (WaitUntil(seconds, [] { return FindInfo() == nullptr; })) return 0;
  Complain(L"the about dialog is still shown; open:" + OpenDialogs());
  return 1;
}

int PrintInfoCaption(double seconds) {
  HWND info = WaitForInfo(seconds);
  if (info == nullptr) return 1;
  PrintLine(WindowText(info));
  return 0;
}

// The one text of a status bar in simple mode, which WM_GETTEXT does not
// give: SB_GETTEXTW into a buffer in the program's memory.
std::wstring StatusText(HWND status) {
  const LRESULT length = Ask(status, SB_GETTEXTLENGTHW, 0);
  if (length < 0) return {};
  RemoteText buffer(status, static_cast<std::size_t>(LOWORD(length)) + 1);
  if (buffer.address() == 0 || Ask(status, SB_GETTEXTW, 0, buffer.address()) < 0) return {};
  return buffer.Read();
}

int PrintInfoText(int id, double seconds) {
  HWND info = WaitForInfo(seconds);
  if (info == nullptr) return 1;
  HWND control = Descendant(info, id);
  if (control == nullptr) {
    Complain(L"the about dialog has no control " + std::to_wstring(id));
    return 1;
  }
  const bool status = _wcsicmp(ClassName(control).c_str(), STATUSCLASSNAMEW) == 0;
  PrintLine(Escaped(status ? StatusText(control) : WindowText(control)));
  return 0;
}

// --- file dialogs, read ----------------------------------------------------------------------

// What an open or save dialog proposes: "title|file name|folder", the
// folder as the dialog reports it (CDM_GETFOLDERPATH).
int ShowFileDialog(double seconds) {
  HWND dialog = WaitFor(seconds, FindFileDialog);
  if (dialog == nullptr) {
    Complain(L"no file dialog appeared; open:" + OpenDialogs());
    return 1;
  }
  RemoteText folder(dialog, static_cast<std::size_t>(MAX_PATH) * 4);
  if (folder.address() == 0 ||
      Ask(dialog, CDM_GETFOLDERPATH, static_cast<WPARAM>(MAX_PATH) * 4, folder.address()) < 0) {
    Complain(L"the file dialog does not tell its folder");
    return 1;
  }
  PrintLine(WindowText(dialog) + L"|" + WindowText(FileNameControl(dialog)) + L"|" + folder.Read());
  return 0;
}

// --- another program's hold on a file ----------------------------------------------------------

// Reads standard input until a line ends: 0 then, 1 when the input ends
// or cannot be read first.
DWORD WINAPI AwaitLine(void* input) {
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(static_cast<HANDLE>(input), &byte, 1, &got, nullptr) && got == 1) {
    if (byte == '\n') return 0;
  }
  return 1;
}

// Without FILE_SHARE_DELETE, as a program that reads a file usually opens
// it: nobody can delete the file while it is held, but anybody may read it.
int Hold(const std::wstring& path, double seconds) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Complain(L"cannot open " + path + L": error " + std::to_wstring(GetLastError()));
    return 1;
  }
  PrintLine(L"held");
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  const auto remaining = [&] {
    const ULONGLONG now = GetTickCount64();
    return static_cast<DWORD>(now < deadline ? deadline - now : 0);
  };
  // The line lets a test end the hold as soon as it has seen what it wants;
  // an input that ends at once (none given) must not end it.
  DWORD outcome = 1;
  HANDLE reader = CreateThread(nullptr, 0, AwaitLine, GetStdHandle(STD_INPUT_HANDLE), 0, nullptr);
  if (reader != nullptr) {
    if (WaitForSingleObject(reader, remaining()) == WAIT_OBJECT_0) {
      GetExitCodeThread(reader, &outcome);
    }
    CloseHandle(reader);
  }
  if (outcome != 0) Sleep(remaining());
  CloseHandle(file);
  return 0;
}

// --- command line ---------------------------------------------------------------------------

int Usage() {
  std::fputs(
      "usage: parcella_e2e_driver box|ok|main|close [seconds]\n"
      "       parcella_e2e_driver message [TITLE|any|*] [seconds]\n"
      "       parcella_e2e_driver answer|timed ok|yes|no [TITLE|any] [seconds]\n"
      "       parcella_e2e_driver open|save|folder|tree PATH [seconds]\n"
      "       parcella_e2e_driver cancel TITLE|* [seconds]\n"
      "       parcella_e2e_driver quiet seconds\n"
      "       parcella_e2e_driver click|enabled CONTROL [seconds]\n"
      "       parcella_e2e_driver size TEXT [kbyte|mbyte]\n"
      "       parcella_e2e_driver list|caption|client|fields|captions|filedialog [seconds]\n"
      "       parcella_e2e_driver menu|menuopen|menuclose|numberfield [seconds]\n"
      "       parcella_e2e_driver choose PREFIX [seconds]\n"
      "       parcella_e2e_driver focus [seconds]\n"
      "       parcella_e2e_driver number N [seconds]\n"
      "       parcella_e2e_driver rect CONTROL [seconds]\n"
      "       parcella_e2e_driver waitlist N [seconds]\n"
      "       parcella_e2e_driver infowait|infogone|infocaption [seconds]\n"
      "       parcella_e2e_driver infoclick|infotext|inforect CONTROL [seconds]\n"
      "       parcella_e2e_driver hold PATH seconds\n",
      stderr);
  return 2;
}

// The number of seconds in args[index], or `fallback` when there is none.
double Seconds(const std::vector<std::wstring>& args, std::size_t index, double fallback = 30) {
  return args.size() > index ? std::wcstod(args[index].c_str(), nullptr) : fallback;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::wstring& command = args[0];
  const std::size_t count = args.size();

  if (count <= 2) {
    if (command == L"box") return ShowBoxText(Seconds(args, 1));
    if (command == L"ok") return PressBoxOk(Seconds(args, 1));
    if (command == L"main") return WaitForUsableMain(Seconds(args, 1));
    if (command == L"close") return CloseMain(Seconds(args, 1));
    if (command == L"escape") return PressEscape(Seconds(args, 1));
    if (command == L"list") return PrintList(Seconds(args, 1));
    if (command == L"caption") return PrintCaption(Seconds(args, 1));
    if (command == L"client") return PrintClientSize(Seconds(args, 1));
    if (command == L"fields") return PrintFields(Seconds(args, 1));
    if (command == L"captions") return PrintCaptions(Seconds(args, 1));
    if (command == L"focus") return PrintFocus(Seconds(args, 1));
    if (command == L"menu") return ShowMenu(false, Seconds(args, 1));
    if (command == L"menuopen") return ShowMenu(true, Seconds(args, 1));
    if (command == L"menuclose") return CloseOpenMenu(Seconds(args, 1));
    if (command == L"numberfield") return PrintNumberField(Seconds(args, 1));
    if (command == L"filedialog") return ShowFileDialog(Seconds(args, 1));
    if (command == L"infowait") return WaitForUsableInfo(Seconds(args, 1));
    if (command == L"infogone") return WaitForInfoGone(Seconds(args, 1));
    if (command == L"infocaption") return PrintInfoCaption(Seconds(args, 1));
  }
  if (command == L"message" && count <= 3)
    return ShowMessage(WantedTitle(args, 1), Seconds(args, 2));
  if (command == L"answer" && count >= 2 && count <= 4) {
    return Answer(args[1], WantedTitle(args, 2), Seconds(args, 3));
  }
  if (command == L"timed" && count >= 2 && count <= 4) {
    return TimedAnswer(args[1], WantedTitle(args, 2), Seconds(args, 3));
  }
  if (command == L"quiet" && count == 2) return Quiet(Seconds(args, 1));
  if (command == L"hold" && count == 3) return Hold(args[1], Seconds(args, 2));
  if (count >= 2 && count <= 3) {
    if (command == L"open" || command == L"save") return FillFileDialog(args[1], Seconds(args, 2));
    if (command == L"folder")
      return FillFolderBrowser(args[1], FolderChoice::Typed, Seconds(args, 2));
    if (command == L"tree") return FillFolderBrowser(args[1], FolderChoice::Tree, Seconds(args, 2));
    if (command == L"cancel") return Cancel(args[1], Seconds(args, 2));
    if (command == L"waitlist")
      return WaitForList(std::wcstol(args[1].c_str(), nullptr, 10), Seconds(args, 2));
    if (command == L"size") return SetSize(args[1], count == 3 ? args[2] : L"", 30);
    if (command == L"choose") return Choose(args[1], Seconds(args, 2));
    if (command == L"number") return FillNumber(args[1], Seconds(args, 2));
    if (command == L"rect") {
      const int id = ControlId(args[1]);
      if (id == 0) return Usage();
      return PrintRect(id, Seconds(args, 2));
    }
    if (command == L"click" || command == L"enabled") {
      const int id = ControlId(args[1]);
      if (id == 0) return Usage();
      return command == L"click" ? Click(id, Seconds(args, 2)) : PrintEnabled(id, Seconds(args, 2));
    }
    if (command == L"infoclick" || command == L"infotext") {
      const int id = ControlId(args[1], kInfoControls);
      if (id == 0) return Usage();
      return command == L"infoclick" ? ClickIn(FindInfo, L"about dialog", id, Seconds(args, 2))
                                     : PrintInfoText(id, Seconds(args, 2));
    }
    if (command == L"inforect") {
      const int id = ControlId(args[1], kInfoControls);
      if (id == 0) return Usage();
      HWND info = WaitForInfo(Seconds(args, 2));
      HWND control = info != nullptr ? Descendant(info, id) : nullptr;
      return control == nullptr ? 1 : PrintRectIn(control);
    }
  }
  return Usage();
}
