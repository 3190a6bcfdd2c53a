/*
 * Looks up texts by key and fills their numbered places. The first lookup turns both languages'
 * tables into arrays indexed by key, whose views still point at the tables' characters. Calls
 * without a language argument read the current one each time.
 */
#include "texts/texts.h"

#include <array>

namespace parcella {
namespace {

using Index = std::array<std::wstring_view, static_cast<std::size_t>(Tx::Count)>;

Index MakeIndex(std::span<const TextEntry> table) {
  Index index{};
  // Table order is free: a missing key keeps its empty view, and the last of duplicate entries
  // wins.
  for (const TextEntry& entry : table) index[static_cast<std::size_t>(entry.key)] = entry.text;
  return index;
}

const Index& IndexOf(TextLanguage language) {
  static const Index german = MakeIndex(GermanTexts());
  static const Index english = MakeIndex(EnglishTexts());
  return language == TextLanguage::German ? german : english;
}

}  // namespace

std::wstring_view TextIn(TextLanguage language, Tx key) {
  const auto at = static_cast<std::size_t>(key);
  return at < static_cast<std::size_t>(Tx::Count) ? IndexOf(language)[at] : std::wstring_view();
}

const wchar_t* TextPointer(TextLanguage language, Tx key) {
  const std::wstring_view text = TextIn(language, key);
  // An empty view may carry a null pointer; the literal gives callers a terminated string.
  return text.empty() ? L"" : text.data();
}

std::wstring Text(Tx key) { return std::wstring(TextIn(CurrentTextLanguage(), key)); }

std::wstring FormatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values) {
  std::wstring text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'{' && i + 2 < pattern.size() && pattern[i + 1] >= L'1' && pattern[i + 1] <= L'9' &&
        pattern[i + 2] == L'}') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - L'1');
      if (n < values.size()) {
        text += values.begin()[n];
        // With the loop's own step this passes the whole place. Inserted values are not scanned
        // again: "{2}{1}" with "a" and "{1}" gives "{1}a".
        i += 2;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

std::wstring Format(Tx key, std::initializer_list<std::wstring_view> values) {
  return FormatText(TextIn(CurrentTextLanguage(), key), values);
}

std::wstring FormatIn(TextLanguage language, Tx key, std::initializer_list<std::wstring_view> values) {
  return FormatText(TextIn(language, key), values);
}

}  // namespace parcella
