#include "app/main_window_win.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/layout.h"
#include "resources/resource.h"

namespace parcella {
namespace {

constexpr const wchar_t* kClassName = L"TParcellaMainForm";
constexpr const wchar_t* kCaption = L"Parcella";
// A fixed dialog frame with a close box only. No WS_CLIPCHILDREN: the
// group box paints no background of its own and relies on the window's.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// The client area and its three regions, in 96-DPI units.
constexpr int kClientWidth = 446;
constexpr int kClientHeight = 479;

struct ChildControl {
  int id;
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
  Box place;
};

const ChildControl kChildren[] = {
    {IDC_GROUPBOX1, WC_BUTTONW, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, {0, 0, 144, 462}},
    {IDC_LISTE, WC_LISTBOXW,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
     WS_EX_CLIENTEDGE, {144, 0, 302, 462}},
    {IDC_PROGRESS, PROGRESS_CLASSW, WS_CHILD | WS_VISIBLE, 0, {0, 462, 446, 17}},
};

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// The dialog font of the system at `dpi`; empty when the system gives none,
// and the controls keep their own.
unique_hfont DialogFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return unique_hfont();
  }
  return unique_hfont(::CreateFontIndirectW(&metrics.lfMessageFont));
}

// The standard error handle, when the program has one (started from a
// console or with redirected output).
void WriteToStandardError(std::string_view line) noexcept {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

MainWindow::MainWindow(std::wstring ini_file_name, std::wstring temp_dir)
    : form_(std::move(ini_file_name), std::move(temp_dir), holders_, *this, *this) {}

void MainWindow::Create(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  RegisterWindowClass(window_class);

  CreateHwnd(kExStyle, kClassName, kCaption, kStyle, nullptr, instance);
  CreateChildren(instance);
  ApplyDpi(::GetDpiForWindow(hwnd()));
  PlaceCentred();
  ShowProgress();
}

void MainWindow::CreateChildren(HINSTANCE instance) {
  for (const ChildControl& child : kChildren) {
    const HWND created = ::CreateWindowExW(
        child.ex_style, child.window_class, L"", child.style, 0, 0, 0, 0, hwnd(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(child.id)), instance, nullptr);
    if (created == nullptr) ThrowLastError("CreateWindowExW");
  }
}

// Font and child positions for the resolution of the window's screen. The
// new font goes to the controls before the old one is deleted.
void MainWindow::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  unique_hfont font = DialogFont(dpi);
  for (const ChildControl& child : kChildren) {
    const HWND control = Child(child.id);
    if (font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    const Box box = ScaleForDpi(child.place, static_cast<int>(dpi));
    ::SetWindowPos(control, nullptr, box.x, box.y, box.width, box.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (font) font_ = std::move(font);
}

// The frame around the scaled client area, centred on the screen that
// holds the window; the caption stays on the screen when the window is
// taller than it.
void MainWindow::PlaceCentred() {
  const int dpi = static_cast<int>(dpi_);
  RECT frame{0, 0, ScaleForDpi(kClientWidth, dpi), ScaleForDpi(kClientHeight, dpi)};
  ::AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi_);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& screen = monitor.rcMonitor;
  const int x = screen.left + (screen.right - screen.left - width) / 2;
  const int y = std::max(screen.top, screen.top + (screen.bottom - screen.top - height) / 2);
  ::SetWindowPos(hwnd(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::Start(const std::wstring& command_line) {
  RunCommand([&] { form_.FormCreate(command_line); });
}

void MainWindow::Show(int show_command) {
  ::ShowWindow(hwnd(), show_command);
  ::UpdateWindow(hwnd());
}

int MainWindow::ExitStatus() const noexcept {
  if (failed_) return 2;
  if (refused_) return 1;
  return 0;
}

template <typename Command>
void MainWindow::RunCommand(Command&& command) noexcept {
  busy_ = true;
  try {
    std::forward<Command>(command)();
  } catch (...) {
    ReportCurrentError();
  }
  busy_ = false;
  if (std::exchange(close_pending_, false)) ::PostMessageW(hwnd(), WM_CLOSE, 0, 0);
}

// The report belongs to the window once the user can see it; before that
// (the unattended run) it stands on its own.
void MainWindow::ReportCurrentError() noexcept {
  failed_ = true;
  ShowCurrentErrorReport(::IsWindowVisible(hwnd()) ? hwnd() : nullptr);
}

void MainWindow::OnUncaughtException() noexcept { ReportCurrentError(); }

HWND MainWindow::Child(int id) const noexcept { return ::GetDlgItem(hwnd(), id); }

// ---- ProgressView ----

void MainWindow::ClearList() { ::SendMessageW(Child(IDC_LISTE), LB_RESETCONTENT, 0, 0); }

void MainWindow::AddToList(const std::wstring& name) {
  ::SendMessageW(Child(IDC_LISTE), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void MainWindow::SetMax(std::int64_t total) {
  progress_total_ = total;
  ShowProgress();
}

void MainWindow::SetPosition(std::int64_t done) {
  progress_done_ = done;
  ShowProgress();
}

void MainWindow::ShowProgress() {
  const BarState bar = ToBar(progress_done_, progress_total_);
  const HWND progress = Child(IDC_PROGRESS);
  ::SendMessageW(progress, PBM_SETRANGE32, 0, bar.max);
  ::SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(bar.position), 0);
}

// UpdateWindow alone paints the window itself, not the list and the bar.
void MainWindow::Update() {
  ::RedrawWindow(hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void MainWindow::ProcessMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The main loop must still see it.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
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

// ---- Messages ----

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    default:
      return DefaultProc(message, wparam, lparam);
  }
}

// A copy in progress runs to its end; the window closes after it.
void MainWindow::OnClose() {
  if (busy_) {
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

void MainWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
  ApplyDpi(dpi);
  ::SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace parcella
