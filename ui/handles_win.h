// One owner for every kind of Windows handle: move-only, closes what it
// holds, and hands the raw value out only when asked by name (get), so a
// handle never leaks into an API call or a copy by accident.
#pragma once

#include <windows.h>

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

struct KernelHandleCloser {
  static void Close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

// CreateFileW and friends report failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleCloser {
  static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) noexcept { ::CloseHandle(handle); }
};

using unique_hfont = unique_handle<HFONT, GdiObjectCloser>;
using unique_kernel_handle = unique_handle<HANDLE, KernelHandleCloser>;
using unique_file_handle = unique_handle<HANDLE, FileHandleCloser>;

}  // namespace parcella
