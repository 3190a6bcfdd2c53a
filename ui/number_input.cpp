/*
 * Turns typed text into a number checked against a range, and words the message for a refusal.
 */
#include "ui/number_input.h"
#include "texts/texts.h"

namespace parcella {

std::optional<int> NumberInRange(std::wstring_view text, int minimum, int maximum) {
  const std::size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring_view::npos) return std::nullopt;
  // A non-blank exists by now, so the backward search finds one too.
  text = text.substr(first, text.find_last_not_of(L' ') - first + 1);
  long long value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
    if (value > maximum) return std::nullopt;  // also keeps a long text from overflowing
  }
  // Checked only after the last digit: with a minimum of 10, "12" is 1 on the way.
  if (value < minimum) return std::nullopt;
  return static_cast<int>(value);
}

std::wstring NumberRangeText(int minimum, int maximum) {
  return Format(Tx::NumberRange, {std::to_wstring(minimum), std::to_wstring(maximum)});
}

}  // namespace parcella
