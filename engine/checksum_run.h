// The checksum file at work: a split hashes each finished segment on worker
// threads and writes the file last; a merge checks each segment against it
// while the segments are copied. Only the workers hash; the thread that
// runs the copy (the window's own) keeps copying, reporting and pumping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/checksum_file.h"
#include "engine/copy_engine.h"
#include "engine/hash_workers.h"
#include "engine/progress_view.h"
#include "engine/run_output.h"
#include "engine/segment_set.h"

namespace parcella {

// The digests of a split's segments, and the checksum file made of them.
class SplitChecksums {
 public:
  SplitChecksums() = default;

  // The segment at `path` is complete; in the checksum file it is called
  // `name` (the file name it has, or will have once the split completes).
  void Add(const std::wstring& path, std::wstring name);
  // Waits for every digest, keeping `view` responsive, and writes the
  // checksum file `path` through a temporary file beside it, with the
  // segments' POSIX permission bits `permissions`. Raises IoError when a
  // segment cannot be read back or the file cannot be written; no file is
  // left at `path` then.
  // With `written`, the file is recorded there as this run's output.
  void Write(const std::wstring& path, std::uint32_t permissions, ProgressView& view,
             FileSystem& fs, RunOutput* written = nullptr);

 private:
  HashWorkers workers_;
  std::vector<std::wstring> names_;
};

// Why a merge of a set with a checksum file was refused. Nothing was
// replaced or deleted, and no temporary file remains.
struct ChecksumRefusal {
  enum class Kind {
    Damaged,        // `segment`'s bytes do not give its digest
    Changed,        // `segment` was changed (written, touched, replaced) while the merge ran
    ListedMissing,  // `segment` is listed but not in the set
    NotListed,      // the set's `segment` is not listed
    Malformed,      // `line` of the checksum file is not in the format
    Foreign,        // `line` names `segment`, which is no segment of this set
  };
  Kind kind = Kind::Damaged;
  std::wstring segment;        // a file name
  std::wstring checksum_file;  // a file name
  std::size_t line = 0;
};

struct CheckedMerge {
  // Set when the checksum file refused the set.
  std::optional<ChecksumRefusal> refusal;
  // The checksum file that vouched for the set; empty when the set has none.
  std::wstring checksum_file;
};

// MergeSegments for a set that passed CheckSequence and CheckSizes. When
// the set's checksum file (ChecksumFileOf) lies beside it, the file is
// read and matched against the set before anything is written, and every
// segment is hashed while it is copied; the first segment whose digest
// differs, in the set's order, stops the merge before the target is
// replaced. Without a checksum file it is MergeSegments. Input/output
// errors raise as there.
CheckedMerge MergeCheckedSegments(const std::wstring& target, const SegmentSet& set,
                                  ProgressView& view);

}  // namespace parcella
