#include "about/info_dialog_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "resources/resource.h"
#include "shell/version.h"
#include "ui/error_report_win.h"
#include "ui/help_topics.h"
#include "ui/layout.h"

namespace parcella {
namespace {

constexpr const wchar_t* kClassName = L"TInfoDialog";
// A fixed dialog frame with a close box only.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// The client area in 96-DPI units.
constexpr int kClientWidth = 434;
constexpr int kClientHeight = 143;
constexpr int kStatusHeight = 19;

// Balloons stay five seconds: the dialog's hints are longer reads.
constexpr int kHintShown = 5000;

// What shows the author; the other labels are computed by InfoDialog.
constexpr const wchar_t* kCopyright = L"© 2026 Quillane Morvane";

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY;

// The button images by index.
constexpr int kImageIcons[] = {IDI_INFO_MAIL, IDI_INFO_HOMEPAGE, IDI_INFO_OK, IDI_INFO_NEWVERSION,
                               IDI_INFO_DONATE};

// One control of the dialog. The order of this table is the order of
// creation, and so the tab order: OK first. A label's box gives its
// corner only; it takes the size of its text.
struct DialogControl {
  int id;
  const wchar_t* window_class;
  DWORD style;
  Box box;    // 96-DPI units
  int image;  // index into the button images, -1 none
  const wchar_t* hint;
};

const DialogControl kControls[] = {
    {IDC_INFO_VERSIONLABEL, WC_STATICW, kLabel, {29, 7, 0, 0}, -1,
     L"Version|Geben Sie diese Informationen bei Kontaktaufnahme an"},
    {IDC_INFO_DATUMLABEL, WC_STATICW, kLabel, {29, 28, 0, 0}, -1, L"Erstelldatum|Speicherdatum dieser Version"},
    {IDC_INFO_COPYRIGHTLABEL, WC_STATICW, kLabel, {29, 47, 0, 0}, -1, L"Urheber|Der Programmierer dieses Programmes"},
    {IDC_INFO_HOMEPAGELABEL, WC_STATICW, kLabel, {29, 68, 0, 0}, -1, L"Homepage|Die Homepage mit interessanten Themen"},
    // The default button: Enter anywhere but on another button.
    {IDC_INFO_OKBUT, WC_BUTTONW, (kButton & ~static_cast<DWORD>(BS_PUSHBUTTON)) | BS_DEFPUSHBUTTON,
     {5, 93, 56, 27}, 2, L"Ok|Schließt diesen Dialog"},
    {IDC_INFO_GETNEWVERSION, WC_BUTTONW, kButton, {72, 93, 91, 27}, 3,
     L"Download|Holt eine neue Version dieses Programmes über das Internet"},
    {IDC_INFO_HOMEPAGEBUT, WC_BUTTONW, kButton, {171, 93, 83, 27}, 1,
     L"Homepage|Ruft den Webbrowser mit der Homepage des Autors auf"},
    {IDC_INFO_EMAILBUT, WC_BUTTONW, kButton, {266, 93, 67, 27}, 0,
     L"E-Mail|Startet ihr Mailprogramm zum schreiben einer Mail an den Autor"},
    {IDC_INFO_SPENDENBUTTON, WC_BUTTONW, kButton, {346, 93, 75, 27}, 4, nullptr},
    // Placed by the dialog, not by its own alignment, so its height is the
    // layout's at every resolution.
    {IDC_INFO_STATUSBAR, STATUSCLASSNAMEW, WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
     {0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight}, -1, L"Status|Fortschritt des Downloads"},
};

bool IsLabel(const DialogControl& control) noexcept { return std::wstring_view(control.window_class) == WC_STATICW; }

// The button captions in the user's language, by control id.
const std::wstring* CaptionOf(const InfoButtonCaptions& captions, int id) noexcept {
  switch (id) {
    case IDC_INFO_OKBUT: return &captions.ok;
    case IDC_INFO_GETNEWVERSION: return &captions.getnewversion;
    case IDC_INFO_HOMEPAGEBUT: return &captions.homepage;
    case IDC_INFO_EMAILBUT: return &captions.email;
    case IDC_INFO_SPENDENBUTTON: return &captions.spenden;
    default: return nullptr;
  }
}

[[noreturn]] void ThrowLastError(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// A label's box: its corner from the layout, its size that of its text in
// the font at hand, held inside the client area.
Box FitLabel(HWND label, HFONT font, Box box, int dpi) {
  const int room = std::max(0, ScaleForDpi(kClientWidth, dpi) - box.x);
  const std::optional<SIZE> text = TextSize(label, font);
  box.width = text ? std::min(static_cast<int>(text->cx), room) : room;
  box.height = text ? static_cast<int>(text->cy) : ScaleForDpi(13, dpi);
  return box;
}

// The owner is disabled while the dialog shows and enabled again before
// the dialog goes, so that Windows gives the activation back to it.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(HWND owner) noexcept
      : owner_(owner != nullptr && ::IsWindowEnabled(owner) ? owner : nullptr) {
    if (owner_ != nullptr) ::EnableWindow(owner_, FALSE);
  }
  ~OwnerDisabled() {
    if (owner_ != nullptr) ::EnableWindow(owner_, TRUE);
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  HWND owner_;
};

std::optional<std::wstring> EnvironmentValue(std::wstring_view name) {
  const std::wstring key(name);
  const DWORD needed = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  value.resize(length);
  return value;
}

}  // namespace

InfoDialogWindow::InfoDialogWindow(HWND owner, std::wstring help_file)
    : owner_(owner),
      platform_(owner),
      dialogs_(nullptr),
      logic_(*this, platform_, http_, dialogs_, UiLanguage(), DownloadBase(EnvironmentValue(kDownloadBaseVariable))),
      hints_(kHintShown) {
  dialogs_.SetHelpFile(std::move(help_file));
}

// The window goes here, once, while every member it uses still exists.
InfoDialogWindow::~InfoDialogWindow() {
  if (hwnd() != nullptr) ::DestroyWindow(hwnd());
}

void InfoDialogWindow::Create(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  RegisterWindowClass(window_class);

  CreateHwnd(kExStyle, kClassName, L"", kStyle, owner_, instance);
  dialogs_.SetOwner(hwnd());
  logic_.FormCreate();
  CreateChildren(instance);
  ApplyDpi(::GetDpiForWindow(hwnd()));
  PlaceCentred();
  last_focus_ = Child(IDC_INFO_OKBUT);
}

void InfoDialogWindow::CreateChildren(HINSTANCE instance) {
  for (const DialogControl& control : kControls) {
    const std::wstring* caption = CaptionOf(logic_.button_captions(), control.id);
    const HWND created = ::CreateWindowExW(0, control.window_class, caption != nullptr ? caption->c_str() : L"",
                                           control.style, 0, 0, 0, 0, hwnd(),
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance,
                                           nullptr);
    if (created == nullptr) ThrowLastError("CreateWindowExW");
  }
  ::SetWindowTextW(Child(IDC_INFO_COPYRIGHTLABEL), kCopyright);
  // One text across the whole bar.
  ::SendMessageW(Child(IDC_INFO_STATUSBAR), SB_SIMPLE, TRUE, 0);
  for (const DialogControl& control : kControls) {
    if (control.hint != nullptr) hints_.Add(hwnd(), control.id, control.hint);
  }
}

// Font, places, images and balloons for the resolution of the dialog's
// screen. The new font goes to the controls before the old one is deleted.
void InfoDialogWindow::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  const int scale = static_cast<int>(dpi);
  unique_hfont font = DialogFont(dpi);
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
  std::vector<unique_himagelist> lists;
  for (const DialogControl& control : kControls) {
    const HWND child = Child(control.id);
    if (font) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    Box box = ScaleForDpi(control.box, scale);
    if (IsLabel(control)) box = FitLabel(child, font.get(), box, scale);
    ::SetWindowPos(child, nullptr, box.x, box.y, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (control.image >= 0) {
      unique_himagelist list = AttachButtonImage(child, instance, kImageIcons[control.image], dpi);
      if (list) lists.push_back(std::move(list));
    }
  }
  if (font) font_ = std::move(font);
  image_lists_ = std::move(lists);
  hints_.Place(hwnd(), dpi);
}

// The frame around the scaled client area, centred on the owner and kept
// on the owner's screen.
void InfoDialogWindow::PlaceCentred() {
  const SIZE frame = FrameSize(kClientWidth, kClientHeight, kStyle, kExStyle, dpi_);
  const int width = frame.cx;
  const int height = frame.cy;

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const HWND anchor = owner_ != nullptr ? owner_ : hwnd();
  ::GetMonitorInfoW(::MonitorFromWindow(anchor, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  RECT around = work;
  if (owner_ != nullptr) ::GetWindowRect(owner_, &around);
  int x = around.left + (around.right - around.left - width) / 2;
  int y = around.top + (around.bottom - around.top - height) / 2;
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  ::SetWindowPos(hwnd(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void InfoDialogWindow::ShowModal(const std::wstring& application_title) {
  logic_.FormShow(application_title);
  ::SetWindowTextW(hwnd(), logic_.caption().c_str());
  ::SetWindowTextW(Child(IDC_INFO_VERSIONLABEL), logic_.version_label().c_str());
  ::SetWindowTextW(Child(IDC_INFO_DATUMLABEL), logic_.date_label().c_str());
  ::SetWindowTextW(Child(IDC_INFO_HOMEPAGELABEL), logic_.homepage_label().c_str());
  SetStatusText(logic_.status_text());
  ApplyDpi(dpi_);  // the labels take the size of their new texts
  PlaceCentred();

  close_requested_ = false;
  {
    const OwnerDisabled disabled(owner_);
    ::ShowWindow(hwnd(), SW_SHOW);
    last_focus_ = Child(IDC_INFO_OKBUT);
    ::SetFocus(last_focus_);
    ShowDefaultButton(hwnd(), last_focus_, IDC_INFO_OKBUT);

    MSG message;
    while (!close_requested_) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        // The program is ending; its own loop must still see that.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got == -1) break;
      if (PreTranslate(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  // The owner is enabled again: hiding the dialog hands it the activation,
  // unless the user has gone to another program meanwhile.
  const bool active = ::GetActiveWindow() == hwnd();
  ::SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (owner_ != nullptr && active) ::SetActiveWindow(owner_);
}

HWND InfoDialogWindow::Child(int id) const noexcept { return ::GetDlgItem(hwnd(), id); }

// ---- InfoView ----

void InfoDialogWindow::SetStatusText(const std::wstring& text) {
  const HWND status = Child(IDC_INFO_STATUSBAR);
  ::SendMessageW(status, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
  ::UpdateWindow(status);
}

// Runs while a transfer waits for data: clicks, keys and painting go on.
void InfoDialogWindow::ProcessMessages() {
  PumpPendingMessages([this](MSG& message) { return PreTranslate(message); });
}

void InfoDialogWindow::Beep() { ::MessageBeep(MB_OK); }

// ---- Keys ----

// Escape closes like OK; F1 shows the dialog's help topic.
bool InfoDialogWindow::PreTranslate(MSG& message) noexcept {
  try {
    const DialogKeys keys{
        IDC_INFO_OKBUT,
        [this](HWND) { RequestClose(); },
        [this](HWND) { dialogs_.ShowHelp(dialogs_.help_file(), kHelpAbout); },
    };
    return TranslateDialogKeys(hwnd(), message, keys);
  } catch (...) {
    return false;
  }
}

// ---- Messages ----

LRESULT InfoDialogWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (BalloonHints::IsMouseMessage(message)) hints_.Relay(hwnd(), message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(IDC_INFO_OKBUT, DC_HASDEFID);
    case WM_ACTIVATE:
      // The focus leaves with the window (a message box, the save dialog)
      // and comes back to the same button.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(hwnd(), focus)) last_focus_ = focus;
      } else {
        if (last_focus_ == nullptr || !::IsWindow(last_focus_)) last_focus_ = Child(IDC_INFO_OKBUT);
        ::SetFocus(last_focus_);
      }
      return 0;
    case WM_HELP:
      dialogs_.ShowHelp(dialogs_.help_file(), kHelpAbout);
      return TRUE;
    case WM_CLOSE:
      RequestClose();
      return 0;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      ApplyDpi(LOWORD(wparam));
      ::SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      hints_.Place(hwnd(), dpi_);
      return 0;
    }
    default:
      return DefaultProc(message, wparam, lparam);
  }
}

void InfoDialogWindow::OnCommand(int id, int code, HWND control) {
  if (control == nullptr) {
    if (id == IDCANCEL) RequestClose();  // from the dialog manager
    return;
  }
  switch (code) {
    case BN_CLICKED:
      break;
    case BN_SETFOCUS:
      last_focus_ = control;
      ShowDefaultButton(hwnd(), control, IDC_INFO_OKBUT);
      return;
    default:
      return;
  }
  switch (id) {
    case IDC_INFO_OKBUT:
      RequestClose();
      break;
    case IDC_INFO_GETNEWVERSION:
      RunHandler([this] { logic_.Getnewversionclick(); });
      break;
    case IDC_INFO_HOMEPAGEBUT:
      RunHandler([this] { logic_.Homepagebutclick(); });
      break;
    case IDC_INFO_EMAILBUT:
      RunHandler([this] { logic_.Emailbutclick(); });
      break;
    case IDC_INFO_SPENDENBUTTON:
      RunHandler([this] { logic_.SpendenButtonClick(); });
      break;
    default:
      break;
  }
}

template <typename Handler>
void InfoDialogWindow::RunHandler(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    dialogs_.ShowErrorReport(error);
  } catch (...) {
    ShowCurrentErrorReport(hwnd());
  }
}

// The modal loop looks at the wish after each message it dispatched. While
// a transfer pumps messages inside a click's handler, that loop is not
// running: the dialog closes once the handler has returned.
void InfoDialogWindow::RequestClose() noexcept { close_requested_ = true; }

void InfoDialogWindow::OnUncaughtException() noexcept { ShowCurrentErrorReport(hwnd()); }

}  // namespace parcella
