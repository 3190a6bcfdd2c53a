// The progress bar of a window: a progress control that shows 64-bit
// counts of bytes (ToBar). It borrows the control from its window, which
// owns it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace parcella {

class ProgressBar {
 public:
  // The control it drives, once the window has made it.
  void Attach(HWND bar) noexcept { bar_ = bar; }
  HWND hwnd() const noexcept { return bar_; }

  // The bar shows `done` of `total`; a total of 0 or less shows it empty.
  void Show(std::int64_t done, std::int64_t total);
  // Paints what changed now rather than when the window next paints.
  void Paint();

 private:
  HWND bar_ = nullptr;
};

}  // namespace parcella
