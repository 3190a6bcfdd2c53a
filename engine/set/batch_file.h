// "Rekonstruieren.bat": one line for the Windows command processor that
// joins the segments again on a machine without this program.
#pragma once

#include <string>

#include "engine/io/file_system.h"

namespace parcella {

inline constexpr wchar_t kBatchFileName[] = L"Rekonstruieren.bat";

// The file's bytes for the source's file name. A name the OEM code page
// holds exactly gives the one line Copy /b "N.0??" "N" with CR LF, the name
// in that code page and a "%" in it doubled, since cmd would expand it. Any
// other name gives a few lines that find the real name by a wildcard pattern
// and copy only when exactly one set matches; they run nothing but the copy.
std::string BatchFileText(const std::wstring& file_name);

// Writes batch_folder + "Rekonstruieren.bat" (replacing it) for the source
// at `source_path`. `batch_folder` is empty or ends in a separator. Raises
// IoError, also for a batch-file path longer than 259 characters.
void WriteBatchFile(const std::wstring& batch_folder, const std::wstring& source_path, FileSystem& fs);

}  // namespace parcella
