#include "engine/companion/checksum_file.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/io/file_system.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"

namespace parcella {
namespace {

bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

std::string Escape(std::string_view name) {
  std::string out;
  for (const char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes Escape; nothing when `text` holds another escape or a lone "\".
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return std::none_of(name.begin(), name.end(), [](wchar_t c) {
    return c == L'\0' || c == L'/' || IsSeparator(c);
  });
}

// One line without its line end.
std::optional<ChecksumEntry> ParseLine(std::string_view line) {
  const bool escaped = !line.empty() && line.front() == '\\';
  if (escaped) line.remove_prefix(1);
  constexpr std::size_t kHex = 64;
  if (line.size() < kHex + 3 || line[kHex] != ' ' || (line[kHex + 1] != ' ' && line[kHex + 1] != '*')) {
    return std::nullopt;
  }
  const std::optional<Sha256Digest> digest = FromHex(line.substr(0, kHex));
  if (!digest) return std::nullopt;
  std::string_view raw = line.substr(kHex + 2);
  std::string name_bytes(raw);
  if (escaped) {
    const std::optional<std::string> unescaped = Unescape(raw);
    if (!unescaped) return std::nullopt;
    name_bytes = *unescaped;
  } else if (raw.find_first_of("\\\r") != std::string_view::npos) {
    return std::nullopt;  // sha256sum would have escaped it
  }
  // `sha256sum ./name.0*` writes the names so; it is the same file. Only
  // that one "./": any other folder part could name a file elsewhere.
  if (name_bytes.starts_with("./")) name_bytes.erase(0, 2);
  // Names are written as the file system's bytes (UTF-8 on Windows).
  std::wstring name = FromNativeName(name_bytes);
  if (!IsPlainFileName(name)) return std::nullopt;
  return ChecksumEntry{std::move(name), *digest};
}

// The record of the split file's modification time (see the header).
constexpr std::string_view kTimeRecord = "# mtime";
constexpr int kFractionDigits = 9;

// The times the record holds: 1970-01-01T00:00:00Z to the end of 9999. An
// earlier one is no file's time worth keeping (Windows calls 1601 "none"),
// and a later one has no four-digit year.
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kLastRecordedSecond =
    std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}.time_since_epoch().count() * kSecondsPerDay +
    kSecondsPerDay - 1;

bool Recordable(const FileTime& time) {
  return time.seconds >= 0 && time.seconds <= kLastRecordedSecond && time.nanoseconds >= 0 &&
         time.nanoseconds <= 999999999;
}

void AppendDigits(std::string& out, std::int64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value /= 10) text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  out += text;
}

// "# mtime YYYY-MM-DDThh:mm:ss.fffffffffZ" and a line feed; empty for a
// time the record cannot hold.
std::string FormatTimeRecord(const FileTime& time) {
  if (!Recordable(time)) return {};
  const std::int64_t days = time.seconds / kSecondsPerDay;
  const std::int64_t of_day = time.seconds % kSecondsPerDay;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  std::string line(kTimeRecord);
  line += ' ';
  AppendDigits(line, static_cast<int>(date.year()), 4);
  line += '-';
  AppendDigits(line, static_cast<unsigned>(date.month()), 2);
  line += '-';
  AppendDigits(line, static_cast<unsigned>(date.day()), 2);
  line += 'T';
  AppendDigits(line, of_day / 3600, 2);
  line += ':';
  AppendDigits(line, of_day / 60 % 60, 2);
  line += ':';
  AppendDigits(line, of_day % 60, 2);
  line += '.';
  AppendDigits(line, time.nanoseconds, kFractionDigits);
  line += "Z\n";
  return line;
}

// Whether `line` (without its line end) is a record line, sound or not.
bool IsTimeRecord(std::string_view line) {
  return line.starts_with(kTimeRecord) && (line.size() == kTimeRecord.size() || line[kTimeRecord.size()] == ' ');
}

// Reads exactly `count` decimal digits from the front of `text`.
std::optional<int> TakeDigits(std::string_view& text, std::size_t count) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return value;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// The time of a record line; nothing for one out of its form or range.
std::optional<FileTime> ParseTimeRecord(std::string_view line) {
  if (!IsTimeRecord(line) || line.size() == kTimeRecord.size()) return std::nullopt;
  std::string_view text = line.substr(kTimeRecord.size() + 1);
  const std::optional<int> year = TakeDigits(text, 4);
  if (!year || !TakeChar(text, '-')) return std::nullopt;
  const std::optional<int> month = TakeDigits(text, 2);
  if (!month || !TakeChar(text, '-')) return std::nullopt;
  const std::optional<int> day = TakeDigits(text, 2);
  if (!day || !TakeChar(text, 'T')) return std::nullopt;
  const std::optional<int> hour = TakeDigits(text, 2);
  if (!hour || !TakeChar(text, ':')) return std::nullopt;
  const std::optional<int> minute = TakeDigits(text, 2);
  if (!minute || !TakeChar(text, ':')) return std::nullopt;
  const std::optional<int> second = TakeDigits(text, 2);
  if (!second) return std::nullopt;
  int nanoseconds = 0;
  if (TakeChar(text, '.')) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > kFractionDigits) return std::nullopt;
    nanoseconds = *TakeDigits(text, digits);
    for (std::size_t i = digits; i < kFractionDigits; ++i) nanoseconds *= 10;
  }
  if (text != "Z") return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // No leap second: a file system keeps none.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  const FileTime time{days * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second, nanoseconds};
  if (!Recordable(time)) return std::nullopt;
  return time;
}

}  // namespace

