// What the program's windows share in dressing their controls: the dialog
// font, the buttons' image lists, the balloon hints and the small questions
// the keyboard handling asks of a control.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/unique_handle_win.h"

namespace parcella {

struct ImageListCloser {
  static void Close(HIMAGELIST list) noexcept { ::ImageList_Destroy(list); }
};
struct IconCloser {
  static void Close(HICON icon) noexcept { ::DestroyIcon(icon); }
};
using unique_himagelist = unique_handle<HIMAGELIST, ImageListCloser>;
using unique_hicon = unique_handle<HICON, IconCloser>;

// Tahoma 8 pt at `dpi`: the font the layouts were drawn for (a 13-pixel
// line at 96 DPI). Null when it cannot be made; the controls then keep
// the system font.
unique_hfont DialogFont(UINT dpi);

std::wstring WindowText(HWND window);

bool IsPushButton(HWND window) noexcept;

// The letter after the "&" of a caption, upper-cased; 0 when it has none.
wchar_t Mnemonic(std::wstring_view caption) noexcept;

// Gives `button` the icon resource `icon_id` at the button image size for
// `dpi`, one picture per button state, the disabled one greyed. The button
// only borrows the list: keep the result as long as the button shows it.
// Null (and the button without a picture) when the icon cannot be loaded.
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
