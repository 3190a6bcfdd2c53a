// Conversions between the program's wide text and UTF-8 (file names on
// POSIX, the settings file). wchar_t holds UTF-16 on Windows and UTF-32
// elsewhere; both are handled. Invalid input becomes U+FFFD.
// Also the two code pages Windows keeps for text that is not Unicode (ANSI
// and OEM): the system's own on Windows, Windows-1252 and 850 elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parcella {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);
// True when `text` is valid UTF-8 throughout.
bool IsUtf8(std::string_view text);

// File names on POSIX are bytes, not always UTF-8. These map a name to wide
// text and back byte for byte: valid UTF-8 decodes as usual, and each byte
// that is not part of valid UTF-8 becomes one of U+DC80 to U+DCFF, a lone
// surrogate that no valid UTF-8 gives, and turns back into that byte.
std::wstring FromNativeName(std::string_view bytes);
std::string ToNativeName(std::wstring_view name);

// `bytes` read in the system's ANSI code page (Windows-1252 on a western
// Windows; Windows-1252 elsewhere), for text that older versions and
// editors wrote in it.
std::wstring FromAnsiCodePage(std::string_view bytes);

// `text` in the code page in which the command processor reads batch files
// (the OEM code page, 850 on a German system), or nothing when any of its
// characters has no exact form there. No look-alike is ever put in place of
// a missing character: a best fit turns a typographic quote into '"', which
// ends a quoted name in the batch file.
std::optional<std::string> ToOemCodePage(std::wstring_view text);

}  // namespace parcella
