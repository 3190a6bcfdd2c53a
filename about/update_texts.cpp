#include "about/update_texts.h"

#include <cmath>

namespace parcella {
namespace {

// Plain comparisons, so no locale has a say and a byte above 127 simply ends the run.
bool InRun(char c) { return c == ',' || (c >= '0' && c <= '9'); }

// Widening char by char is right for ASCII alone; the run passed in holds nothing but digits and
// commas.
std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::string LeadingVersionRun(std::string_view file) {
  std::size_t n = 0;
  while (n < file.size() && InRun(file[n])) ++n;
  return std::string(file.substr(0, n));
}

std::variant<double, std::wstring> ParseServerVersion(std::string_view file, TextLanguage language) {
  const std::string run = LeadingVersionRun(file);
  const std::size_t comma = run.find(',');
  const bool one_comma_at_most = comma == std::string::npos || run.find(',', comma + 1) == std::string::npos;
  const bool has_digit = run.find_first_of("0123456789") != std::string::npos;
  if (!one_comma_at_most || !has_digit) {
    return FormatIn(language, Tx::NoFloatingPointValue, {Widen(run)});
  }
  // Digits only around at most one comma: exact decimal reading, no locale.
  double value = 0;
  for (std::size_t i = 0; i < run.size() && i != comma; ++i) value = value * 10 + (run[i] - '0');
  if (comma != std::string::npos) {
    double scale = 0.1;
    for (std::size_t i = comma + 1; i < run.size(); ++i, scale /= 10) value += (run[i] - '0') * scale;
  }
  return value;
}

std::wstring FormatVersion(double value, std::wstring_view separator) {
  const bool negative = value < 0;
  // Rounding before the split lets a carry reach the whole part: 1.999 becomes 200 hundredths and
  // prints "2,00".
  const auto hundredths = static_cast<std::int64_t>(std::llround(std::fabs(value) * 100));
  const std::int64_t cents = hundredths % 100;
  // A value that rounds to zero loses its sign: -0.001 prints "0,00".
  std::wstring text = negative && hundredths != 0 ? L"-" : L"";
  text += std::to_wstring(hundredths / 100);
  text += separator;
  // The padding keeps 1.05 from reading as "1,5".
  text += (cents < 10 ? L"0" : L"") + std::to_wstring(cents);
  return text;
}

std::wstring UpdateQuestion(TextLanguage language, double installed, double server,
                            std::wstring_view separator) {
  return FormatIn(language, Tx::UpdateQuestion, {FormatVersion(installed, separator), FormatVersion(server, separator)});
}

std::wstring UpdateInstructions(TextLanguage language, double installed, double server,
                                std::wstring_view separator) {
  return FormatIn(language, Tx::UpdateInstructions,
                  {FormatVersion(installed, separator), FormatVersion(server, separator)});
}

std::wstring DownloadProgress(TextLanguage language, std::int64_t done, std::int64_t total) {
  return FormatIn(language, Tx::DownloadProgress, {std::to_wstring(done), std::to_wstring(total)});
}

std::wstring ArchiveCannotBeOpened(TextLanguage language) {
  return std::wstring(TextIn(language, Tx::ArchiveCannotBeOpened));
}

std::wstring ConnectionProblem(TextLanguage language) { return std::wstring(TextIn(language, Tx::ConnectionProblem)); }

std::wstring ConnectionFailed(TextLanguage language, unsigned long code) {
  return FormatIn(language, Tx::ConnectionFailed, {std::to_wstring(code)});
}

std::wstring TransferCutShort(TextLanguage language, std::int64_t received, std::int64_t announced) {
  return FormatIn(language, Tx::TransferCutShort, {std::to_wstring(received), std::to_wstring(announced)});
}

std::wstring VersionCheckFailed(TextLanguage language) {
  return std::wstring(TextIn(language, Tx::VersionCheckFailed));
}

std::wstring SaveDialogFilter(TextLanguage language) { return std::wstring(TextIn(language, Tx::SaveDialogFilter)); }

}  // namespace parcella
