#include "ui/message_box_win.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "ui/layout.h"
#include "ui/window_frame_win.h"
#include "win32/handles_win.h"
#include "texts/texts.h"

namespace parcella {
namespace {

// A popup with a modal frame: no icon in the caption, a close box, no
// context-help button. Brought to the front so that a box raised while the
// program is behind other windows is still seen.
constexpr DWORD kBoxStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

struct ButtonItem {
  int id;
  const wchar_t* caption;
};

constexpr std::array<ButtonItem, 1> kOkButtons{{{IDOK, L"OK"}}};

// Layout in 96-DPI pixels.
constexpr int kContentMargin = 20;
constexpr int kIconTextGap = 12;
constexpr int kMaxTextWidth = 480;
constexpr int kFooterPadding = 11;
constexpr int kButtonGap = 7;
constexpr int kButtonMinWidth = 75;
constexpr int kButtonMinHeight = 23;
constexpr int kButtonTextPadding = 16;
constexpr int kMinClientWidth = 180;

// DrawText flags of a static control with SS_LEFT | SS_NOPREFIX |
// SS_EDITCONTROL: measuring with the same flags makes the control exactly
// as large as the text it will draw. DT_EDITCONTROL breaks a path too long
// for one line instead of cutting it off.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL;

std::span<const ButtonItem> ButtonsOf(BoxButtons buttons) noexcept {
  if (buttons == BoxButtons::YesNo) {
    static const std::array<ButtonItem, 2> german{
        {{IDYES, TextPointer(TextLanguage::German, Tx::ButtonYes)},
         {IDNO, TextPointer(TextLanguage::German, Tx::ButtonNo)}}};
    static const std::array<ButtonItem, 2> english{
        {{IDYES, TextPointer(TextLanguage::English, Tx::ButtonYes)},
         {IDNO, TextPointer(TextLanguage::English, Tx::ButtonNo)}}};
    return CurrentTextLanguage() == TextLanguage::German ? german : english;
  }
  return kOkButtons;
}

// An in-memory dialog template. Every item starts on a DWORD boundary; the
// words live in a vector, whose storage is aligned well beyond that.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, const std::wstring& title) {
    PutDword(style);
    PutDword(0);  // extended style
    Put(0);       // item count, filled in by AddItem
    for (int i = 0; i < 4; ++i) Put(0);  // position and size: set when laid out
    Put(0);  // no menu
    Put(0);  // the dialog class
    PutString(title.c_str());
  }

  void AddItem(DWORD style, int id, WORD class_atom, const wchar_t* text) {
    if (words_.size() % 2 != 0) Put(0);
    PutDword(style | WS_CHILD | WS_VISIBLE);
    PutDword(0);
    for (int i = 0; i < 4; ++i) Put(0);
    Put(static_cast<WORD>(id));
    Put(0xFFFF);
    Put(class_atom);
    PutString(text);
    Put(0);  // no creation data
    ++words_[kItemCountIndex];
  }

  const DLGTEMPLATE* get() const noexcept { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  static constexpr std::size_t kItemCountIndex = 4;  // after two DWORDs

  void Put(WORD word) { words_.push_back(word); }
  void PutDword(DWORD value) {
    Put(LOWORD(value));
    Put(HIWORD(value));
  }
  void PutString(const wchar_t* text) {
    for (; *text != L'\0'; ++text) Put(static_cast<WORD>(*text));
    Put(0);
  }

  std::vector<WORD> words_;
};

// The system's message font at `dpi`.
unique_hfont MessageFont(UINT dpi) noexcept {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return unique_hfont();
  }
  return unique_hfont(::CreateFontIndirectW(&metrics.lfMessageFont));
}

const wchar_t* SystemIconName(BoxIcon icon) noexcept {
  switch (icon) {
    case BoxIcon::Error: return IDI_ERROR;
    case BoxIcon::Question: return IDI_QUESTION;
    case BoxIcon::Information: break;
  }
  return IDI_INFORMATION;
}

// The system icon drawn for `size` pixels rather than scaled up from a
// smaller one. LoadIconWithScaleDown exists only in version 6 of the common
// controls, so it is looked up rather than imported.
unique_hicon LoadSystemIcon(BoxIcon icon, int size) noexcept {
  using LoadIconWithScaleDownFn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  const wchar_t* name = SystemIconName(icon);
  if (const HMODULE controls = ::GetModuleHandleW(L"comctl32.dll")) {
    const auto load = reinterpret_cast<LoadIconWithScaleDownFn>(
        reinterpret_cast<void*>(::GetProcAddress(controls, "LoadIconWithScaleDown")));
    HICON loaded = nullptr;
    if (load != nullptr && SUCCEEDED(load(nullptr, name, size, size, &loaded))) {
      return unique_hicon(loaded);
    }
  }
  return unique_hicon(static_cast<HICON>(::LoadImageW(nullptr, name, IMAGE_ICON, size, size, 0)));
}

