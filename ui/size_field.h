// The rule of the segment size field, plain code with no Windows header, so
// it can be checked on any platform; the field itself is size_field_win.h.
#pragma once

#include <algorithm>
#include <string_view>

namespace parcella {

// The size field takes a whole number: digits, and one sign "+" or "-" as
// the first character only. An empty text and a lone sign are allowed, so
// the user can type the number in steps; both count as 0.
constexpr bool IsSizeFieldText(std::wstring_view text) {
  if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace parcella
