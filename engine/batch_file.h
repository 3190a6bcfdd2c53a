// "Rekonstruieren.bat": one line for the Windows command processor that
// joins the segments again on a machine without this program.
#pragma once

#include <string>

namespace parcella {

inline constexpr wchar_t kBatchFileName[] = L"Rekonstruieren.bat";

// The line's bytes for the source's file name, in the OEM code page, with
// CR LF. A "%" in the name is doubled, since cmd would expand it.
std::string BatchFileLine(const std::wstring& file_name);

// Writes batch_folder + "Rekonstruieren.bat" (replacing it) for the source
// at `source_path`. `batch_folder` is empty or ends in a separator. Raises
// IoError, also for a batch-file path longer than 259 characters.
void WriteBatchFile(const std::wstring& batch_folder, const std::wstring& source_path);

}  // namespace parcella
