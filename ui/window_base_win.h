// The base of every window of the program: it owns the HWND, finds its
// object again in the window procedure and keeps exceptions out of
// Windows. Derived classes (CRTP) provide
//   LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
// and may provide `void OnUncaughtException() noexcept`, which runs inside
// a catch block; the default shows the default error report.
#pragma once

#include <windows.h>

#include <utility>

#include "ui/error_report_win.h"
#include "win32/error_win.h"

namespace parcella {

template <typename Derived>
class WindowBase {
 public:
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  HWND hwnd() const noexcept { return hwnd_; }

 protected:
  WindowBase() = default;
  ~WindowBase() { DetachAndDestroy(); }

  // Destroys the window, if it still exists, without calling back into an
  // object that is going away.
  void DetachAndDestroy() noexcept {
    if (hwnd_ == nullptr) return;
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(std::exchange(hwnd_, nullptr));
  }

  // Registers the class once per process; lpfnWndProc is filled in here.
  static void RegisterWindowClass(WNDCLASSEXW window_class) {
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowBase::WindowProc;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (::GetClassInfoExW(window_class.hInstance, window_class.lpszClassName, &existing)) return;
    if (::RegisterClassExW(&window_class) == 0) ThrowLastError("RegisterClassExW");
  }

  void CreateHwnd(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                  HWND parent, HINSTANCE instance) {
    ::CreateWindowExW(ex_style, class_name, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, instance,
                      static_cast<Derived*>(this));
    if (hwnd_ == nullptr) ThrowLastError("CreateWindowExW");
  }

  LRESULT DefaultProc(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    return ::DefWindowProcW(hwnd_, message, wparam, lparam);
  }

  void OnUncaughtException() noexcept { ShowCurrentErrorReport(hwnd_); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
    Derived* self = nullptr;
    if (message == WM_NCCREATE) {
      self = static_cast<Derived*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      static_cast<WindowBase*>(self)->hwnd_ = hwnd;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
      self = reinterpret_cast<Derived*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);

    LRESULT result = 0;
    try {
      result = self->HandleMessage(message, wparam, lparam);
    } catch (...) {
      self->OnUncaughtException();
    }
    if (message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      static_cast<WindowBase*>(self)->hwnd_ = nullptr;
    }
    return result;
  }

  HWND hwnd_ = nullptr;
};

}  // namespace parcella
