#include "win32/error_win.h"

#include "texts/texts.h"

namespace parcella {

std::wstring FindErrorText(DWORD code, HMODULE module) {
  const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  // FormatMessageW allocates the text itself and stores its address here through the cast, so the
  // buffer goes back to LocalFree once it is copied.
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(source | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0,
                       reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text;
}

std::wstring SystemErrorText(DWORD code, HMODULE module) {
  std::wstring text = FindErrorText(code, module);
  return text.empty() ? Format(Tx::SystemErrorCode, {std::to_wstring(code)}) : text;
}

}  // namespace parcella