// Dialogs of a per-monitor aware program are rescaled by the system when
// they move to a screen of another resolution; this box lays itself out
// anew instead. The switch exists from Windows 10 1703 on.
void TakeOverDpiScaling(HWND dialog) noexcept {
  using SetBehaviorFn = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
  const HMODULE user = ::GetModuleHandleW(L"user32.dll");
  if (user == nullptr) return;
  const auto set = reinterpret_cast<SetBehaviorFn>(
      reinterpret_cast<void*>(::GetProcAddress(user, "SetDialogDpiChangeBehavior")));
  if (set != nullptr) set(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
}

UINT BeepOf(BoxIcon icon) noexcept {
  switch (icon) {
    case BoxIcon::Error: return MB_ICONHAND;
    case BoxIcon::Question: return MB_ICONQUESTION;
    case BoxIcon::Information: break;
  }
  return MB_ICONASTERISK;
}

int CancelAnswer(BoxButtons buttons) noexcept { return buttons == BoxButtons::YesNo ? IDNO : IDOK; }

// One showing of the box: the dialog procedure's state.
class MessageBoxWindow {
 public:
  MessageBoxWindow(HWND owner, const MessageBoxRequest& request, std::wstring text)
      : owner_(owner), request_(request), text_(std::move(text)) {}

  HWND dialog() const noexcept { return dialog_; }

  // Caption, text and buttons between dashed lines, the layout users know
  // from pasting the system's boxes into a mail or a bug report.
  std::wstring ClipboardText() const {
    const std::wstring_view rule = L"---------------------------\r\n";
    std::wstring copied;
    copied.append(rule).append(request_.caption).append(L"\r\n").append(rule);
    copied.append(text_).append(L"\r\n").append(rule);
    for (const ButtonItem& button : ButtonsOf(request_.buttons)) {
      for (const wchar_t* c = button.caption; *c != L'\0'; ++c) {
        if (*c != L'&') copied += *c;
      }
      copied += L"   ";
    }
    copied.append(L"\r\n").append(rule);
    return copied;
  }

  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    MessageBoxWindow* box = nullptr;
    if (message == WM_INITDIALOG) {
      box = reinterpret_cast<MessageBoxWindow*>(lparam);
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      box->dialog_ = dialog;
    } else {
      box = reinterpret_cast<MessageBoxWindow*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    }
    if (box == nullptr) return FALSE;
    try {
      return box->Handle(message, wparam, lparam);
    } catch (...) {
      // Out of memory while laying out: the box goes away with no answer,
      // and the caller asks through the system box.
      ::EndDialog(dialog, 0);
      return TRUE;
    }
  }

 private:
  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_INITDIALOG:
        Init();
        return FALSE;  // Init has set the focus
      case WM_COMMAND:
        OnCommand(LOWORD(wparam), HIWORD(wparam));
        return TRUE;
      case WM_CLOSE:
        ::EndDialog(dialog_, CancelAnswer(request_.buttons));
        return TRUE;
      case WM_HELP:
        // Handled even without a topic: left to the default procedure, the
        // request would travel on to the owner, which would show the help
        // of its own focused control.
        try {
          if (request_.on_help) request_.on_help();
        } catch (...) {
          // No help then; the box stays for its answer.
        }
        return TRUE;
      case WM_DPICHANGED:
        if (laid_out_) OnDpiChanged(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return TRUE;
      case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wparam));
        ::SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
      }
      default:
        return FALSE;
    }
  }

  void Init() {
    TakeOverDpiScaling(dialog_);
    ::SetDlgItemTextW(dialog_, kBoxTextId, text_.c_str());
    // Onto the target screen first, so that the window's resolution is that
    // screen's when the layout asks for it.
    const RECT work = WorkArea();
    ::SetWindowPos(dialog_, nullptr, (work.left + work.right) / 2, (work.top + work.bottom) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(::GetDpiForWindow(dialog_));
    Centre();
    laid_out_ = true;

    const HWND first = ::GetDlgItem(dialog_, ButtonsOf(request_.buttons).front().id);
    ::SendMessageW(dialog_, DM_SETDEFID, static_cast<WPARAM>(::GetDlgCtrlID(first)), 0);
    ::SetFocus(first);
  }

  void OnCommand(int id, int code) {
    if (id == IDCANCEL) {
      ::EndDialog(dialog_, CancelAnswer(request_.buttons));
      return;
    }
    if (code != BN_CLICKED) return;
    for (const ButtonItem& button : ButtonsOf(request_.buttons)) {
      if (button.id == id) ::EndDialog(dialog_, id);
    }
  }

  // The work area of the owner's screen, or of the primary screen.
  RECT WorkArea() const noexcept {
    const HMONITOR monitor = owner_ != nullptr ? ::MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST)
                                               : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) {
      RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      return screen;
    }
    return info.rcWork;
  }

  // Fonts, icon and control places for `dpi`; sizes the window to them.
  void Layout(UINT dpi) {
    const auto scale = [dpi](int value) { return ::MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); };
    const HWND text = ::GetDlgItem(dialog_, kBoxTextId);
    const HWND icon_control = ::GetDlgItem(dialog_, kBoxIconId);
    const std::span<const ButtonItem> buttons = ButtonsOf(request_.buttons);

    if (unique_hfont font = MessageFont(dpi)) {
      for (HWND child = ::GetWindow(dialog_, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
      }
      font_ = std::move(font);
    }

    const int icon_size = ::GetSystemMetricsForDpi(SM_CXICON, dpi);
    if (unique_hicon icon = LoadSystemIcon(request_.icon, icon_size)) {
      ::SendMessageW(icon_control, STM_SETICON, reinterpret_cast<WPARAM>(icon.get()), 0);
      icon_ = std::move(icon);
    }

    const RECT work = WorkArea();
    const int margin = scale(kContentMargin);
    const int gap = scale(kIconTextGap);
    const int text_left = margin + icon_size + gap;
    const int widest_text = std::max(scale(kMinClientWidth),
                                     std::min<int>(scale(kMaxTextWidth), (work.right - work.left) - text_left - margin));

    RECT text_rect{0, 0, widest_text, 0};
    TEXTMETRICW metrics{};
    std::vector<int> button_widths;
    {
      const WindowDc dc(dialog_);
      const SelectedObject selected(dc.get(), font_.get());
      ::DrawTextW(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &text_rect, DT_CALCRECT | kTextFormat);
      ::GetTextMetricsW(dc.get(), &metrics);
      for (const ButtonItem& button : buttons) {
        RECT caption{};
        ::DrawTextW(dc.get(), button.caption, -1, &caption, DT_CALCRECT | DT_SINGLELINE);
        button_widths.push_back(std::max<int>(scale(kButtonMinWidth), caption.right + scale(kButtonTextPadding)));
      }
    }

    const int text_width = std::min<int>(text_rect.right, widest_text);
    const int text_height = std::max<int>(text_rect.bottom, metrics.tmHeight);
    const int content_height = std::max(icon_size, text_height);
    const int button_height = std::max<int>(scale(kButtonMinHeight), metrics.tmHeight + scale(8));
    const int padding = scale(kFooterPadding);
    int buttons_width = scale(kButtonGap) * static_cast<int>(buttons.size() - 1);
    for (const int width : button_widths) buttons_width += width;

    const int client_width = std::max({text_left + text_width + margin, buttons_width + 2 * padding, scale(kMinClientWidth)});
    footer_top_ = 2 * margin + content_height;
    const int client_height = footer_top_ + 2 * padding + button_height;

    ::SetWindowPos(icon_control, nullptr, margin, margin, icon_size, icon_size, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(text, nullptr, text_left, margin + (content_height - text_height) / 2, text_width, text_height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    int x = client_width - padding - buttons_width;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      ::SetWindowPos(::GetDlgItem(dialog_, buttons[i].id), nullptr, x, footer_top_ + padding, button_widths[i],
                     button_height, SWP_NOZORDER | SWP_NOACTIVATE);
      x += button_widths[i] + scale(kButtonGap);
    }

    RECT frame{0, 0, client_width, client_height};
    ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog_, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(dialog_, GWL_EXSTYLE)), dpi);
    ::SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(dialog_, nullptr, TRUE);
  }

  // Centred on the work area; a box larger than it keeps its caption and
  // left edge on the screen.
  void Centre() const noexcept {
    const Box work = BoxOf(WorkArea());
    RECT frame{};
    ::GetWindowRect(dialog_, &frame);
    const Box place = CentredFrame(frame.right - frame.left, frame.bottom - frame.top, work, work);
    ::SetWindowPos(dialog_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Moved onto a screen of another resolution: laid out anew, with its
  // centre where the system suggests.
  void OnDpiChanged(UINT dpi, const RECT& suggested) {
    Layout(dpi);
    RECT frame{};
    ::GetWindowRect(dialog_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = (suggested.left + suggested.right - width) / 2;
    const int y = (suggested.top + suggested.bottom - height) / 2;
    ::SetWindowPos(dialog_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The message on the window colour, the buttons on a strip of the dialog
  // colour below it.
  void PaintBackground(HDC dc) const noexcept {
    RECT client{};
    ::GetClientRect(dialog_, &client);
    RECT content = client;
    content.bottom = std::min<LONG>(client.bottom, footer_top_);
    RECT footer = client;
    footer.top = content.bottom;
    ::FillRect(dc, &content, ::GetSysColorBrush(COLOR_WINDOW));
    ::FillRect(dc, &footer, ::GetSysColorBrush(COLOR_BTNFACE));
  }

  HWND dialog_ = nullptr;
  HWND owner_;
  const MessageBoxRequest& request_;
  std::wstring text_;
  unique_hfont font_;
  unique_hicon icon_;
  int footer_top_ = 0;
  bool laid_out_ = false;
};

// Ctrl+C (or Ctrl+Insert) in a box copies it, as in the system's boxes.
// The dialog manager gives the keys to the focused button, which ignores
// them, so a message filter of the box's thread looks at them first.
thread_local const MessageBoxWindow* g_copy_source = nullptr;

void CopyToClipboard(HWND window, const std::wstring& text) noexcept {
  if (!::OpenClipboard(window)) return;
  ::EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = ::GlobalLock(memory)) {
      std::memcpy(target, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

LRESULT CALLBACK CopyKeyFilter(int code, WPARAM wparam, LPARAM lparam) noexcept {
  if (code == MSGF_DIALOGBOX && g_copy_source != nullptr) {
    const MSG& message = *reinterpret_cast<const MSG*>(lparam);
    const HWND dialog = g_copy_source->dialog();
    const bool copy_key = message.wParam == 'C' || message.wParam == VK_INSERT;
    if (message.message == WM_KEYDOWN && copy_key && ::GetKeyState(VK_CONTROL) < 0 && dialog != nullptr &&
        (message.hwnd == dialog || ::IsChild(dialog, message.hwnd))) {
      try {
        CopyToClipboard(dialog, g_copy_source->ClipboardText());
      } catch (...) {
        // No memory for the text: nothing is copied.
      }
      return 1;
    }
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// Installs the filter and names the box it copies for the time of one
// showing; a box shown from inside another (help, say) restores the outer.
class CopyKeyScope {
 public:
  explicit CopyKeyScope(const MessageBoxWindow& box) noexcept
      : previous_(std::exchange(g_copy_source, &box)),
        hook_(::SetWindowsHookExW(WH_MSGFILTER, &CopyKeyFilter, nullptr, ::GetCurrentThreadId())) {}
  ~CopyKeyScope() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    g_copy_source = previous_;
  }
  CopyKeyScope(const CopyKeyScope&) = delete;
  CopyKeyScope& operator=(const CopyKeyScope&) = delete;

 private:
  const MessageBoxWindow* previous_;
  HHOOK hook_;
};

UINT SystemBoxFlags(const MessageBoxRequest& request) noexcept {
  UINT flags = request.buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK;
  switch (request.icon) {
    case BoxIcon::Error: flags |= MB_ICONERROR; break;
    case BoxIcon::Question: flags |= MB_ICONQUESTION; break;
    case BoxIcon::Information: flags |= MB_ICONINFORMATION; break;
  }
  return flags;
}

}  // namespace

std::wstring BoxText(std::wstring_view text) {
  std::wstring shown;
  shown.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    shown += text[i];
    if (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n')) shown += L'\n';
  }
  return shown;
}

int ShowMessageBox(HWND owner, const MessageBoxRequest& request) noexcept {
  const int fallback = CancelAnswer(request.buttons);
  try {
    std::wstring text = BoxText(request.text);
    DialogTemplate layout(kBoxStyle, request.caption);
    layout.AddItem(SS_ICON, kBoxIconId, kStaticAtom, L"");
    layout.AddItem(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kBoxTextId, kStaticAtom, L"");
    bool first = true;
    for (const ButtonItem& button : ButtonsOf(request.buttons)) {
      const DWORD style = WS_TABSTOP | (first ? WS_GROUP | BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      layout.AddItem(style, button.id, kButtonAtom, button.caption);
      first = false;
    }

    ::MessageBeep(BeepOf(request.icon));
    MessageBoxWindow box(owner, request, text);
    const CopyKeyScope copy_keys(box);
    const INT_PTR answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), layout.get(), owner, &MessageBoxWindow::Proc,
                                                     reinterpret_cast<LPARAM>(&box));
    for (const ButtonItem& button : ButtonsOf(request.buttons)) {
      if (answer == button.id) return button.id;
    }
    // The box could not be made: the system's box still asks the question,
    // with its own button captions.
    const int system_answer = ::MessageBoxW(owner, text.c_str(), request.caption.c_str(), SystemBoxFlags(request));
    return system_answer == 0 ? fallback : system_answer;
  } catch (...) {
    return fallback;
  }
}

}  // namespace parcella
