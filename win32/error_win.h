// The system's errors: their wording, and the exception for the last one.
#pragma once

#include <windows.h>

#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

namespace parcella {

// The description of `code` in the user's language, from the message
// table of `module` (a library with errors of its own, such as WinHTTP)
// or, without one, the system's; without the line end it comes with.
// Empty when the table has no text for the code.
std::wstring FindErrorText(DWORD code, HMODULE module = nullptr);

// The same, or "Fehler <code>" when there is no text for it.
std::wstring SystemErrorText(DWORD code, HMODULE module = nullptr);

// Throws for the calling thread's last error code: by default a
// std::system_error of the system category whose what() is `context` (the
// call that failed); with another `Error`, Error(code, context...), an
// error of the caller's own that carries the code, e.g. with a path.
template <typename Error = std::system_error, typename... Context>
[[noreturn]] void ThrowLastError(Context&&... context) {
  const int code = static_cast<int>(::GetLastError());
  if constexpr (std::is_same_v<Error, std::system_error>) {
    throw std::system_error(code, std::system_category(), std::forward<Context>(context)...);
  } else {
    throw Error(code, std::forward<Context>(context)...);
  }
}

}  // namespace parcella
