/*
 * Fetches a web resource over WinHTTP with blocking calls, either its announced length or its
 * whole body. Head and Get both go through Send, which opens a connection and a request on the one
 * session, waits for the answer's head and turns a failure or a status outside 200 to 299 into an
 * HttpError. The handles come back as an Exchange, which the caller must keep while it reads
 * headers or data. Progress goes out through Work, whose handler runs on the same call stack,
 * between the network calls.
 */
#include "about/http_client_win.h"

#include <cwctype>
#include <limits>
#include <utility>

#include "win32/error_win.h"

namespace parcella {
namespace {

// The same headers go with every request, HEAD included.
constexpr const wchar_t* kRequestHeaders = L"Accept: text/html, */*\r\nContent-Type: text/html\r\n";

// Call this straight after the failed call: another API call in between may overwrite the thread's
// last error.
[[noreturn]] void ThrowLastHttpError(TextLanguage language) {
  throw HttpError(HttpErrorText(::GetLastError(), language));
}

// A header of the response as text; empty when it has none.
std::wstring QueryText(HINTERNET request, DWORD info) {
  DWORD bytes = 0;
  ::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
  // The first call has no buffer, so for a header that exists it fails with this error and leaves
  // the needed size in bytes. Any other error, such as a header not found, gives the empty text.
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return {};
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  // On success the count leaves out the terminating null. For "1234" the first call asks for 10
  // bytes, the buffer gets 6 characters, and the second call reports 8 bytes, so 4 characters
  // stay.
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

// A Content-Length value: digits only, blanks around them allowed; -1 for
// anything else or a number past int64.
std::int64_t ParseLength(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  if (i == text.size()) return -1;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const int digit = text[i] - L'0';
    // Tests before multiplying, as signed overflow is undefined. After 922337203685477580 a digit
    // 7 still fits and gives the largest int64, while an 8 lowers the limit to 922337203685477579
    // and returns -1.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  while (i < text.size() && std::iswspace(text[i])) ++i;
  // Something left after the digits and blanks, as in "12 3" or "12a", makes the whole value
  // invalid.
  return i == text.size() ? value : -1;
}

}  // namespace

std::wstring HttpErrorText(DWORD error, TextLanguage language) {
  std::wstring text;
  // WinHTTP's own errors have their wording in winhttp.dll, not in the system's table, so that
  // module is asked first. GetModuleHandleW adds no reference, so there is nothing to release.
  if (const HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll")) text = FindErrorText(error, winhttp);
  if (text.empty()) text = FindErrorText(error);
  if (text.empty()) text = ConnectionFailed(language, error);
  return text;
}

// One request with its connection, open from the sending until the body
// has been read.
class Win32HttpClient::Exchange {
 public:
  Exchange(unique_hinternet connection, unique_hinternet request) noexcept
      : connection_(std::move(connection)), request_(std::move(request)) {}

  HINTERNET request() const noexcept { return request_.get(); }

 private:
  unique_hinternet connection_;
  unique_hinternet request_;  // closed first: it belongs to the connection
};

Win32HttpClient::Win32HttpClient()
    : session_(::WinHttpOpen(kHttpUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0)) {
  // Kept because later calls would overwrite the last error before Send gets to report it.
  if (!session_) session_error_ = ::GetLastError();
}

Win32HttpClient::Exchange Win32HttpClient::Send(const std::wstring& url, const wchar_t* verb) {
  // Reports zero bytes before the first blocking call, so the handler can reset its display for
  // HEAD and GET alike.
  Work(0);
  if (!session_) throw HttpError(HttpErrorText(session_error_, language()));

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl for a pointer into the URL itself.
  // These parts are not null-terminated, which is why they are copied below with their lengths.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) ThrowLastHttpError(language());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw HttpError(HttpErrorText(ERROR_WINHTTP_UNRECOGNIZED_SCHEME, language()));
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The extra info is the part from "?" on; without it a query would be lost from the request.
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  unique_hinternet connection(::WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
  if (!connection) ThrowLastHttpError(language());
  const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  unique_hinternet request(::WinHttpOpenRequest(connection.get(), verb, path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
  if (!request) ThrowLastHttpError(language());
  // The chain stops at the first call that fails, so the last error belongs to that call. The -1
  // lets WinHTTP measure the null-terminated header text.
  if (!::WinHttpAddRequestHeaders(request.get(), kRequestHeaders, static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) ||
      !::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr)) {
    ThrowLastHttpError(language());
  }

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    ThrowLastHttpError(language());
  }
  // Redirects have been followed by now: this is the last answer's status.
  // Anything but success counts as a failure, a redirect that was not
  // followed (https to http) too: its body is no archive.
  if (status < 200 || status > 299) {
    // Builds a message such as "HTTP/1.1 404 Not Found"; without a reason text it ends after the
    // number.
    std::wstring line = QueryText(request.get(), WINHTTP_QUERY_VERSION);
    if (line.empty()) line = L"HTTP";
    line += L" " + std::to_wstring(status);
    const std::wstring reason = QueryText(request.get(), WINHTTP_QUERY_STATUS_TEXT);
    if (!reason.empty()) line += L" " + reason;
    throw HttpError(line);
  }
  return Exchange(std::move(connection), std::move(request));
}

std::int64_t Win32HttpClient::Head(const std::wstring& url) {
  const Exchange exchange = Send(url, L"HEAD");
  // A missing or malformed Content-Length becomes -1, which callers must take as an unknown
  // length, not as an error.
  return ParseLength(QueryText(exchange.request(), WINHTTP_QUERY_CONTENT_LENGTH));
}

std::string Win32HttpClient::Get(const std::wstring& url) {
  const Exchange exchange = Send(url, L"GET");
  std::string body;
  for (;;) {
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(exchange.request(), &available)) ThrowLastHttpError(language());
    if (available == 0) break;
    const std::size_t start = body.size();
    // Grows the body by what is announced, then cuts it back to what arrived: with 1000 bytes
    // held, 500 available and 300 read, it goes to 1500 and then 1300, and Work gets 1300.
    body.resize(start + available);
    DWORD read = 0;
    if (!::WinHttpReadData(exchange.request(), body.data() + start, available, &read)) {
      ThrowLastHttpError(language());
    }
    body.resize(start + read);
    if (read == 0) break;
    Work(static_cast<std::int64_t>(body.size()));
  }
  // A connection that ends early must not pass for the whole file.
  const std::int64_t announced = ParseLength(QueryText(exchange.request(), WINHTTP_QUERY_CONTENT_LENGTH));
  // Without a usable Content-Length, as in a chunked answer, announced is -1 and the check is
  // skipped.
  if (announced >= 0 && announced != static_cast<std::int64_t>(body.size())) {
    throw HttpError(TransferCutShort(language(), static_cast<std::int64_t>(body.size()), announced));
  }
  return body;
}

}  // namespace parcella
