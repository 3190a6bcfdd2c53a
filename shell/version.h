// The program's own version (as display text and as a number for the update
// check) and the class of the user's language, which picks the about
// dialog's German or English texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parcella {

// The file version of an executable: four unsigned 16-bit numbers.
struct FileVersion {
  std::uint16_t major = 1;
  std::uint16_t minor = 0;
  std::uint16_t release = 0;
  std::uint16_t build = 0;
};

// "major.minor.release Build: build", plain decimal numbers.
std::wstring VersionText(const FileVersion& version);

// Reads text as a decimal number the way a user's number format would:
// digits, optionally the given decimal separator and more digits; no sign,
// no thousands separators, nothing else. Nothing when the text does not fit.
std::optional<double> ReadDecimal(std::wstring_view text, std::wstring_view decimal_separator);

// major "," minor read under the separator, else major "." minor; nothing
// when both readings fail. The minor number's digits stand after the point,
// so minor 5 and 50 give the same number.
std::optional<double> VersionNumber(std::uint16_t major, std::uint16_t minor,
                                    std::wstring_view decimal_separator);

// 0 German, 1 English, 2 any other language; only the primary language (the
// low 10 bits of the identifier) counts.
unsigned UiLanguageFromLangId(unsigned langid);

#ifdef _WIN32
// The file version in the fixed block of the file's version resource;
// the defaults 1.0.0.0 when the resource was read but its root block cannot
// be queried; nothing when the file has no readable version resource.
std::optional<FileVersion> ReadFileVersion(const std::wstring& path);

// The version text of the running program. False, with text untouched,
// when its version resource cannot be read.
bool GetVersionString(std::wstring& text);

// The version number of the running program under the user's decimal
// separator. True whenever the version resource could be read, even when
// neither reading succeeds (number then stays as it was).
bool GetVersionNumber(double& number);

// The same for any executable and a given decimal separator.
bool GetVersionString(const std::wstring& path, std::wstring& text);
bool GetVersionNumber(const std::wstring& path, std::wstring_view decimal_separator,
                      double& number);

// The user's decimal separator; empty when the locale cannot tell, which
// makes both readings of the version number fail.
std::wstring UserDecimalSeparator();

// The class of the user's default language (see UiLanguageFromLangId).
unsigned UiLanguage();
#endif

}  // namespace parcella
