// The taskbar button's progress through ITaskbarList3. Until the button
// exists (the window's "TaskbarButtonCreated" message), and wherever the
// system offers no such interface or only a stub, every call does nothing.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <optional>

#include "app/taskbar_progress.h"
#include "win32/com_win.h"

namespace parcella {

class Win32Taskbar final : public TaskbarPort {
 public:
  // The button of `window` has been created (again): ask the system for
  // the interface. Never fails; without it there is no taskbar progress.
  void Attach(HWND window) noexcept;

  void SetState(State state) override;
  void SetValue(std::int64_t done, std::int64_t total) override;

 private:
  HWND window_ = nullptr;
  std::optional<ComScope> com_;
  ComPtr<ITaskbarList3> list_;
};

}  // namespace parcella
