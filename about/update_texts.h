// The update check's portable half: reading the server's version file and
// the texts it shows, in German or English. Numbers are formatted with the
// separator the caller passes (the user's own).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "texts/texts.h"

namespace parcella {

// The leading run of "," and "0"-"9" of a version file; everything after
// the first other character is ignored, so "1.2" gives "1".
std::string LeadingVersionRun(std::string_view file);

// The server's version from its version file: the leading run read as a
// decimal number with "," as its separator, whatever the user's settings.
// When the run is no number (empty, or more than one ","), the error text
// "'<run>' ist kein gültiger Gleitkommawert" (in the language given).
std::variant<double, std::wstring> ParseServerVersion(std::string_view file,
                                                 TextLanguage language = TextLanguage::German);

// A fixed-point number with exactly two decimals and the given decimal
// separator, no grouping: 1.1 -> "1,10" under ",".
std::wstring FormatVersion(double value, std::wstring_view separator);


std::wstring UpdateQuestion(TextLanguage language, double installed, double server,
                            std::wstring_view separator);
std::wstring UpdateInstructions(TextLanguage language, double installed, double server,
                                std::wstring_view separator);
std::wstring DownloadProgress(TextLanguage language, std::int64_t done, std::int64_t total);
std::wstring ArchiveCannotBeOpened(TextLanguage language);
std::wstring ConnectionProblem(TextLanguage language);
// The HTTP client's own texts, for a failure the system has no words for
// and for a body shorter than its Content-Length.
std::wstring ConnectionFailed(TextLanguage language, unsigned long code);
std::wstring TransferCutShort(TextLanguage language, std::int64_t received, std::int64_t announced);
// A failure of the version check that brings no text of its own.
std::wstring VersionCheckFailed(TextLanguage language);
std::wstring SaveDialogFilter(TextLanguage language);

}  // namespace parcella
