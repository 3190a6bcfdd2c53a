// The balloon hints of a window's controls.
#pragma once

#include <windows.h>

#include <string_view>
#include <utility>
#include <vector>

namespace parcella {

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
