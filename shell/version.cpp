/*
 * Turns version numbers into display text and into one double, and language ids into three
 * classes. VersionNumber builds a text from major and minor and has ReadDecimal parse it under the
 * user's separator. Text that does not fit gives an empty optional, not an exception.
 */
#include "shell/version.h"

#include <charconv>

namespace parcella {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

std::wstring VersionText(const FileVersion& version) {
  return std::to_wstring(version.major) + L'.' + std::to_wstring(version.minor) + L'.' +
         std::to_wstring(version.release) + L" Build: " + std::to_wstring(version.build);
}

std::optional<double> ReadDecimal(std::wstring_view text, std::wstring_view decimal_separator) {
  // Rewritten into the one form from_chars reads regardless of locale.
  std::string plain;
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) plain += static_cast<char>(text[i++]);
  if (plain.empty()) return std::nullopt;
  if (i < text.size()) {
    // An empty separator would match at any position, so it is refused first. A separator of
    // several characters is compared and skipped as a whole.
    if (decimal_separator.empty() || text.substr(i, decimal_separator.size()) != decimal_separator) {
      return std::nullopt;
    }
    i += decimal_separator.size();
    plain += '.';
    const std::size_t fraction_start = i;
    while (i < text.size() && IsDigit(text[i])) plain += static_cast<char>(text[i++]);
    // Refuses a separator with no digit after it, as in "1,", and anything left over, as in
    // "1.2.3" under a point.
    if (i == fraction_start || i != text.size()) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return value;
}

std::optional<double> VersionNumber(std::uint16_t major, std::uint16_t minor,
                                    std::wstring_view decimal_separator) {
  const std::wstring whole = std::to_wstring(major);
  const std::wstring fraction = std::to_wstring(minor);
  // The comma form comes first so that a user with "," as separator reads it
  // directly; everyone else falls through to the point form.
  if (auto value = ReadDecimal(whole + L',' + fraction, decimal_separator)) return value;
  // With 1, 50 and a point as separator, "1,50" was refused at the comma above, and "1.50" gives
  // 1.5 here.
  return ReadDecimal(whole + L'.' + fraction, decimal_separator);
}

unsigned UiLanguageFromLangId(unsigned langid) {
  // The mask drops the sublanguage: 0x0407 and 0x0C07 both leave 0x07.
  switch (langid & 0x3FFu) {
    case 0x07: return 0;
    case 0x09: return 1;
    default: return 2;
  }
}

}  // namespace parcella
