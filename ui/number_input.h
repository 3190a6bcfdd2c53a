// What the number dialog accepts: plain code, so the rule is tested on
// any platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parcella {

// The whole number `text` spells (blanks around it allowed), when it lies
// from `minimum` to `maximum`; nothing for an empty text, any other
// character or a number outside that range.
std::optional<int> NumberInRange(std::wstring_view text, int minimum, int maximum);

// What the dialog says when OK finds no such number:
// "Bitte geben Sie eine Zahl von 1 bis 99 ein."
std::wstring NumberRangeText(int minimum, int maximum);

}  // namespace parcella