std::wstring ChecksumFileOf(const SegmentSet& set) {
  return StripExtension(set.front()) + kChecksumExtension;
}

ChecksumMatch MatchChecksums(const SegmentSet& set, const ParsedChecksums& parsed) {
  using Problem = ChecksumMatch::Problem;
  ChecksumMatch match;
  if (!parsed.ok()) {
    match.problem = Problem::Malformed;
    match.line = parsed.bad_line;
    return match;
  }
  const std::wstring base = FileNameOf(StripExtension(set.front()));
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
    if (!IsSegmentOf(parsed.entries[i].name, base)) {
      match.problem = Problem::Foreign;
      match.name = parsed.entries[i].name;
      match.line = parsed.lines[i];
      return match;
    }
  }
  std::vector<const ChecksumEntry*> found(set.size(), nullptr);
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
    const ChecksumEntry& entry = parsed.entries[i];
    const auto at = std::find_if(set.begin(), set.end(),
                                 [&](const std::wstring& path) { return SameFileName(FileNameOf(path), entry.name); });
    if (at == set.end()) {
      match.problem = Problem::ListedMissing;
      match.name = entry.name;
      return match;
    }
    const ChecksumEntry*& slot = found[static_cast<std::size_t>(at - set.begin())];
    if (slot != nullptr) {  // the same segment twice, in another case
      match.problem = Problem::Malformed;
      match.line = parsed.lines[i];
      return match;
    }
    slot = &entry;
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (found[i] == nullptr) {
      match.problem = Problem::NotListed;
      match.name = FileNameOf(set[i]);
      return match;
    }
  }
  for (const ChecksumEntry* entry : found) match.expected.push_back(entry->digest);
  return match;
}

std::string FormatChecksums(std::span<const ChecksumEntry> entries, const std::optional<FileTime>& modified) {
  std::string text;
  if (modified) text = FormatTimeRecord(*modified);
  for (const ChecksumEntry& entry : entries) {
    const std::string name = ToNativeName(entry.name);
    if (NeedsEscape(name)) {
      text += '\\';
      text += ToHex(entry.digest) + "  " + Escape(name) + '\n';
    } else {
      text += ToHex(entry.digest) + "  " + name + '\n';
    }
  }
  return text;
}

ParsedChecksums ParseChecksums(std::string_view text) {
  ParsedChecksums parsed;
  if (text.empty()) {  // not a list with nothing in it but a file that lost its contents
    parsed.bad_line = 1;
    return parsed;
  }
  // A Windows editor that saves the file as UTF-8 puts a byte-order mark
  // first.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t number = 0;
  // The record is taken only when every record line gives the same time.
  std::optional<FileTime> recorded;
  bool record_sound = true;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (IsTimeRecord(line)) {
      const std::optional<FileTime> time = ParseTimeRecord(line);
      if (!time || (recorded && *recorded != *time)) record_sound = false;
      recorded = time;
    }
    // As sha256sum -c: empty lines and comments are no entries. A line of
    // blanks is no empty line there either.
    if (line.empty() || line.front() == '#') continue;
    std::optional<ChecksumEntry> entry = ParseLine(line);
    const bool repeated =
        entry && std::any_of(parsed.entries.begin(), parsed.entries.end(),
                             [&](const ChecksumEntry& e) { return e.name == entry->name; });
    if (!entry || repeated) {
      parsed.entries.clear();
      parsed.lines.clear();
      parsed.bad_line = number;
      return parsed;
    }
    parsed.entries.push_back(std::move(*entry));
    parsed.lines.push_back(number);
  }
  if (record_sound) parsed.modified = recorded;
  return parsed;
}

ParsedChecksums ReadChecksumFile(const std::wstring& path, FileSystem& fs) {
  File in = fs.Open(path, OpenMode::Read);
  std::string text(kMaxChecksumFileBytes + 1, '\0');
  const std::int32_t got = in.Read(std::as_writable_bytes(std::span(text)));
  in.Close();
  text.resize(static_cast<std::size_t>(got));
  if (text.size() > kMaxChecksumFileBytes) {
    ParsedChecksums parsed;
    text.resize(kMaxChecksumFileBytes);
    parsed.bad_line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    return parsed;
  }
  return ParseChecksums(text);
}

void WriteChecksumFile(const std::wstring& path, std::span<const ChecksumEntry> entries,
                       std::uint32_t permissions, FileSystem& fs, RunOutput* written,
                       const std::optional<FileTime>& modified) {
  const std::string text = FormatChecksums(entries, modified);
  // Under a temporary name until complete, so a killed run never leaves a
  // cut checksum file; the next run for the same file removes that name.
  std::optional<File> out;
  const auto remove_temporary = [&] {
    if (!out) return;
    out->Abandon();
    fs.Delete(out->path());
  };
  try {
    out.emplace(CreateTemporary(fs, FolderOf(path), FileNameOf(path), TemporaryKind::Checksums));
    // The temporary file is the owner's alone; whoever may read the
    // segments must be able to check them too.
    out->SetPermissions(permissions);
    out->Write(std::as_bytes(std::span(text)));
    out->Flush();
    if (written != nullptr) written->Add(path, out->Facts().id);
    out->RenameTo(path, Replace::Plain);
  } catch (const IoError& error) {
    remove_temporary();
    RaiseUnderFinalName(error, FolderOf(path), FileNameOf(path), TemporaryKind::Checksums, path);
  } catch (...) {
    remove_temporary();
    throw;
  }
}

}  // namespace parcella
