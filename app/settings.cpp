#include "app/settings.h"

#include <algorithm>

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

void WriteSettings(const std::wstring& ini_file, const Settings& settings, FileSystem& fs) {
  const std::string old_bytes = ReadFileBytes(ini_file, fs);
  CSimpleIniA ini;
  Load(ini, old_bytes);
  ini.SetValue(kSection, kSize, std::to_string(settings.size).c_str());
  ini.SetValue(kSection, kUnit, std::to_string(settings.unit).c_str());
  ini.SetValue(kSection, kTarget, ToUtf8(settings.target).c_str());
  std::string bytes;
  ini.Save(bytes, false);
  // A new file beside the old one that replaces it whole: a reader, another
  // instance writing at the same time, a full disk or a kill never leave a
  // torn or empty settings file.
  const std::wstring folder = FolderOf(ini_file);
  const std::wstring name = FileNameOf(ini_file);
  RemoveLeftovers(fs, folder, name);
  // A file that already holds these bytes stays as it is. Most runs change
  // nothing, and the flush of a new file would wait behind whatever else
  // the file system has to write: after a big split, up to a second.
  if (bytes == old_bytes) return;
  RunOutput written(fs);
  File out = CreateTemporary(fs, folder, name, TemporaryKind::Settings);
  written.Add(out);
  out.Write(std::as_bytes(std::span(bytes)));
  out.Flush();
  out.RenameTo(ini_file, Replace::Plain);
  written.Keep();
}

}  // namespace parcella
