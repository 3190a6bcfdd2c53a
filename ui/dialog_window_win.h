// A window that works as a dialog, built from one table of controls. The
// base does what every such window of the program does alike:
//   - registers its class, creates it and its controls from the table and
//     dresses them for the screen's resolution (font, places, button
//     images, balloon hints), again when the resolution changes;
//   - places the window centred (CentredFrame);
//   - remembers the focus while the window is inactive, shows the default
//     button, handles the dialog keys and relays the mouse to the hints;
//   - dispatches clicks with errors kept out of Windows;
//   - runs a modal showing;
//   - destroys its window while what the controls use still exists.
//
// A derived window (CRTP) keeps its own ids, handlers and view methods and
// says where it differs. It must provide
//   void OnClick(int id);                 a button was clicked
//   void OnEscape(HWND focus);            Escape was pressed
//   void OnHelp(int control_id);          F1 or WM_HELP (0: no control)
//   void OnClose();                       WM_CLOSE
// and may provide (the base's defaults do nothing or the usual thing)
//   void OnWindowCreated();               the window exists, no controls yet
//   const wchar_t* CaptionOf(const ControlItem&);
//   void OnControlsCreated();             the controls exist, not yet placed
//   Box FitControl(const ControlItem&, HWND, HFONT, Box, int dpi);
//   void OnDpiApplied(UINT dpi);          after the controls got a new dpi
//   void OnCancelCommand();               IDCANCEL without a control
//   void RestoreFocus(HWND control);      the focus goes back to a control
//   void OnCommandError(const std::exception&) noexcept;
//   void OnUncaughtException() noexcept;
//   LRESULT OnOtherMessage(UINT, WPARAM, LPARAM);
// The differences between the windows stay in DialogFrame as flags.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include "ui/balloon_hints_win.h"
#include "ui/button_image_win.h"
#include "ui/dialog_keys_win.h"
#include "ui/dialog_service_win.h"
#include "ui/error_report_win.h"
#include "ui/layout.h"
#include "ui/message_loop_win.h"
#include "ui/text_win.h"
#include "ui/window_base_win.h"
#include "ui/window_frame_win.h"
#include "win32/error_win.h"
#include "win32/handles_win.h"
#include "texts/language.h"

namespace parcella {

// One control of a dialog window. The order of a window's table is the
// order of creation, and so the z-order and the tab order.
struct ControlItem {
  int id;
  const wchar_t* window_class;
  const wchar_t* caption;
  DWORD style;
  DWORD ex_style;
  Box box;              // client coordinates, 96-DPI units
  int image;            // icon resource of a button's picture, 0 none
  int help_context;     // 0: F1 on the control shows nothing
  const wchar_t* hint;  // balloon "title|text", null none
};

// A window's table of controls in `language`, made by `Make` once for each
// language: the windows hold pointers into it for their whole life.
template <std::vector<ControlItem> (*Make)(TextLanguage)>
std::span<const ControlItem> ControlsIn(TextLanguage language) {
  static const std::vector<ControlItem> german = Make(TextLanguage::German);
  static const std::vector<ControlItem> english = Make(TextLanguage::English);
  return language == TextLanguage::German ? german : english;
}

// The frame of a modal dialog that is not resizable and has a close box
// only.
inline constexpr DWORD kFixedDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kFixedDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Where a window is centred.
enum class Placement {
  OnScreen,  // on its screen, held to the screen's top edge only
  OnOwner,   // on its owner (without one, the work area), held inside the work area
};

// What sets one dialog window apart from another.
struct DialogFrame {
  const wchar_t* class_name;
  DWORD style;
  DWORD ex_style;
  int client_width;  // 96-DPI units
  int client_height;
  int class_icon;      // icon resource for the caption and the taskbar, 0 none
  int default_button;  // what Enter presses off a push button
  int first_focus;     // the focus when the window shows
  int hint_shown_ms;   // how long a balloon stays
  Placement placement;
  // Whether a focus to restore on activation that has been disabled
  // meanwhile falls back to first_focus.
  bool restore_skips_disabled;
};

// A button whose click calls a member of the window's logic as it is.
template <typename Target>
struct ClickHandler {
  using Handler = void (Target::*)();
  int id;
  Handler handler;
};

// The handler `table` gives button `id`; null for none.
template <typename Target, std::size_t N>
constexpr typename ClickHandler<Target>::Handler HandlerOf(const ClickHandler<Target> (&table)[N], int id) noexcept {
  for (const ClickHandler<Target>& entry : table) {
    if (entry.id == id) return entry.handler;
  }
  return nullptr;
}

template <typename Derived>
class DialogWindow : public WindowBase<Derived> {
 public:
  using WindowBase<Derived>::hwnd;

  // The keyboard of the window for a message taken from the queue: Tab,
  // Enter, Escape, Alt with a letter and F1. True when the message has
  // been handled and must not be dispatched. Every loop that pumps the
  // program's messages calls it.
  bool PreTranslate(MSG& message) noexcept {
    try {
      const DialogKeys keys{
          frame_.default_button,
          [this](HWND focus) { derived().OnEscape(focus); },
          [this](HWND focus) {
            derived().OnHelp(focus != nullptr && ::IsChild(hwnd(), focus) ? ::GetDlgCtrlID(focus) : 0);
          },
      };
      return TranslateDialogKeys(hwnd(), message, keys);
    } catch (...) {
      return false;
    }
  }

