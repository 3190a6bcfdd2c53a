// What a control's caption says beyond its letters: the "&" before the
// letter Alt presses, written "&&" for an "&" of its own. Plain code with
// no Windows header, so it can be checked on any platform.
#pragma once

#include <string>
#include <string_view>

namespace parcella {

// The letter after the "&" of a caption, upper-cased; 0 when it has none.
wchar_t Mnemonic(std::wstring_view caption) noexcept;

// A caption as it is drawn: "&" marks the next letter, "&&" is one "&".
std::wstring ShownCaption(std::wstring_view caption);

}  // namespace parcella
