/*
 * Scales the counts through ToBar and sends the range before the position, because the control
 * limits a position to its current range.
 */
#include "ui/progress_bar_win.h"

#include <commctrl.h>

#include "ui/progress_bar.h"

namespace parcella {

void ProgressBar::Show(std::int64_t done, std::int64_t total) {
  const BarState bar = ToBar(done, total);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, bar.max);
  ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(bar.position), 0);
}

void ProgressBar::Paint() { ::UpdateWindow(bar_); }

}  // namespace parcella
