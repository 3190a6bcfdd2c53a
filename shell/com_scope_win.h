// COM for the current thread while an object lives. A thread that already
// lives in another apartment keeps it; COM works there as well.
#pragma once

#include <objbase.h>

namespace parcella {

class ComScope {
 public:
  explicit ComScope(DWORD flags = COINIT_APARTMENTTHREADED) noexcept
      : result_(::CoInitializeEx(nullptr, flags)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

}  // namespace parcella
