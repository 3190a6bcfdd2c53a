#include "app/main_window_win.h"

#include <mmsystem.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <system_error>
#include <utility>

#include "about/info_dialog_win.h"
#include "app/command_line.h"
#include "app/main_layout.h"
#include "resources/resource.h"
#include "shell/installer_win.h"

namespace parcella {
namespace {

constexpr const wchar_t* kClassName = L"TParcellaMainForm";
// A fixed dialog frame with a close box only.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Balloons go after two seconds.
constexpr int kHintShown = 2000;

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY;

// One control of the window. The order of this table is the order of
// creation, and so the z-order and the tab order: "Splitten" first, the
// list last. The group boxes only frame; they take no focus.
struct ControlEntry {
  int id;
  const wchar_t* window_class;
  const wchar_t* caption;
  DWORD style;
  DWORD ex_style;
  int image;         // index into the button images, -1 none
  int help_context;  // 0: F1 shows nothing
  const wchar_t* hint;
};

const ControlEntry kControls[] = {
    {IDC_GROUPBOX1, WC_BUTTONW, L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, -1, 0, nullptr},
    {IDC_SPLITBUT, WC_BUTTONW, L"Splitten", kButton, 0, 2, kHelpSplit,
     L"Splitten|Teilt eine Datei in mehrere Segmente auf"},
    {IDC_MERGEBUT, WC_BUTTONW, L"Zusammenführen", kButton, 0, 1, kHelpMerge,
     L"Zusaammenführen|Führt eine Datei aus mehreren Segmenten zusammen"},
    {IDC_EINHEIT, WC_BUTTONW, L"Einheit", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, -1, kHelpSize,
     L"Angabe der Segmentgröße in KBytes (1024 Bytes) oder MegaBytes (1048576 Bytes)"},
    {IDC_EINHEIT_KBYTE, WC_BUTTONW, L"KByte",
     WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_NOTIFY, 0, -1,
     kHelpSize, L"Angabe der Segmentgröße in KBytes (1024 Bytes) oder MegaBytes (1048576 Bytes)"},
    {IDC_EINHEIT_MBYTE, WC_BUTTONW, L"MByte", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOTIFY,
     0, -1, kHelpSize,
     L"Angabe der Segmentgröße in KBytes (1024 Bytes) oder MegaBytes (1048576 Bytes)"},
    {IDC_BITBTN1, WC_BUTTONW, L"&Hilfe", kButton, 0, 3, 0, L"Hilf|Ruft die Hilfe auf"},
    {IDC_GELPBUT, WC_BUTTONW, L"&Info", kButton, 0, 4, 0,
     L"Info|Ruft einen Dialog mit Programminformationen auf"},
    {IDC_LABEL1, WC_STATICW, L"Größe eines Segements",
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0, -1, kHelpSize,
     L"Segmentgröße|Größe einer Datei in Kbyte oder Mbyte"},
    {IDC_SEGMENTSIZE, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_RIGHT | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, -1, kHelpSize, L"Segmentgröße|Größe einer Datei in Kbyte oder Mbyte"},
    {IDC_BITBTN2, WC_BUTTONW, L"Zielverzeichnis", kButton, 0, 0, kHelpTarget,
     L"Zielverzeichnis|Setzt das Verzeichnis in dem die Segmente abgelegt werden"},
    // The window's default button: Enter on a control that is no button.
    {IDC_BEENDENBUTTON, WC_BUTTONW, L"Beenden",
     (kButton & ~static_cast<DWORD>(BS_PUSHBUTTON)) | BS_DEFPUSHBUTTON, 0, 5, 0,
     L"Beenden|Beendet das Programm"},
    // Disabled until a split has run to its end.
    {IDC_BATCHFILEBUTTON, WC_BUTTONW, L"Batch Datei", kButton | WS_DISABLED, 0, 6, kHelpBatch,
     L"Batch Datei|Erzeugt eine Batchdatei die die Segmente zusammenführt"},
    {IDC_INSTALLBUTTON, WC_BUTTONW, L"&Installieren", kButton, 0, 8, kHelpInstall,
     L"Installieren|Intsallieren als Explorer-Erweiterung"},
    {IDC_LISTE, WC_LISTBOXW, L"",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
         LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, -1, 0, L"Erstellte Segmente"},
    {IDC_PROGRESS, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, -1, 0, nullptr},
};

// The button images, by index; 7 is kept for a button to come.
constexpr int kImageIcons[] = {IDI_IMAGE_TARGET,  IDI_IMAGE_MERGE, IDI_IMAGE_SPLIT,
                               IDI_IMAGE_HELP,    IDI_IMAGE_INFO,  IDI_IMAGE_EXIT,
                               IDI_IMAGE_BATCH,   IDI_IMAGE_SPARE, IDI_IMAGE_INSTALL};

const ControlEntry* EntryOf(int id) noexcept {
  for (const ControlEntry& entry : kControls) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// The standard error handle, when the program has one (started from a
// console or with redirected output).
void WriteToStandardError(std::string_view line) noexcept {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The label sizes itself to its text in the font at hand, as far as the
// group box leaves room to its right and the size field below it.
Box FitLabel(HWND label, HFONT font, Box box, int dpi) {
  const std::optional<SIZE> text = TextSize(label, font);
  if (!text) return box;
  const Box group = *MainClientBox(IDC_GROUPBOX1, dpi);
  const Box field = *MainClientBox(IDC_SEGMENTSIZE, dpi);
  const int right = group.x + group.width - ScaleForDpi(3, dpi);
  box.width = std::clamp(static_cast<int>(text->cx), box.width, std::max(box.width, right - box.x));
  box.height = std::clamp(static_cast<int>(text->cy), box.height, std::max(box.height, field.y - box.y));
  return box;
}

}  // namespace

std::vector<std::wstring> DroppedPaths(HDROP drop) {
  std::vector<std::wstring> paths;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT copied = ::DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(copied);
    paths.push_back(std::move(path));
  }
  return paths;
}

namespace {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"Parcella.exe";
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

MainWindow::MainWindow(std::wstring ini_file_name, std::wstring temp_dir)
    : form_(std::move(ini_file_name), std::move(temp_dir), *this, *this, *this),
      dialogs_(nullptr),
      commands_(form_, *this, *this, dialogs_, ModulePath()),
      hints_(kHintShown) {}

void MainWindow::Create(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  window_class.hIcon = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_PARCELLA), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  window_class.hIconSm = static_cast<HICON>(::LoadImageW(
      instance, MAKEINTRESOURCEW(IDI_PARCELLA), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
      ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  RegisterWindowClass(window_class);

  CreateHwnd(kExStyle, kClassName, kMainCaption, kStyle, nullptr, instance);
  dialogs_.SetOwner(hwnd());
  CreateChildren(instance);
  CreateHints();
  SetUnitIndex(1);
  ApplyDpi(::GetDpiForWindow(hwnd()));
  PlaceCentred();
  ShowProgress();
  last_focus_ = Child(IDC_SPLITBUT);
  ::DragAcceptFiles(hwnd(), TRUE);
  // The taskbar tells when the button exists; an elevated program must let
  // that message in from the shell.
  taskbar_button_created_ = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  if (taskbar_button_created_ != 0) {
    ::ChangeWindowMessageFilterEx(hwnd(), taskbar_button_created_, MSGFLT_ALLOW, nullptr);
  }
}

void MainWindow::CreateChildren(HINSTANCE instance) {
  for (const ControlEntry& entry : kControls) {
    const HWND created = ::CreateWindowExW(
        entry.ex_style, entry.window_class, entry.caption, entry.style, 0, 0, 0, 0, hwnd(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)), instance, nullptr);
    if (created == nullptr) ThrowLastError("CreateWindowExW");
  }
  // The frames go to the bottom and clip what lies above them, so they
  // can never paint over the controls they hold. The tab order does not
  // change: they take no focus.
  for (const int frame : {IDC_EINHEIT, IDC_GROUPBOX1}) {
    const HWND group = Child(frame);
    ::SetWindowLongPtrW(group, GWL_STYLE, ::GetWindowLongPtrW(group, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  const HWND size = Child(IDC_SEGMENTSIZE);
  ::SendMessageW(size, EM_SETLIMITTEXT, 12, 0);
  ::SetWindowSubclass(size, &MainWindow::SizeFieldProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// One balloon per control with a hint (see BalloonHints).
void MainWindow::CreateHints() {
  for (const ControlEntry& entry : kControls) {
    if (entry.hint != nullptr) hints_.Add(hwnd(), entry.id, entry.hint);
  }
}

// Font, places, images and icons for the resolution of the window's
// screen. The new font goes to the controls before the old one is deleted.
void MainWindow::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  unique_hfont font = DialogFont(dpi);
  for (const ControlEntry& entry : kControls) {
    const HWND control = Child(entry.id);
    if (font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    std::optional<Box> box = MainClientBox(entry.id, static_cast<int>(dpi));
    if (!box) continue;
    if (entry.id == IDC_LABEL1) box = FitLabel(control, font.get(), *box, static_cast<int>(dpi));
    ::SetWindowPos(control, nullptr, box->x, box->y, box->width, box->height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (font) font_ = std::move(font);
  LoadImages(dpi);
  LoadIcons(dpi);
  hints_.Place(hwnd(), dpi);
  UpdateListExtent();
}

// Each button gets a list of its own.
void MainWindow::LoadImages(UINT dpi) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
  std::vector<unique_himagelist> lists;
  for (const ControlEntry& entry : kControls) {
    if (entry.image < 0) continue;
    unique_himagelist list = AttachButtonImage(Child(entry.id), instance, kImageIcons[entry.image], dpi);
    if (list) lists.push_back(std::move(list));
  }
  // The buttons hold the new lists now; the old ones can go.
  image_lists_ = std::move(lists);
}

void MainWindow::LoadIcons(UINT dpi) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
  const auto load = [&](int metric) {
    const int side = ::GetSystemMetricsForDpi(metric, dpi);
    return unique_hicon(static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_PARCELLA), IMAGE_ICON, side, side, 0)));
  };
  unique_hicon big = load(SM_CXICON);
  unique_hicon small = load(SM_CXSMICON);
  if (big) ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  if (small) ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  if (big) icon_big_ = std::move(big);
  if (small) icon_small_ = std::move(small);
}

// The frame around the scaled client area, centred on the screen that
// holds the window; the caption stays on the screen when the window is
// taller than it.
void MainWindow::PlaceCentred() {
  const SIZE frame = FrameSize(kMainClientWidth, kMainClientHeight, kStyle, kExStyle, dpi_);
  const int width = frame.cx;
  const int height = frame.cy;

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& screen = monitor.rcMonitor;
  const int x = screen.left + (screen.right - screen.left - width) / 2;
  const int y = std::max(screen.top, screen.top + (screen.bottom - screen.top - height) / 2);
  ::SetWindowPos(hwnd(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Start(const std::wstring& command_line) {
  RunCommand([&] {
    try {
      form_.FormCreate(command_line);
    } catch (const OperationCancelled&) {
      // Escape and "Ja": the engine has removed what it wrote. Say so, and
      // end with an exit status of its own.
      cancelled_ = true;
      dialogs_.MessageDlg(ActionFor(command_line) == UnattendedAction::Merge ? kMergeCancelled : kSplitCancelled,
                          MsgKind::Information, MsgButtons::Ok, 0);
      Terminate();
    }
  });
}

void MainWindow::Show(int show_command) {
  ::ShowWindow(hwnd(), show_command);
  ::UpdateWindow(hwnd());
  if (::GetActiveWindow() == hwnd()) FocusWithoutChoosing(last_focus_);
}

int MainWindow::ExitStatus() const noexcept {
  if (failed_) return 2;
  if (cancelled_) return 3;
  if (refused_) return 1;
  return 0;
}

template <typename Command>
void MainWindow::RunCommand(Command&& command) noexcept {
  ++running_;
  try {
    std::forward<Command>(command)();
  } catch (const std::exception& error) {
    failed_ = true;
    dialogs_.ShowErrorReport(error);
  } catch (...) {
    failed_ = true;
    ShowCurrentErrorReport(::IsWindowVisible(hwnd()) ? hwnd() : nullptr);
  }
  --running_;
  if (running_ != 0) return;
  // A run the command left open failed or was cancelled.
  taskbar_feed_.CommandEnds(cancel_.requested());
  if (std::exchange(close_pending_, false)) ::PostMessageW(hwnd(), WM_CLOSE, 0, 0);
}

void MainWindow::OnUncaughtException() noexcept {
  failed_ = true;
  ShowCurrentErrorReport(::IsWindowVisible(hwnd()) ? hwnd() : nullptr);
}

HWND MainWindow::Child(int id) const noexcept { return ::GetDlgItem(hwnd(), id); }

// ---- ProgressView ----

void MainWindow::ClearList() {
  ::SendMessageW(Child(IDC_LISTE), LB_RESETCONTENT, 0, 0);
  UpdateListExtent();
}

void MainWindow::AddToList(const std::wstring& name) {
  ::SendMessageW(Child(IDC_LISTE), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  UpdateListExtent();
}

// Long paths (the merge lists full paths) can be scrolled into view.
void MainWindow::UpdateListExtent() {
  const HWND list = Child(IDC_LISTE);
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  const HDC dc = ::GetDC(list);
  if (dc == nullptr) return;
  const HGDIOBJ old = font_ ? ::SelectObject(dc, font_.get()) : nullptr;
  int widest = 0;
  std::wstring item;
  for (int i = 0; i < count; ++i) {
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length == LB_ERR) continue;
    item.assign(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(length), &extent);
    widest = std::max(widest, static_cast<int>(extent.cx));
  }
  if (old != nullptr) ::SelectObject(dc, old);
  ::ReleaseDC(list, dc);
  const int padding = ScaleForDpi(6, static_cast<int>(dpi_));
  ::SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest > 0 ? widest + padding : 0), 0);
}

void MainWindow::SetMax(std::int64_t total) {
  cancel_.RunStarts();
  taskbar_feed_.RunStarts(total);
  paint_pacer_.Restart();
  progress_total_ = total;
  ShowProgress();
  // The unattended mode's copy runs before the window is shown; shown now,
  // it can be cancelled.
  if (!::IsWindowVisible(hwnd())) {
    ::ShowWindow(hwnd(), SW_SHOWDEFAULT);
    ::UpdateWindow(hwnd());
  }
}

void MainWindow::SetPosition(std::int64_t done) {
  progress_done_ = done;
  // The first and the last state are always shown.
  paint_due_ = paint_pacer_.Due(done == 0 || done >= progress_total_);
  if (!paint_due_) return;
  ShowProgress();
  taskbar_feed_.Position(done);
}

void MainWindow::ShowProgress() {
  const BarState bar = ToBar(progress_done_, progress_total_);
  const HWND progress = Child(IDC_PROGRESS);
  ::SendMessageW(progress, PBM_SETRANGE32, 0, bar.max);
  ::SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(bar.position), 0);
}

// UpdateWindow alone paints the window itself, not the list and the bar.
void MainWindow::Update() {
  if (!paint_due_) return;
  ::RedrawWindow(hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Runs while a command copies, after every block: clicks, keys and painting
// go on, the commands turn away a second copy themselves, and Escape asks
// whether to stop the copy.
void MainWindow::ProcessMessages() {
  pumping_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{pumping_};
  PumpPendingMessages([this](MSG& message) { return PreTranslate(message); });
}

bool MainWindow::CancelRequested() { return cancel_.requested(); }

// ---- MainView ----

void MainWindow::FocusControl(FocusTarget target) {
  HWND control = nullptr;
  if (target == FocusTarget::Size) {
    control = Child(IDC_SEGMENTSIZE);
    ::SendMessageW(control, EM_SETSEL, 0, -1);
  } else {
    control = Child(UnitIndex() == 1 ? IDC_EINHEIT_MBYTE : IDC_EINHEIT_KBYTE);
  }
  last_focus_ = control;
  FocusWithoutChoosing(control);
}

// Windows checks an automatic radio button that gains the focus other than
// by the mouse: focusing the unit choice to ask for a unit would choose
// KByte by itself. For the move the button is a plain radio button, whose
// check only its owner sets, and the owner's click notification changes
// nothing here; whatever still changed the choice is put back afterwards.
void MainWindow::FocusWithoutChoosing(HWND control) {
  const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
  const bool automatic = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
  const std::int32_t unit = UnitIndex();
  if (automatic) ::SendMessageW(control, BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_RADIOBUTTON, FALSE);
  ::SetFocus(control);
  if (automatic) ::SendMessageW(control, BM_SETSTYLE, style, FALSE);
  if (UnitIndex() != unit) SetUnitIndex(unit);
}

void MainWindow::SetCaption(const std::wstring& caption) { ::SetWindowTextW(hwnd(), caption.c_str()); }

void MainWindow::SetListItems(const std::vector<std::wstring>& items) {
  const HWND list = Child(IDC_LISTE);
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items) {
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  UpdateListExtent();
}

void MainWindow::EnableBatchButton() { ::EnableWindow(Child(IDC_BATCHFILEBUTTON), TRUE); }

void MainWindow::Beep() { ::MessageBeep(MB_OK); }

void MainWindow::CloseWindow() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

// ---- SettingsHolders ----

std::wstring MainWindow::SizeText() const { return WindowText(Child(IDC_SEGMENTSIZE)); }

void MainWindow::SetSizeText(const std::wstring& text) {
  ::SetWindowTextW(Child(IDC_SEGMENTSIZE), text.c_str());
}

std::int32_t MainWindow::UnitIndex() const {
  if (::SendMessageW(Child(IDC_EINHEIT_KBYTE), BM_GETCHECK, 0, 0) == BST_CHECKED) return 0;
  if (::SendMessageW(Child(IDC_EINHEIT_MBYTE), BM_GETCHECK, 0, 0) == BST_CHECKED) return 1;
  return -1;
}

void MainWindow::SetUnitIndex(std::int32_t index) {
  ::SendMessageW(Child(IDC_EINHEIT_KBYTE), BM_SETCHECK, index == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  ::SendMessageW(Child(IDC_EINHEIT_MBYTE), BM_SETCHECK, index == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
  UpdateUnitTabStop();
}

// Tab enters the unit choice at the checked item, as in any dialog; with
// none checked, at the first.
void MainWindow::UpdateUnitTabStop() {
  const bool mbyte = UnitIndex() == 1;
  for (const auto& [id, stop] : {std::pair{IDC_EINHEIT_KBYTE, !mbyte}, std::pair{IDC_EINHEIT_MBYTE, mbyte}}) {
    const HWND radio = Child(id);
    const LONG_PTR style = ::GetWindowLongPtrW(radio, GWL_STYLE);
    ::SetWindowLongPtrW(radio, GWL_STYLE, stop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  }
}

// ---- AppHost ----

void MainWindow::SignalFailure() {
  refused_ = true;
  ::PlaySoundW(L"AppGPFault", nullptr, SND_ALIAS);
  WriteToStandardError("Parcella: abgelehnt\n");
}

// The close goes through the message loop, so the window is shown for a
// moment before the program ends.
void MainWindow::Terminate() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

// ---- The size field ----

LRESULT CALLBACK MainWindow::SizeFieldProc(HWND field, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR, DWORD_PTR self) noexcept {
  try {
    return reinterpret_cast<MainWindow*>(self)->OnSizeFieldMessage(field, message, wparam, lparam);
  } catch (...) {
    return ::DefSubclassProc(field, message, wparam, lparam);
  }
}

LRESULT MainWindow::OnSizeFieldMessage(HWND field, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CHAR: {
      const auto typed = static_cast<wchar_t>(wparam);
      if (typed == VK_ESCAPE) {
        RestoreSizeField();
        return 0;
      }
      if (typed == L'\r' || typed == L'\n') return 0;  // Enter belongs to the default button
      // Backspace and the editing shortcuts (Ctrl+C, V, X, Z, A) arrive as
      // control characters; the edit control knows them.
      if (typed < L' ') break;
      if (!SizeFieldAccepts(field, std::wstring(1, typed))) {
        Beep();
        return 0;
      }
      break;
    }
    case WM_PASTE: {
      if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(field)) return 0;
      std::wstring pasted;
      if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
          pasted = text;
          ::GlobalUnlock(data);
        }
      }
      ::CloseClipboard();
      // A number copied from elsewhere often brings blanks or a line end.
      const auto blank = [](wchar_t c) { return std::iswspace(c) != 0; };
      while (!pasted.empty() && blank(pasted.back())) pasted.pop_back();
      pasted.erase(pasted.begin(), std::find_if_not(pasted.begin(), pasted.end(), blank));
      if (pasted.empty() || !SizeFieldAccepts(field, pasted)) {
        Beep();
        return 0;
      }
      ::SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT result = ::DefSubclassProc(field, message, wparam, lparam);
      size_taken_ = WindowText(field);
      return result;
    }
    case WM_SETFOCUS:
      size_taken_ = WindowText(field);
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(field, &MainWindow::SizeFieldProc, 1);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(field, message, wparam, lparam);
}

// Whether the field's text stays a whole number when `typed` replaces its
// selection.
bool MainWindow::SizeFieldAccepts(HWND field, const std::wstring& typed) const {
  DWORD start = 0, end = 0;
  ::SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  std::wstring text = WindowText(field);
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::clamp<DWORD>(end, start, static_cast<DWORD>(text.size()));
  text.replace(start, end - start, typed);
  return IsSizeFieldText(text);
}

void MainWindow::RestoreSizeField() {
  const HWND field = Child(IDC_SEGMENTSIZE);
  const std::wstring taken = size_taken_;
  ::SetWindowTextW(field, taken.c_str());
  const auto end = static_cast<LPARAM>(taken.size());
  ::SendMessageW(field, EM_SETSEL, static_cast<WPARAM>(end), end);
}

// ---- Keys ----

// Enter off a button presses "Beenden"; Alt with a letter presses the first
// button in the tab order that underlines it: "&Info" before
// "&Installieren".
bool MainWindow::PreTranslate(MSG& message) noexcept {
  try {
    const DialogKeys keys{
        IDC_BEENDENBUTTON,
        [this](HWND focus) {
          if (pumping_) {
            cancel_.Ask();
          } else if (focus == Child(IDC_SEGMENTSIZE)) {
            RestoreSizeField();
          }
        },
        [this](HWND focus) { OnHelpKey(focus != nullptr && ::IsChild(hwnd(), focus) ? ::GetDlgCtrlID(focus) : 0); },
    };
    return TranslateDialogKeys(hwnd(), message, keys);
  } catch (...) {
    return false;
  }
}

void MainWindow::OnHelpKey(int control_id) {
  const ControlEntry* entry = EntryOf(control_id);
  if (entry == nullptr || entry->help_context == 0) return;
  commands_.HelpForContext(entry->help_context);
}

// ---- Messages ----

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (BalloonHints::IsMouseMessage(message)) hints_.Relay(hwnd(), message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(IDC_BEENDENBUTTON, DC_HASDEFID);
    case WM_ACTIVATE:
      OnActivate(LOWORD(wparam) != WA_INACTIVE);
      return 0;
    case WM_SETFOCUS:
      if (last_focus_ != nullptr && ::IsWindow(last_focus_)) FocusWithoutChoosing(last_focus_);
      return 0;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
      if (info != nullptr && info->iContextType == HELPINFO_WINDOW) OnHelpKey(info->iCtrlId);
      return TRUE;
    }
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    default:
      if (message == taskbar_button_created_ && taskbar_button_created_ != 0) {
        taskbar_.Attach(hwnd());
        taskbar_feed_.ButtonCreated();
        return 0;
      }
      return DefaultProc(message, wparam, lparam);
  }
}

void MainWindow::OnCommand(int id, int code, HWND control) {
  if (control == nullptr) return;  // IDCANCEL from Escape, menu or accelerator: nothing
  switch (code) {
    case BN_CLICKED:
      OnClick(id);
      break;
    case BN_SETFOCUS:
    case EN_SETFOCUS:
    case LBN_SETFOCUS:
      last_focus_ = control;
      // A focused push button shows the default frame, as Enter would
      // press it; elsewhere "Beenden" shows it.
      ShowDefaultButton(hwnd(), control, IDC_BEENDENBUTTON);
      break;
    default:
      break;
  }
}

void MainWindow::OnClick(int id) {
  switch (id) {
    case IDC_BITBTN2:
      RunCommand([this] { commands_.BitBtn2Click(); });
      break;
    case IDC_SPLITBUT:
      RunCommand([this] { commands_.Splitbutclick(); });
      break;
    case IDC_MERGEBUT:
      RunCommand([this] { commands_.Mergebutclick(); });
      break;
    case IDC_BATCHFILEBUTTON:
      RunCommand([this] { commands_.BatchfileButtonClick(); });
      break;
    case IDC_BITBTN1:
      RunCommand([this] {
        commands_.Gelpbutclick();
        dialogs_.SetHelpFile(commands_.help_file());
      });
      break;
    case IDC_BEENDENBUTTON:
      commands_.BeendenButtonClick();
      break;
    case IDC_GELPBUT:
      // While a copy runs it refuses like the others.
      if (Running()) {
        Beep();
        break;
      }
      RunCommand([this] { ShowInfoDialog(); });
      break;
    case IDC_INSTALLBUTTON:
      RunCommand([this] {
        Win32Installer installer(ModulePath());
        commands_.InstallbuttonClick(installer);
      });
      break;
    case IDC_EINHEIT_KBYTE:
    case IDC_EINHEIT_MBYTE:
      UpdateUnitTabStop();
      break;
    default:
      break;
  }
}

// A fresh dialog, and so a fresh HTTP session, for every showing; it is
// destroyed as soon as it has been closed.
void MainWindow::ShowInfoDialog() {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
  InfoDialogWindow dialog(hwnd(), commands_.help_file());
  dialog.Create(instance);
  dialog.logic().Homepage = kProductPageUrl;
  dialog.logic().Mailadresse = kMailPlain;
  dialog.logic().Zipname = kArchiveName;
  dialog.ShowModal(L"Parcella");
}

// The focus leaves with the window and comes back to the same control.
void MainWindow::OnActivate(bool active) {
  const HWND focus = ::GetFocus();
  if (!active) {
    if (focus != nullptr && ::IsChild(hwnd(), focus)) last_focus_ = focus;
    return;
  }
  if (last_focus_ == nullptr || !::IsWindow(last_focus_) || !::IsWindowEnabled(last_focus_)) {
    last_focus_ = Child(IDC_SPLITBUT);
  }
  FocusWithoutChoosing(last_focus_);
}

// A copy in progress runs to its end; the window closes after it. No
// DestroyWindow while a command is on the stack.
void MainWindow::OnClose() {
  if (Running() || commands_.busy()) {
    close_pending_ = true;
    return;
  }
  ::DestroyWindow(hwnd());
}

void MainWindow::OnDestroy() noexcept {
  try {
    form_.FormDestroy();
  } catch (...) {
    failed_ = true;
    ShowCurrentErrorReport(nullptr);
  }
  ::PostQuitMessage(ExitStatus());
}

// Files dropped from the Explorer. During a copy (the unattended one
// included) the drop is refused with the busy beep.
void MainWindow::OnDropFiles(HDROP drop) {
  std::vector<std::wstring> paths = DroppedPaths(drop);
  ::DragFinish(drop);
  if (Running() || commands_.busy()) {
    Beep();
    return;
  }
  ::SetForegroundWindow(hwnd());
  RunCommand([&] { commands_.DropFiles(paths); });
}

void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  ApplyDpi(dpi);
  ::SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  hints_.Place(hwnd(), dpi);
}

}  // namespace parcella
