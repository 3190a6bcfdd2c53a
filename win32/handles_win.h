// Every kind of Windows handle the program holds, with its owner: move-only,
// closes what it holds, and hands the raw value out only when asked by name
// (get), so a handle never leaks into an API call or a copy by accident.
// Besides the handles: a window's device context and an object selected
// into one. COM has its own header (com_win.h).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <utility>

namespace parcella {

// Closer: `static void Close(T) noexcept`, and `static T Invalid() noexcept`
// when the empty value is not T{} (INVALID_HANDLE_VALUE for files).
template <typename T, typename Closer>
class unique_handle {
 public:
  unique_handle() noexcept = default;
  explicit unique_handle(T handle) noexcept : handle_(handle) {}
  unique_handle(unique_handle&& other) noexcept : handle_(other.release()) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  ~unique_handle() { reset(); }

  T get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Invalid(); }

  T release() noexcept { return std::exchange(handle_, Invalid()); }
  void reset(T handle = Invalid()) noexcept {
    const T old = std::exchange(handle_, handle);
    if (old != Invalid()) Closer::Close(old);
  }

 private:
  static T Invalid() noexcept {
    if constexpr (requires { Closer::Invalid(); }) {
      return Closer::Invalid();
    } else {
      return T{};
    }
  }

  T handle_ = Invalid();
};

struct GdiObjectCloser {
  static void Close(HGDIOBJ object) noexcept { ::DeleteObject(object); }
};

struct IconCloser {
  static void Close(HICON icon) noexcept { ::DestroyIcon(icon); }
};

struct ImageListCloser {
  static void Close(HIMAGELIST list) noexcept { ::ImageList_Destroy(list); }
};

struct KernelHandleCloser {
  static void Close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

struct RegistryKeyCloser {
  static void Close(HKEY key) noexcept { ::RegCloseKey(key); }
};

// A drop from the Explorer (WM_DROPFILES) is the receiver's to release.
struct DropCloser {
  static void Close(HDROP drop) noexcept { ::DragFinish(drop); }
};

// CreateFileW and friends report failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleCloser {
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

// A listing that FindFirstFileW opened; it, too, fails as
// INVALID_HANDLE_VALUE.
struct FindHandleCloser {
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) noexcept { ::FindClose(handle); }
};

struct MenuCloser {
  static void Close(HMENU menu) noexcept { ::DestroyMenu(menu); }
};

using unique_hfont = unique_handle<HFONT, GdiObjectCloser>;
using unique_hbitmap = unique_handle<HBITMAP, GdiObjectCloser>;
using unique_hicon = unique_handle<HICON, IconCloser>;
using unique_himagelist = unique_handle<HIMAGELIST, ImageListCloser>;
using unique_kernel_handle = unique_handle<HANDLE, KernelHandleCloser>;
using unique_file_handle = unique_handle<HANDLE, FileHandleCloser>;
using unique_find_handle = unique_handle<HANDLE, FindHandleCloser>;
using unique_hmenu = unique_handle<HMENU, MenuCloser>;
using unique_hkey = unique_handle<HKEY, RegistryKeyCloser>;
using unique_hdrop = unique_handle<HDROP, DropCloser>;

// The device context of a window's client area (null: the screen's),
// released with the object. Empty when the system has none to give.
class WindowDc {
 public:
  explicit WindowDc(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ::ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// `object` selected into `dc` for the object's life; the one it replaced
// goes back at the end. A null object selects nothing.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), previous_(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (previous_ != nullptr) ::SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace parcella
