#include "app/settings.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // the packaged header keeps the template bodies behind this
#include <SimpleIni.h>

#include <charconv>

#include "engine/io/file_system.h"
#include "engine/io/run_output.h"
#include "engine/io/path.h"
#include "engine/io/text.h"

namespace parcella {
namespace {

constexpr char kSection[] = "Einstellungen";
constexpr char kSize[] = "Groesse";
constexpr char kUnit[] = "MByte";
constexpr char kTarget[] = "Zielverzeichnis";
constexpr char kRecovery[] = "Wiederherstellung";

// A settings file is a few lines; anything longer is not ours.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The file's bytes, or nothing when it cannot be read (a missing file is
// the first start), is no regular file, or is longer than a settings file.
std::string ReadFileBytes(const std::wstring& path, FileSystem& fs) {
  std::string bytes(kMaxSettingsBytes + 1, '\0');
  try {
    File in = fs.Open(path, OpenMode::Read);
    const std::int32_t n = in.Read(std::as_writable_bytes(std::span(bytes)));
    bytes.resize(static_cast<std::size_t>(n) > kMaxSettingsBytes ? 0 : static_cast<std::size_t>(n));
  } catch (const IoError&) {
    bytes.clear();
  }
  return bytes;
}

// The file's bytes as WriteSettings may build on them: empty for a missing
// file, nothing for one that is there but cannot be read as settings (no
// regular file, unreadable, too long), which is then left as it is.
std::optional<std::string> ReadOwnFile(const std::wstring& path, FileSystem& fs) {
  std::string bytes(kMaxSettingsBytes + 1, '\0');
  try {
    File in = fs.Open(path, OpenMode::Read);
    const std::int32_t n = in.Read(std::as_writable_bytes(std::span(bytes)));
    if (static_cast<std::size_t>(n) > kMaxSettingsBytes) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
  } catch (const IoError& error) {
    if (error.missing()) return std::string();
    return std::nullopt;
  }
}

// The file is UTF-8. One that is not was written in the ANSI code page, by
// an older version or an editor; read so, it is written back as UTF-8
// instead of losing every umlaut to a replacement character.
std::string AsUtf8(std::string bytes) {
  if (IsUtf8(bytes)) return bytes;
  return ToUtf8(FromAnsiCodePage(bytes));
}

// `file` is the settings file's bytes as ReadFileBytes gives them.
void Load(CSimpleIniA& ini, const std::string& file) {
  ini.SetUnicode(true);
  ini.SetSpaces(false);  // key=value, as the file has always looked
  const std::string bytes = AsUtf8(file);
  if (!bytes.empty()) ini.LoadData(bytes.data(), bytes.size());
}

// The target folder is used as a prefix, so one set by hand or by another
// tool without its final separator would put D:\outf.bin.001 beside it.
std::wstring WithSeparator(std::wstring folder) {
  if (folder.empty() || IsSeparator(folder.back()) || folder.back() == L'/') return folder;
  return folder + kSeparator;
}

}  // namespace

std::optional<std::int32_t> ParseInt32(std::wstring_view text) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string narrow;
  for (const wchar_t c : text) {
    if (c > 0x7F) return std::nullopt;
    narrow += static_cast<char>(c);
  }
  const char* first = narrow.data();
  const char* last = narrow.data() + narrow.size();
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::int32_t ClampUnit(std::int32_t index) { return index < -1 ? -1 : (index > 1 ? 1 : index); }

std::int64_t SegmentBytes(std::int32_t size, std::int32_t unit) {
  return static_cast<std::int64_t>(size) * (unit == 0 ? 1024 : 1048576);
}

Settings ReadSettings(const std::wstring& ini_file, const Settings& current, FileSystem& fs) {
  CSimpleIniA ini;
  Load(ini, ReadFileBytes(ini_file, fs));
  const auto integer = [&ini](const char* key, std::int32_t fallback) {
    const char* value = ini.GetValue(kSection, key, nullptr);
    if (value == nullptr) return fallback;
    return ParseInt32(FromUtf8(value)).value_or(fallback);
  };
  Settings s;
  s.size = integer(kSize, current.size);
  s.unit = ClampUnit(integer(kUnit, current.unit));
  const char* target = ini.GetValue(kSection, kTarget, nullptr);
  s.target = target != nullptr ? WithSeparator(FromUtf8(target)) : current.target;
  s.recovery = current.recovery;
  if (const char* recovery = ini.GetValue(kSection, kRecovery, nullptr)) {
    if (const std::optional<std::int32_t> value = ParseInt32(FromUtf8(recovery))) {
      s.recovery = std::clamp<std::int32_t>(*value, 0, 99);
    }
  }
  return s;
}

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Names of sections and keys are compared as the reader does: without
// regard to the case of A to Z.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// One line of the file: its text and the line end after it (empty on a
// last line without one).
struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) {
      lines.push_back({bytes.substr(start), ""});
      break;
    }
    const bool crlf = newline > start && bytes[newline - 1] == '\r';
    const std::size_t text_end = crlf ? newline - 1 : newline;
    lines.push_back({bytes.substr(start, text_end - start), crlf ? "\r\n" : "\n"});
    start = newline + 1;
  }
  return lines;
}

