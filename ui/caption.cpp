/*
 * Interprets "&" marks in captions; both functions walk left to right, so "&&" is consumed as a
 * pair.
 */
#include "ui/caption.h"

#include <cwctype>

namespace parcella {

wchar_t Mnemonic(std::wstring_view caption) noexcept {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(caption[i + 1]));
  }
  return 0;
}

std::wstring ShownCaption(std::wstring_view caption) {
  std::wstring shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // An "&" at the very end marks nothing and is kept.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    shown.push_back(caption[i]);
  }
  return shown;
}

}  // namespace parcella
