// Byte comparison of two files and the verification run of a fresh split.
#pragma once

#include <cstdint>
#include <string>

#include "engine/io/file_system.h"
#include "engine/work/progress_view.h"
#include "engine/set/segment_set.h"

namespace parcella {

inline constexpr std::int32_t CompareBlockSize = 524288;

// True when both files hold the same bytes. Files of different sizes (from
// the listing) differ without being opened. Raises IoError when a file
// cannot be opened or read, or is no regular file; both are opened for
// reading only. With a `view`, the bytes compared show on it and it is
// asked after every block whether to stop (OperationCancelled), as during
// a copy: two files that are not in the cache take as long as a copy.
bool CompareFiles(const std::wstring& a, const std::wstring& b, FileSystem& fs,
                  ProgressView* view = nullptr);

enum class VerifyOutcome { SegmentsMissing, SizesDiffer, ContentDiffers, ContentEqual };

// Restores `set` into `temp` and compares it with `source`. After
// ContentEqual the caller removes `temp`; after ContentDiffers it stays for
// inspection. When the comparison fails with an error or `view` stops it,
// `temp` is removed before the error leaves; a failed or stopped merge
// leaves none (MergeSegments).
VerifyOutcome VerifySplit(const SegmentSet& set, const std::wstring& source,
                          const std::wstring& temp, ProgressView& view,
                          FileSystem& fs);

}  // namespace parcella
