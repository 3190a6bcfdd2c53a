// The split and merge engines: one 1 MiB buffer per run, progress after
// every block, input/output failures raised as IoError.
#pragma once

#include <cstdint>
#include <string>

#include "engine/progress_view.h"
#include "engine/segment_set.h"

namespace parcella {

inline constexpr std::int32_t CopyBlockSize = 1048576;

// Where a split writes and which list it works through: the main window's
// target folder (empty = beside the source) and its FileList.
struct SplitPlace {
  const std::wstring& target_folder;
  SegmentSet& file_list;
  // Whether the split writes the set's checksum file (the benchmark
  // switches it off to show what hashing costs).
  bool checksums = true;
};

// Watches a merge and may stop it by raising; the merge then removes its
// temporary file and leaves the target as it was.
class MergeCheck {
 public:
  virtual ~MergeCheck() = default;
  // After every block.
  virtual void AfterBlock() = 0;
  // After the last block, before the target is replaced; waits for what
  // the check still needs and keeps `view` responsive meanwhile.
  virtual void BeforeReplace(ProgressView& view) = 0;
};

// Cuts `source` into segments of `segment_size` bytes (1 ... 2147483647, at
// most 99 segments; anything else raises std::invalid_argument before a
// file is touched). The source is opened first, then its old segments are
// deleted; when one of them cannot be deleted the result is false and
// nothing has been written. `count` is set once the size is known. Unless
// `place.checksums` is false, the checksum file "<name>.sha256" is written
// beside the segments last (the old one goes with the old segments; one
// that cannot be deleted makes the result false as well).
bool SplitFile(const std::wstring& source, std::int32_t segment_size, std::int64_t& count,
               const SplitPlace& place, ProgressView& view);

// Writes the concatenation of `set` (checked with CheckSequence and
// CheckSizes beforehand) to `target`. The bytes go to a temporary file
// beside the target that replaces it only when complete, so a failed merge
// leaves an existing target as it was. A target that exists but cannot be
// written (read-only, locked, a folder) raises before anything is written.
bool MergeSegments(const std::wstring& target, const SegmentSet& set, ProgressView& view,
                   MergeCheck* check = nullptr);

}  // namespace parcella
