// COM for the current thread while an object lives, optionally with OLE on
// top (drag and drop, the clipboard, the shell dialogs' autocompletion). A
// thread that already lives in another apartment keeps it; COM works there
// as well, OLE does not (ok() tells). A reference to a COM object is held in
// WRL's ComPtr, which releases it when it goes.
#pragma once

#include <objbase.h>
#include <ole2.h>
#include <wrl/client.h>

namespace parcella {

using Microsoft::WRL::ComPtr;

class ComScope {
 public:
  struct WithOle {};

  explicit ComScope(DWORD flags = COINIT_APARTMENTTHREADED) noexcept
      : result_(::CoInitializeEx(nullptr, flags)), ole_(false) {}
  // A single-threaded apartment with OLE.
  explicit ComScope(WithOle) noexcept : result_(::OleInitialize(nullptr)), ole_(true) {}
  ~ComScope() {
    if (FAILED(result_)) return;
    if (ole_) {
      ::OleUninitialize();
    } else {
      ::CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // False when the thread lives in an apartment of another kind.
  bool ok() const noexcept { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
  bool ole_;
};

}  // namespace parcella
