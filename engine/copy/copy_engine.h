// The split and merge engines: one 1 MiB buffer per run, progress after
// every block, input/output failures raised as IoError.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/work/progress_view.h"
#include "engine/set/segment_set.h"
#include "engine/companion/companion.h"

namespace parcella {

inline constexpr std::int32_t CopyBlockSize = 1048576;

// What a split cuts, and where.
struct CutPlan {
  File* in = nullptr;       // the source, open for reading
  FileFacts facts;          // as `in` was found when it was opened
  std::int32_t segment_size = 0;
  std::wstring folder;      // where the segments go, ending in a separator
  // Each is handed every finished segment and writes its file before the
  // set is complete.
  std::span<SplitCompanion* const> companions;
};

// What a split wrote.
struct SplitWritten {
  SegmentSet segments;  // with their final names, in order
  // For each of the plan's companions: whether it wrote its file.
  std::vector<bool> companion_wrote;
};

// Cuts the open file `plan.in` into segments of `plan.segment_size` bytes
// (1 ... 2147483647, at most 99 segments; anything else raises
// std::invalid_argument before a file is touched) in `plan.folder`. The
// caller has removed the source's old segments and companion files.
//
// A split that does not complete leaves no set that passes the checks:
// - the first segment is written under a temporary name (TemporaryKind::
//   FirstSegment) and becomes .001 only after the last segment is closed,
//   so a killed run leaves .002 ... without .001;
// - on an input/output error or a cancel the files this run has written
//   (and only those) are removed again before the error leaves;
// - a source that changes meanwhile (a short read before the size found at
//   the start, or a size or change time that differs at the end) raises
//   SourceChanged, and what was written is removed.
// Each segment is created exclusively after whatever was at its name is
// removed, so nothing is written through a planted link, and takes the
// source's permission bits. Before .001 appears, a companion that vouches
// for the segments' bytes is flushed to the device (a segment that a power
// cut damaged then fails its check), or, where there is none, every
// segment is.
SplitWritten SplitFile(const CutPlan& plan, ProgressView& view, FileSystem& fs);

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
// With `modified` the restored file takes that modification time (the
// split file's) after its last byte, before it is flushed and takes its
// name; a file system that does not take the time leaves the merge's own,
// which fails nothing.
enum class MergeTarget { Kept, Scratch };
void MergeSegments(const std::wstring& target, const SegmentSet& set, ProgressView& view, MergeCheck* check,
                   FileSystem& fs, MergeTarget kind = MergeTarget::Kept,
                   const std::optional<FileTime>& modified = std::nullopt);

}  // namespace parcella
