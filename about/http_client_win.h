// The about dialog's HTTP client on WinHTTP: one session for the client's
// life, so cookies a server sets come back with the next request; redirects
// followed under the system's policy (never from https down to http); the
// server's certificate checked as the system checks it.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

#include "about/info_dialog.h"
#include "win32/handles_win.h"

namespace parcella {

struct InternetHandleCloser {
  static void Close(HINTERNET handle) noexcept { ::WinHttpCloseHandle(handle); }
};
using unique_hinternet = unique_handle<HINTERNET, InternetHandleCloser>;

// The name the client gives itself in the User-Agent header.
inline constexpr const wchar_t* kHttpUserAgent = L"Quillane's Program";

class Win32HttpClient final : public HttpClient {
 public:
  // A session that cannot be opened is reported by the first request.
  Win32HttpClient();

  std::int64_t Head(const std::wstring& url) override;
  std::string Get(const std::wstring& url) override;

 private:
  // Sends `verb` to `url` and waits for the answer's head; throws HttpError
  // on a failed connection or an error status.
  class Exchange;
  Exchange Send(const std::wstring& url, const wchar_t* verb);

  unique_hinternet session_;
  DWORD session_error_ = 0;
};

// The text shown for a WinHTTP or system error: the system's own wording,
// else a text with the number in the given language.
std::wstring HttpErrorText(DWORD error, TextLanguage language = TextLanguage::German);

}  // namespace parcella
