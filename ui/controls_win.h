// What the program's windows share in dressing their controls: the dialog
// font, the buttons' image lists, the balloon hints and the small questions
// the keyboard handling asks of a control.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/layout.h"
#include "win32/handles_win.h"

namespace parcella {

// Tahoma 8 pt at `dpi`: the font the layouts were drawn for (a 13-pixel
// line at 96 DPI). Null when it cannot be made; the controls then keep
// the system font.
unique_hfont DialogFont(UINT dpi);

// The outer size of a window with `style` and `ex_style` whose client
// area is `client_width` by `client_height` 96-DPI units, at `dpi`.
SIZE FrameSize(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi);

std::wstring WindowText(HWND window);

constexpr Box BoxOf(const RECT& rect) noexcept {
  return Box{static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
             static_cast<int>(rect.bottom - rect.top)};
}

// The size of a static text's caption in `font` (null: the control's
// own): its width plus one pixel and the font's line height. Nothing when
// it cannot be measured.
std::optional<SIZE> TextSize(HWND label, HFONT font);

bool IsPushButton(HWND window) noexcept;

// The letter after the "&" of a caption, upper-cased; 0 when it has none.
wchar_t Mnemonic(std::wstring_view caption) noexcept;

// ---- The keyboard of a window that works as a dialog ----
// Its children count in the order of their creation, which is the tab
// order.

// The button Enter presses: the focused push button, else the window's
// default button `default_id`.
HWND EnterButton(HWND window, HWND focus, int default_id) noexcept;
// A click of `button` sent to `window`, unless the button is disabled.
void PressButton(HWND window, HWND button) noexcept;
// Clicks the first enabled, visible push button whose caption underlines
// `letter`; false when there is none.
bool PressMnemonic(HWND window, wchar_t letter);
// The default frame goes to the button Enter would press.
void ShowDefaultButton(HWND window, HWND focus, int default_id) noexcept;

// What a window does on the keys that are its own.
struct DialogKeys {
  int default_id;                          // the button Enter presses off a button
  std::function<void(HWND focus)> escape;  // may be empty
  std::function<void(HWND focus)> help;    // F1
};

// The keyboard of `window` for a message taken from the queue: Enter,
// Escape, F1, Alt with a letter (a letter alone on a control that takes
// no text), then Tab and the arrows of the dialog manager. True when the
// message has been handled and must not be dispatched.
bool TranslateDialogKeys(HWND window, MSG& message, const DialogKeys& keys);

// The program's one message loop: dispatches the thread's messages, each
// first offered to `pre_translate`, until `done` (asked before each
// message; may be empty) says so or WM_QUIT arrives. `wait` ForMore waits
// for the next message; UntilEmpty returns once the queue is empty (a
// command that works while the window stays usable). With `repost_quit` a
// WM_QUIT is posted again, so that an outer loop still sees it.
enum class QueueWait { ForMore, UntilEmpty };
void RunMessages(const std::function<bool(MSG&)>& pre_translate, const std::function<bool()>& done, QueueWait wait,
                 bool repost_quit);

// Gives `button` the icon resource `icon_id` at the button image size for
// `dpi`, one picture per button state, the disabled one greyed. The button
// only borrows the list: keep the result as long as the button shows it.
// Null (and the button without a picture) when the icon cannot be loaded.
// The button's font, size and caption must be set first: a caption that
// is tight beside the picture narrows the picture's margins, and one that
// cannot fit beside it at all leaves the button without a picture (null).
unique_himagelist AttachButtonImage(HWND button, HINSTANCE instance, int icon_id, UINT dpi);

// One balloon per control, so each keeps its own title. A hint is
// "title|text"; without "|" it is all title.
//
// A control that is disabled or lets the mouse through (a static text, a
// frame) does not see the pointer; a second tool on the window's area under
// it catches that. The window hands its mouse messages to the balloons
// itself (Relay): the tooltips' own subclassing of one window would leave
// all but the last of them unaware of it.
class BalloonHints {
 public:
  // Balloons open after the usual half second and close after `shown_ms`.
  explicit BalloonHints(int shown_ms) noexcept : shown_ms_(shown_ms) {}

  // A balloon for the child `control_id` of `window`. A hint that cannot be
  // made is left out: the window is usable without it.
  void Add(HWND window, int control_id, std::wstring_view hint);
  // The tools' areas after the controls moved, and the wrap width at `dpi`.
  void Place(HWND window, UINT dpi) const;
  // For the window's WM_MOUSEMOVE and button messages.
  void Relay(HWND window, UINT message, WPARAM wparam, LPARAM lparam) const noexcept;
  static bool IsMouseMessage(UINT message) noexcept;

 private:
  int shown_ms_;
  std::vector<std::pair<int, HWND>> tips_;  // control id, its tooltip (owned by the window)
};

}  // namespace parcella