 protected:
  // `owner` (may be null) owns the window; a modal showing disables it.
  DialogWindow(const DialogFrame& frame, std::span<const ControlItem> controls, HWND owner) noexcept
      : dialogs_(nullptr), frame_(frame), controls_(controls), owner_(owner), hints_(frame.hint_shown_ms) {}

  // The window goes while the font and the image lists its controls use
  // still exist.
  ~DialogWindow() { this->DetachAndDestroy(); }

  // Creates the window and its controls, hidden, dressed for the
  // resolution of its screen and centred.
  void CreateWindowAndControls(HINSTANCE instance, const wchar_t* title) {
    WNDCLASSEXW window_class{};
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = frame_.class_name;
    if (frame_.class_icon != 0) {
      window_class.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(frame_.class_icon), IMAGE_ICON,
                                                           0, 0, LR_DEFAULTSIZE | LR_SHARED));
      window_class.hIconSm = static_cast<HICON>(
          ::LoadImageW(instance, MAKEINTRESOURCEW(frame_.class_icon), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                       ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    }
    this->RegisterWindowClass(window_class);

    this->CreateHwnd(frame_.ex_style, frame_.class_name, title, frame_.style, owner_, instance);
    dialogs_.SetOwner(hwnd());
    derived().OnWindowCreated();
    for (const ControlItem& item : controls_) {
      const HWND created = ::CreateWindowExW(item.ex_style, item.window_class, derived().CaptionOf(item), item.style,
                                             0, 0, 0, 0, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
                                             instance, nullptr);
      if (created == nullptr) ThrowLastError("CreateWindowExW");
    }
    derived().OnControlsCreated();
    for (const ControlItem& item : controls_) {
      if (item.hint != nullptr) hints_.Add(hwnd(), item.id, item.hint);
    }
    ApplyDpi(::GetDpiForWindow(hwnd()));
    PlaceCentred();
    last_focus_ = Child(frame_.first_focus);
  }

  HWND Child(int id) const noexcept { return ::GetDlgItem(hwnd(), id); }
  HWND owner() const noexcept { return owner_; }
  HFONT font() const noexcept { return font_.get(); }
  UINT dpi() const noexcept { return dpi_; }
  void RememberFocus(HWND control) noexcept { last_focus_ = control; }
  HWND remembered_focus() const noexcept { return last_focus_; }

  // The help context the table gives control `id`; 0 for none.
  int HelpContextOf(int id) const noexcept {
    for (const ControlItem& item : controls_) {
      if (item.id == id) return item.help_context;
    }
    return 0;
  }

