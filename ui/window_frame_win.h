// A window's frame in pixels: the outer size around a client area drawn in
// 96-DPI units, and the rectangles Windows gives as the layout's boxes.
#pragma once

#include <windows.h>

#include "ui/layout.h"

namespace parcella {

// The outer size of a window with `style` and `ex_style` whose client
// area is `client_width` by `client_height` 96-DPI units, at `dpi`.
SIZE FrameSize(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi);

constexpr Box BoxOf(const RECT& rect) noexcept {
  return Box{static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right - rect.left),
             static_cast<int>(rect.bottom - rect.top)};
}

}  // namespace parcella
