// Byte comparison of two files and the verification run of a fresh split.
#pragma once

#include <cstdint>
#include <string>

#include "engine/progress_view.h"
#include "engine/segment_set.h"

namespace parcella {

inline constexpr std::int32_t CompareBlockSize = 524288;

// True when both files hold the same bytes. Files of different sizes (from
// the listing) differ without being opened. Raises IoError when a file
// cannot be opened or read; both are opened for reading and writing.
bool CompareFiles(const std::wstring& a, const std::wstring& b);

enum class VerifyOutcome { SegmentsMissing, SizesDiffer, ContentDiffers, ContentEqual };

// Restores `set` into `temp` and compares it with `source`. Deletes
// nothing: after ContentEqual the caller removes `temp`; after
// ContentDiffers it stays for inspection.
VerifyOutcome VerifySplit(const SegmentSet& set, const std::wstring& source,
                          const std::wstring& temp, ProgressView& view);

}  // namespace parcella
