// Conversions between the program's wide text and UTF-8 (file names on
// POSIX, the settings file). wchar_t holds UTF-16 on Windows and UTF-32
// elsewhere; both are handled. Invalid input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace parcella {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace parcella