  // Font, places, button images and balloons for `dpi`. The new font goes
  // to the controls before the old one is deleted, the new image lists to
  // the buttons before the old ones.
  void ApplyDpi(UINT dpi) {
    dpi_ = dpi;
    const int scale = static_cast<int>(dpi);
    unique_hfont font = DialogFont(dpi);
    for (const ControlItem& item : controls_) {
      const HWND control = Child(item.id);
      if (font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
      const Box box = derived().FitControl(item, control, font.get(), ScaleForDpi(item.box, scale), scale);
      ::SetWindowPos(control, nullptr, box.x, box.y, box.width, box.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (font) font_ = std::move(font);
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));
    std::vector<unique_himagelist> lists;
    for (const ControlItem& item : controls_) {
      if (item.image == 0) continue;
      unique_himagelist list = AttachButtonImage(Child(item.id), instance, item.image, dpi);
      if (list) lists.push_back(std::move(list));
    }
    image_lists_ = std::move(lists);
    derived().OnDpiApplied(dpi);
    hints_.Place(hwnd(), dpi);
  }

  // The frame around the scaled client area, centred as the frame says.
  void PlaceCentred() {
    const SIZE frame = FrameSize(frame_.client_width, frame_.client_height, frame_.style, frame_.ex_style, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    Box place{};
    if (frame_.placement == Placement::OnScreen) {
      ::GetMonitorInfoW(::MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
      const Box screen = BoxOf(monitor.rcMonitor);
      place = CentredFrame(frame.cx, frame.cy, screen, screen, false);
    } else {
      const HWND anchor = owner_ != nullptr ? owner_ : hwnd();
      ::GetMonitorInfoW(::MonitorFromWindow(anchor, MONITOR_DEFAULTTOPRIMARY), &monitor);
      const Box work = BoxOf(monitor.rcWork);
      RECT owner{};
      const bool has_owner = owner_ != nullptr && ::GetWindowRect(owner_, &owner);
      place = CentredFrame(frame.cx, frame.cy, has_owner ? BoxOf(owner) : work, work);
    }
    ::SetWindowPos(hwnd(), nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Runs a click's handler: what escapes it is reported, not thrown into
  // Windows.
  template <typename Handler>
  void Guarded(Handler&& handler) noexcept {
    try {
      std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
      derived().OnCommandError(error);
    } catch (...) {
      derived().OnUncaughtException();
    }
  }

  // Dispatches what waits in the queue, then returns: a command that works
  // keeps the window usable.
  void PumpPending() {
    RunMessages([this](MSG& message) { return PreTranslate(message); }, nullptr, QueueWait::UntilEmpty, true);
  }

  // Shows the window modal to its owner and returns once EndModal has been
  // called, with the owner enabled again and, when the window was active
  // at the end, active. The window is hidden, not destroyed.
  void RunModal() {
    modal_done_ = false;
    {
      const OwnerDisabled disabled(owner_);
      ::ShowWindow(hwnd(), SW_SHOW);
      last_focus_ = Child(frame_.first_focus);
      derived().RestoreFocus(last_focus_);
      ShowDefaultButton(hwnd(), last_focus_, frame_.default_button);
      RunMessages([this](MSG& message) { return PreTranslate(message); }, [this] { return modal_done_; },
                  QueueWait::ForMore, true);
    }
    // The owner is enabled again: hiding the window hands it the
    // activation, unless the user has gone to another program meanwhile.
    const bool active = ::GetActiveWindow() == hwnd();
    ::SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (owner_ != nullptr && active) ::SetActiveWindow(owner_);
  }

  // The modal loop looks at the wish after each message it dispatched.
  // While a handler pumps messages itself, that loop is not running: the
  // showing ends once the handler has returned.
  void EndModal() noexcept { modal_done_ = true; }

  // ---- The hooks' defaults ----
  void OnWindowCreated() {}
  const wchar_t* CaptionOf(const ControlItem& item) { return item.caption; }
  void OnControlsCreated() {}
  Box FitControl(const ControlItem&, HWND, HFONT, Box box, int) { return box; }
  void OnDpiApplied(UINT) {}
  void OnCancelCommand() {}
  void RestoreFocus(HWND control) { ::SetFocus(control); }
  void OnCommandError(const std::exception& error) noexcept { dialogs_.ShowErrorReport(error); }
  void OnUncaughtException() noexcept { ShowCurrentErrorReport(hwnd()); }
  LRESULT OnOtherMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    return this->DefaultProc(message, wparam, lparam);
  }

  Win32DialogService dialogs_;

 private:
  friend class WindowBase<Derived>;

  Derived& derived() noexcept { return static_cast<Derived&>(*this); }

  // The owner is disabled while a modal window shows and enabled again
  // before it goes, so that Windows gives the activation back to it.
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

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (BalloonHints::IsMouseMessage(message)) hints_.Relay(hwnd(), message, wparam, lparam);
    switch (message) {
      case WM_COMMAND:
        OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
        return 0;
      case DM_GETDEFID:
        return MAKELRESULT(frame_.default_button, DC_HASDEFID);
      case WM_ACTIVATE:
        OnActivate(LOWORD(wparam) != WA_INACTIVE);
        return 0;
      case WM_SETFOCUS:
        if (last_focus_ != nullptr && ::IsWindow(last_focus_)) derived().RestoreFocus(last_focus_);
        return 0;
      case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
        derived().OnHelp(info != nullptr && info->iContextType == HELPINFO_WINDOW ? info->iCtrlId : 0);
        return TRUE;
      }
      case WM_CLOSE:
        derived().OnClose();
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
        return derived().OnOtherMessage(message, wparam, lparam);
    }
  }

  void OnCommand(int id, int code, HWND control) {
    if (control == nullptr) {
      // From the dialog manager, a menu or an accelerator.
      if (id == IDCANCEL) derived().OnCancelCommand();
      return;
    }
    switch (code) {
      case BN_CLICKED:
        derived().OnClick(id);
        break;
      case BN_SETFOCUS:
      case EN_SETFOCUS:
      case LBN_SETFOCUS:
        last_focus_ = control;
        // A focused push button shows the default frame, as Enter would
        // press it; elsewhere the window's default button shows it.
        ShowDefaultButton(hwnd(), control, frame_.default_button);
        break;
      default:
        break;
    }
  }

  // The focus leaves with the window (a message box, a file dialog) and
  // comes back to the same control.
  void OnActivate(bool active) {
    if (!active) {
      const HWND focus = ::GetFocus();
      if (focus != nullptr && ::IsChild(hwnd(), focus)) last_focus_ = focus;
      return;
    }
    if (last_focus_ == nullptr || !::IsWindow(last_focus_) ||
        (frame_.restore_skips_disabled && !::IsWindowEnabled(last_focus_))) {
      last_focus_ = Child(frame_.first_focus);
    }
    derived().RestoreFocus(last_focus_);
  }

  const DialogFrame& frame_;
  std::span<const ControlItem> controls_;
  HWND owner_;
  unique_hfont font_;
  std::vector<unique_himagelist> image_lists_;
  BalloonHints hints_;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HWND last_focus_ = nullptr;
  bool modal_done_ = false;
};

}  // namespace parcella
