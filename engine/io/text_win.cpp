#include <windows.h>

#include "engine/io/text.h"

namespace parcella {

std::wstring FromAnsiCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, out.data(), n);
  return out;
}

// WC_NO_BEST_FIT_CHARS keeps the conversion from choosing a look-alike, and
// the default character it falls back to instead is reported. A UTF-8 OEM
// code page takes neither; there every character has a form except a lone
// surrogate, which WC_ERR_INVALID_CHARS reports.
std::optional<std::string> ToOemCodePage(std::wstring_view text) {
  if (text.empty()) return std::string();
  const UINT code_page = ::GetOEMCP();
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const report = utf8 ? nullptr : &used_default;
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, report);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(code_page, flags, text.data(), length, out.data(), n, nullptr, report) != n ||
      used_default) {
    return std::nullopt;
  }
  return out;
}

}  // namespace parcella
