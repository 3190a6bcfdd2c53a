/*
 * Scales the client size to pixels first, then adds the frame Windows uses for these styles at
 * that DPI, without a menu.
 */
#include "ui/window_frame_win.h"

namespace parcella {

SIZE FrameSize(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  RECT frame{0, 0, ScaleForDpi(client_width, scale), ScaleForDpi(client_height, scale)};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace parcella
