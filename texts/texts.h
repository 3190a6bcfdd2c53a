// The program's texts by key. Each language has one table (german.cpp,
// english.cpp) holding every key once. A text takes its values through
// numbered places, {1} to {9}, so that each language orders them as its
// sentences need; the tables' test checks that both languages use the same
// places for a key.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "texts/language.h"
#include "texts/text_keys.h"

namespace parcella {

struct TextEntry {
  Tx key;
  std::wstring_view text;
};

std::span<const TextEntry> GermanTexts();
std::span<const TextEntry> EnglishTexts();

// The text of `key` in `language`; an empty view when the table lacks it,
// which the tables' test rules out.
std::wstring_view TextIn(TextLanguage language, Tx key);

// The text of `key` in the current language.
std::wstring Text(Tx key);

// The text as a C string, for tables of controls that hold pointers. Every
// table entry is a whole string literal, so the view ends at a NUL.
const wchar_t* TextPointer(TextLanguage language, Tx key);

// The text with {1}, {2}, ... replaced by the values in order. A place
// with no value stays as it stands, which the tables' test rules out.
std::wstring FormatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> values);
std::wstring Format(Tx key, std::initializer_list<std::wstring_view> values);
std::wstring FormatIn(TextLanguage language, Tx key, std::initializer_list<std::wstring_view> values);

}  // namespace parcella
