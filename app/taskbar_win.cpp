#include "app/taskbar_win.h"

#include <algorithm>

namespace parcella {

void Win32Taskbar::Attach(HWND window) noexcept {
  list_.Reset();
  window_ = window;
  if (!com_) com_.emplace();
  // A failed creation leaves the pointer null, as COM promises.
  if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&list_))) ||
      !list_ || FAILED(list_->HrInit())) {
    list_.Reset();
  }
}

void Win32Taskbar::SetState(State state) {
  if (!list_) return;
  TBPFLAG flag = TBPF_NOPROGRESS;
  if (state == State::Normal) flag = TBPF_NORMAL;
  if (state == State::Error) flag = TBPF_ERROR;
  // A failure here only costs the display.
  list_->SetProgressState(window_, flag);
}

void Win32Taskbar::SetValue(std::int64_t done, std::int64_t total) {
  if (!list_) return;
  // The taskbar takes unsigned counts; it shows an empty bar for 0 of 0.
  const auto whole = static_cast<ULONGLONG>(std::max<std::int64_t>(total, 1));
  const auto part = static_cast<ULONGLONG>(std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0)));
  list_->SetProgressValue(window_, part, whole);
}

}  // namespace parcella
