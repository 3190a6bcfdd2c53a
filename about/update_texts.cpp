/*
 * Turns the text of a server's version file into a number and puts version numbers and byte counts
 * into German or English messages. ParseServerVersion works on the run that LeadingVersionRun cuts
 * off and returns either the number or an error text to show. UpdateQuestion and
 * UpdateInstructions pass both versions through FormatVersion before building their sentences.
 * Nothing is kept between calls, so the order of calls is free and the language comes in with each
 * one.
 */
#include "about/update_texts.h"

#include <cmath>

namespace parcella {
namespace {

// Plain comparisons, so no locale has a say and a byte above 127 simply ends the run.
bool InRun(char c) { return c == ',' || (c >= '0' && c <= '9'); }

// Widening char by char is right for ASCII alone; the run passed in holds nothing but digits and
// commas.
std::wstring Widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::string LeadingVersionRun(std::string_view file) {
  std::size_t n = 0;
  while (n < file.size() && InRun(file[n])) ++n;
  return std::string(file.substr(0, n));
}

std::variant<double, std::wstring> ParseServerVersion(std::string_view file) {
  const std::string run = LeadingVersionRun(file);
  const std::size_t comma = run.find(',');
  // The second search starts behind the first comma: "1,2" passes, "1,2,3" is refused.
  const bool one_comma_at_most = comma == std::string::npos || run.find(',', comma + 1) == std::string::npos;
  // An empty run or a lone "," has no digit and is refused too.
  const bool has_digit = run.find_first_of("0123456789") != std::string::npos;
  if (!one_comma_at_most || !has_digit) {
    return L"'" + Widen(run) + L"' ist kein gültiger Gleitkommawert";
  }
  // Digits only around at most one comma: exact decimal reading, no locale.
  double value = 0;
  // Without a comma the index never equals npos and the whole run is read. "12,5" gives 1, then
  // 12, and stops at the comma.
  for (std::size_t i = 0; i < run.size() && i != comma; ++i) value = value * 10 + (run[i] - '0');
  if (comma != std::string::npos) {
    double scale = 0.1;
    // Each further digit weighs a tenth of the one before: "12,5" adds 5 * 0.1 to 12. For "12,"
    // nothing is added.
    for (std::size_t i = comma + 1; i < run.size(); ++i, scale /= 10) value += (run[i] - '0') * scale;
  }
  return value;
}

std::wstring FormatVersion(double value, std::wstring_view separator) {
  const bool negative = value < 0;
  // Rounding before the split lets a carry reach the whole part: 1.999 becomes 200 hundredths and
  // prints "2,00".
  const auto hundredths = static_cast<std::int64_t>(std::llround(std::fabs(value) * 100));
  const std::int64_t cents = hundredths % 100;
  // A value that rounds to zero loses its sign: -0.001 prints "0,00".
  std::wstring text = negative && hundredths != 0 ? L"-" : L"";
  text += std::to_wstring(hundredths / 100);
  text += separator;
  // The padding keeps 1.05 from reading as "1,5".
  text += (cents < 10 ? L"0" : L"") + std::to_wstring(cents);
  return text;
}

TextLanguage TextLanguageFor(unsigned language_class) {
  return language_class == 0 ? TextLanguage::German : TextLanguage::English;
}

std::wstring UpdateQuestion(TextLanguage language, double installed, double server,
                            std::wstring_view separator) {
  // Both numbers are rounded for display, so 1.101 and 1.104 both appear as "1,10".
  const std::wstring a = FormatVersion(installed, separator), b = FormatVersion(server, separator);
  return language == TextLanguage::German
             ? L"Version " + a + L", auf dem Server ist " + b + L".\rAktualisieren?"
             : L"Version " + a + L", on the Server you find " + b + L".\rdo you want to upgrade?";
}

std::wstring UpdateInstructions(TextLanguage language, double installed, double server,
                                std::wstring_view separator) {
  const std::wstring a = FormatVersion(installed, separator), b = FormatVersion(server, separator);
  return language == TextLanguage::German
             ? L"Installierte Version " + a + L"\rVersion auf dem Server " + b +
                   L"\rBitte beenden Sie nun zuerst dieses Programm.\rDanach entpacken Sie nun die "
                   L"Dateien im Zip Archiv in ihr Programmverzeichnis"
             : L"Installed version " + a + L"\rVersion on the Server " + b +
                   L"\rPlease close now this program.\rafter that pleas unzip the files of the zip "
                   L"archive in the installation folder";
}

std::wstring DownloadProgress(TextLanguage language, std::int64_t done, std::int64_t total) {
  return language == TextLanguage::German
             ? L"Heruntergeladen " + std::to_wstring(done) + L" von " + std::to_wstring(total) + L" Bytes"
             : std::to_wstring(done) + L" of " + std::to_wstring(total) + L" Bytes downloaded";
}

std::wstring ArchiveCannotBeOpened(TextLanguage language) {
  return language == TextLanguage::German ? L"ZIP Entpacker kann nicht geöffnet werden!"
                                          : L"ZIP Decompressor can not be started!";
}

std::wstring ConnectionProblem(TextLanguage language) {
  return language == TextLanguage::German ? L"Problem beim Verbinden mit dem Server"
                                          : L"Error when connecting the server!";
}

std::wstring ConnectionFailed(TextLanguage language, unsigned long code) {
  // The parentheses matter: + binds tighter than ?:, so without them the German text would lose
  // its code and closing bracket.
  return (language == TextLanguage::German ? L"Verbindung zum Server fehlgeschlagen (Fehler "
                                           : L"Connection to the server failed (error ") +
         std::to_wstring(code) + L")";
}

std::wstring TransferCutShort(TextLanguage language, std::int64_t received, std::int64_t announced) {
  const std::wstring got = std::to_wstring(received);
  const std::wstring all = std::to_wstring(announced);
  return language == TextLanguage::German
             ? L"Die Verbindung wurde nach " + got + L" von " + all + L" Bytes unterbrochen"
             : L"The connection was broken off after " + got + L" of " + all + L" bytes";
}

std::wstring VersionCheckFailed(TextLanguage language) {
  return language == TextLanguage::German ? L"Die Versionsprüfung ist fehlgeschlagen"
                                          : L"The version check failed";
}

std::wstring SaveDialogFilter(TextLanguage language) {
  return language == TextLanguage::German ? L"Alles (*.*)|*.*" : L"Anything (*.*)|*.*";
}

}  // namespace parcella
