// The split and merge engines: one 1 MiB buffer per run, progress after
// every block, input/output failures raised as IoError.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file_system.h"
#include "engine/progress_view.h"
#include "engine/segment_set.h"

namespace parcella {

inline constexpr std::int32_t CopyBlockSize = 1048576;

// After every block of a run: shows `done` bytes, lets the view handle its
// events, and raises OperationCancelled when the view asks to stop.
void Report(ProgressView& view, std::int64_t done);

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
// file is touched). The source is opened first, for reading only, then its
// old segments are deleted; when one of them cannot be deleted the result
// is false and nothing has been written. `count` is set once the size is
// known.
//
// A split that does not complete leaves no set that passes the checks:
// - the first segment is written under a temporary name (TemporaryKind::
//   FirstSegment) and becomes .001 only after the last segment is closed,
//   so a killed run leaves .002 ... without .001;
// - on an input/output error the segments this run has written are removed
//   again before the error leaves;
// - temporary files that killed runs left for the same file are removed
//   before anything is written;
// - a source that changes while it is split (it grows, shrinks or is
//   written to, which its size and change time show when .001 is about to
//   appear, or it ends before the size it had) raises SourceChanged, and
//   the segments go as after an input/output error. Never more than the
//   size found at the start is read.
// Each segment is created exclusively after whatever was at its name is
// removed, so nothing is written through a planted link, and takes the
// source's permission bits. Before .001 appears, the checksum file is
// flushed to the device (a segment that a power cut damaged then fails its
// digest), or, where there is none, every segment is.
// Unless `place.checksums` is false, the checksum file "<name>.sha256" is
// written beside the segments last (the old one goes with the old segments;
// one that cannot be deleted makes the result false as well).
bool SplitFile(const std::wstring& source, std::int32_t segment_size, std::int64_t& count,
               const SplitPlace& place, ProgressView& view, FileSystem& fs = SystemFileSystem());

// After a split that returned false: the old files that stayed, the
// segments as UndeletedSegments names them (`list` is the split's list),
// else the old checksum file.
SegmentSet OldFilesLeft(const std::wstring& source, const std::wstring& target_folder, const SegmentSet& list,
                        FileSystem& fs = SystemFileSystem());

// Writes the concatenation of `set` (checked with CheckSequence and
// CheckSizes beforehand) to `target`. A set that holds anything but
// regular files raises before anything is written. The bytes go to a
// temporary file beside the target (TemporaryKind::Merge) that replaces it
// only when complete and flushed, so a failed or killed merge leaves an
// existing target as it was. The restored file keeps the permission bits,
// attributes and security of the target it replaces, or else takes the
// first segment's permission bits. A target that exists but cannot be
// written (read-only, locked, a folder) raises before anything is written.
// A scratch target (the verification's, compared and deleted right after)
// is not flushed: nobody relies on it surviving a power cut.
enum class MergeTarget { Kept, Scratch };
bool MergeSegments(const std::wstring& target, const SegmentSet& set, ProgressView& view,
                   MergeCheck* check = nullptr, FileSystem& fs = SystemFileSystem(),
                   MergeTarget kind = MergeTarget::Kept);

}  // namespace parcella
