// The per-user settings file: section "Einstellungen" with "Groesse",
// "MByte" and "Zielverzeichnis". Read once at start, written at every end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/io/file_system.h"

namespace parcella {

struct Settings {
  Settings() = default;
  Settings(std::int32_t size_number, std::int32_t unit_index, std::wstring target_folder,
           std::optional<std::int32_t> recovery_segments = std::nullopt)
      : size(size_number), unit(unit_index), target(std::move(target_folder)), recovery(recovery_segments) {}

  std::int32_t size = 0;   // "Groesse", the size number
  std::int32_t unit = 1;   // "MByte": -1 none, 0 KByte, 1 MByte
  std::wstring target;     // "Zielverzeichnis": empty or a folder ending in a separator
  // "Wiederherstellung": how many whole segments the recovery data of a
  // split rebuilds (0 to 99); nothing when the file does not say, which
  // leaves it to the default. Written only when set; the default rule
  // removes a line that holds a number.
  std::optional<std::int32_t> recovery;
};

// A whole decimal signed 32-bit number, blanks around it allowed; nothing
// otherwise.
std::optional<std::int32_t> ParseInt32(std::wstring_view text);

// The unit index as the unit choice takes it: below -1 is -1, above 1 is 1.
std::int32_t ClampUnit(std::int32_t index);

// size * 1024 for unit 0, size * 1048576 for any other unit, in 64 bits.
std::int64_t SegmentBytes(std::int32_t size, std::int32_t unit);

// Each value the file holds replaces the one in `current`; a missing file,
// section or key, or an integer key that holds no integer, keeps it. The
// unit is clamped. A file that is no regular file (a FIFO, device, socket
// or folder, or a link to one) or is larger than 64 KiB gives `current`.
Settings ReadSettings(const std::wstring& ini_file, const Settings& current, FileSystem& fs);

// Writes the keys, keeping whatever else the file holds, into a
// temporary file beside it that then replaces it whole. Raises IoError when
// the file cannot be written; the old file then stays as it was.
void WriteSettings(const std::wstring& ini_file, const Settings& settings, FileSystem& fs);

}  // namespace parcella