// The section a line opens, or nothing.
std::optional<std::string_view> SectionOf(std::string_view text) {
  text = Trimmed(text);
  if (text.size() < 2 || text.front() != '[') return std::nullopt;
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trimmed(text.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for a comment or another line.
std::optional<std::string_view> KeyOf(std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trimmed(text.substr(0, equals));
}

// The program's own keys and the text each is to hold, with whether the
// value a line holds already means that, and whether the key is to have a
// line at all.
struct OwnKey {
  const char* key;
  std::string value;
  bool (*means)(std::string_view held, const Settings& settings);
  bool wanted = true;
};

bool SizeMeans(std::string_view held, const Settings& s) {
  return ParseInt32(FromUtf8(std::string(held))) == s.size;
}
bool UnitMeans(std::string_view held, const Settings& s) {
  const std::optional<std::int32_t> unit = ParseInt32(FromUtf8(std::string(held)));
  return unit && ClampUnit(*unit) == s.unit;
}
bool TargetMeans(std::string_view held, const Settings& s) {
  return WithSeparator(FromUtf8(std::string(held))) == s.target;
}
// A value that is no number leaves the amount to the default rule, as no
// key does.
bool RecoveryMeans(std::string_view held, const Settings& s) {
  const std::optional<std::int32_t> value = ParseInt32(FromUtf8(std::string(held)));
  if (!value) return !s.recovery;
  return s.recovery == std::clamp<std::int32_t>(*value, 0, 99);
}

// The file `bytes` (UTF-8) with the values of the own keys changed where
// they mean something else than `settings`, and those missing added to
// their section; every other line, and the line ends, as they were. The
// recovery amount has a line only when it is set: the default rule is no
// line at all, and a line that says otherwise is removed.
std::string Edited(const std::string& bytes, const Settings& settings) {
  const OwnKey keys[] = {
      {kSize, std::to_string(settings.size), &SizeMeans},
      {kUnit, std::to_string(settings.unit), &UnitMeans},
      {kTarget, ToUtf8(settings.target), &TargetMeans},
      {kRecovery, settings.recovery ? std::to_string(*settings.recovery) : std::string(), &RecoveryMeans,
       settings.recovery.has_value()},
  };
  std::vector<bool> removed_lines;
  const bool bom = bytes.starts_with(kBom);
  std::vector<Line> lines = SplitLines(bom ? bytes.substr(3) : bytes);
  // New lines take the file's line end; a file without one, the platform's.
  std::string newline = kSeparator == L'\\' ? "\r\n" : "\n";
  for (const Line& line : lines) {
    if (!line.end.empty()) {
      newline = line.end;
      break;
    }
  }
  bool found[std::size(keys)] = {};
  std::optional<std::size_t> section_end;  // after the last line with content of the last own section
  bool in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& text = lines[i].text;
    if (const std::optional<std::string_view> section = SectionOf(text)) {
      in_section = SameName(*section, kSection);
      if (in_section) section_end = i + 1;
      continue;
    }
    if (!in_section) continue;
    if (!Trimmed(text).empty()) section_end = i + 1;
    const std::optional<std::string_view> key = KeyOf(text);
    if (!key) continue;
    for (std::size_t k = 0; k < std::size(keys); ++k) {
      if (!SameName(*key, keys[k].key)) continue;
      found[k] = true;
      const std::size_t equals = text.find('=');
      if (keys[k].means(Trimmed(std::string_view(text).substr(equals + 1)), settings)) break;
      if (!keys[k].wanted) {
        removed_lines.resize(lines.size());
        removed_lines[i] = true;
        break;
      }
      std::size_t value_start = equals + 1;
      while (value_start < text.size() && (text[value_start] == ' ' || text[value_start] == '\t')) ++value_start;
      text = text.substr(0, value_start) + keys[k].value;
      break;
    }
  }
  std::vector<Line> added;
  for (std::size_t k = 0; k < std::size(keys); ++k) {
    if (!found[k] && keys[k].wanted) added.push_back({std::string(keys[k].key) + "=" + keys[k].value, newline});
  }
  if (!added.empty()) {
    if (!section_end) {
      if (!lines.empty() && lines.back().end.empty()) lines.back().end = newline;
      lines.push_back({std::string("[") + kSection + "]", newline});
      section_end = lines.size();
    }
    Line& before = lines[*section_end - 1];
    if (before.end.empty()) before.end = newline;  // the last line had none
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*section_end), added.begin(), added.end());
  }
  std::string out = bom ? kBom : "";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i < removed_lines.size() && removed_lines[i]) continue;
    out += lines[i].text + lines[i].end;
  }
  return out;
}

}  // namespace

void WriteSettings(const std::wstring& ini_file, const Settings& settings, FileSystem& fs) {
  const std::wstring folder = FolderOf(ini_file);
  const std::wstring name = FileNameOf(ini_file);
  RemoveLeftovers(fs, folder, name);
  const std::optional<std::string> old_bytes = ReadOwnFile(ini_file, fs);
  // A file that is there but is no settings file the program can read
  // stays as it is: writing it back would lose what it holds.
  if (!old_bytes) return;
  // The file is the user's too: only the values that changed are written,
  // and a file that holds these settings already stays byte for byte. In
  // the ANSI code page (an older version, an editor), it is written back
  // as UTF-8 when something changes, so that no umlaut is lost.
  const std::string text = AsUtf8(*old_bytes);
  const std::string bytes = Edited(text, settings);
  if (bytes == text) return;
  // A new file beside the old one that replaces it whole: a reader, another
  // instance writing at the same time, a full disk or a kill never leave a
  // torn or empty settings file.
  RunOutput written(fs);
  File out = CreateTemporary(fs, folder, name, TemporaryKind::Settings);
  written.Add(out);
  out.Write(std::as_bytes(std::span(bytes)));
  out.Flush();
  out.RenameTo(ini_file, Replace::Plain);
  written.Keep();
}

}  // namespace parcella
