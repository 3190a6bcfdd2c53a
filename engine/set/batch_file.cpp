#include "engine/set/batch_file.h"

#include "engine/io/file_system.h"
#include "engine/io/path.h"
#include "engine/io/text.h"
#include "texts/texts.h"

namespace parcella {
namespace {

constexpr std::size_t kMaxBatchPath = 259;

// Inside a batch file cmd expands %...% even within quotes; %% stands for
// one literal percent sign. Done on the converted bytes, so that nothing the
// conversion produces escapes it. A double-byte OEM character never holds
// the byte 0x25: lead bytes are 0x81 and up, trail bytes 0x40 and up.
std::string EscapePercent(std::string_view oem) {
  std::string out;
  out.reserve(oem.size() + 2);
  for (const char c : oem) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Windows allows neither a double quote nor a control character in a name;
// other systems do, and either would end or break the quoted name.
bool QuotesSafely(std::wstring_view name) {
  for (const wchar_t c : name) {
    if (c == L'"' || c < 0x20) return false;
  }
  return true;
}

// The one line of the format: both names in double quotes, exactly as the
// OEM code page spells them.
std::string CopyLine(std::string_view oem_name) {
  const std::string name = EscapePercent(oem_name);
  return "Copy /b \"" + name + ".0??\" \"" + name + "\"\r\n";
}

bool IsBlankLike(wchar_t c) {
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The name as a wildcard pattern that cmd can read unquoted: ASCII letters,
// digits, ".", "-" and "_" and exact OEM forms of other letters stay,
// everything else becomes "?", one for each UTF-16 unit the file system
// matches it by (two for a character beyond U+FFFF).
std::string WildcardPattern(std::wstring_view name) {
  std::string out;
  for (const wchar_t c : name) {
    const bool ascii_plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                             (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'_';
    if (ascii_plain) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0x80 && !IsBlankLike(c)) {
      if (const auto oem = ToOemCodePage(std::wstring_view(&c, 1))) {
        out += *oem;
        continue;
      }
    }
    out += static_cast<std::uint32_t>(c) > 0xFFFF ? "??" : "?";
  }
  return out;
}

// For a name the OEM code page cannot hold, the file finds the name instead
// of spelling it. The pattern matches segment 1; for each match "for" hands
// the name as the file system spells it to copy, through %%~nf (the name
// without its ".001"). cmd substitutes a for variable after it has parsed
// the line, so no character of the real name can act as an operator or be
// expanded. The pattern itself holds nothing cmd treats specially and needs
// no quotes (Wine's cmd does not expand a quoted pattern at all).
// A "?" matches any character, and on Windows also none before a dot, so
// another set in the folder may match too: the file counts the matches and
// copies only when exactly one first segment matches; otherwise it says so
// and copies nothing. Delayed expansion, which would eat "!", is switched
// off in case the user has it on by default.
// The user's text for the batch file, whose code page is not known when it
// runs: plain ASCII, anything else a "?".
std::string AsciiLine(const std::wstring& text) {
  std::string line;
  for (const wchar_t c : text) line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return line;
}

std::string FindingCopy(std::wstring_view file_name) {
  const std::string first = WildcardPattern(file_name) + ".001";
  return "@echo off\r\n"
         "setlocal DisableDelayedExpansion\r\n"
         "set n=0\r\n"
         "for %%f in (" + first + ") do set /a n+=1\r\n"
         "if not %n%==1 (echo " + AsciiLine(Text(Tx::BatchNotUnique)) + "& exit /b 1)\r\n"
         "for %%f in (" + first + ") do copy /b \"%%~nf.0??\" \"%%~nf\"\r\n";
}

}  // namespace

std::string BatchFileText(const std::wstring& file_name) {
  if (QuotesSafely(file_name)) {
    if (const auto oem = ToOemCodePage(file_name)) return CopyLine(*oem);
  }
  return FindingCopy(file_name);
}

void WriteBatchFile(const std::wstring& batch_folder, const std::wstring& source_path, FileSystem& fs) {
  const std::string text = BatchFileText(FileNameOf(source_path));
  const std::wstring path = batch_folder + kBatchFileName;
  if (path.size() > kMaxBatchPath) throw IoError::NameTooLong(path);
  // Replaced, never written through: a link at the name goes first.
  fs.Delete(path);
  File out = fs.Open(path, OpenMode::CreateNew);
  out.Write(std::as_bytes(std::span(text)));
  out.Close();
}

}  // namespace parcella
