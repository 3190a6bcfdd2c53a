// How a segment set is cut into PAR2 slices, and the names of its PAR2
// files: NAME.par2, the index (the description of the set), and
// NAME.vol0+C.par2, the volume with C recovery slices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/file_system.h"

namespace parcella {

inline constexpr wchar_t kPar2Extension[] = L".par2";

// PAR2 identifies a file by, among others, the MD5 of its first 16 KiB.
inline constexpr std::size_t kPar2HeadBytes = 16384;

// How much memory the recovery data may take while it is computed or used,
// unless the caller says otherwise. Recovery data that does not fit is
// computed (or used) a stripe at a time: a byte range of every slice per
// pass over the segments.
inline constexpr std::size_t kDefaultPar2Memory = 48u << 20;

// A PAR2 set that does not fit the segments (the source changed while it
// was split), or a rebuilt segment that does not match its MD5.
class Par2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a set of segments is cut into PAR2 slices.
struct Par2Layout {
  std::int64_t source_size = 0;   // all segments together
  std::int32_t segment_size = 0;  // each segment but the last, which may be shorter
  std::int64_t slice_size = 0;    // a multiple of 64
  std::int32_t recovery_slices = 0;
  // The largest a PAR2 file of the set may be (PlanPar2Volumes): the
  // segment size, since the segments were cut for a limit every file of
  // the set must pass. 0: no limit, every recovery slice in one volume.
  std::int64_t file_limit = 0;

  std::int32_t segment_count() const;
  std::int64_t segment_length(std::int32_t index) const;  // index from 0
  std::int32_t slices_of(std::int32_t index) const;
  std::int32_t slices_per_segment() const { return slices_of(0); }
  std::int32_t input_slices() const;
};

// Slices per segment: recovery slices of one segment's worth rebuild one
// whole segment, or as many damaged slices anywhere in the set (a bad
// sector on each of several discs). More slices cover finer damage, and
// creation time grows with them: every input byte is multiplied into every
// recovery slice. For 1 GiB in segments of 11 MiB with one segment's worth,
// on two cores, creation took 3.7 s of CPU with 4 slices per segment, 4.3 s
// with 8, 6.0 s with 16, 9.6 s with 32 and 16.4 s with 64 (about 3 s of it
// the checksums and reading); par2cmdline took 27.7 s with the same 16
// slices (bench/RESULTS.md, "Slices per segment"). 16 places of damage per
// segment's worth, at a fifth of the reference tool's time.
inline constexpr std::int32_t kPar2SlicesPerSegment = 16;
// No slice is smaller, so small segments are not cut into crumbs.
inline constexpr std::int64_t kPar2MinSliceSize = 4096;

// The layout of the recovery data for a split of `source_size` bytes
// (at least 1) into segments of `segment_size`: kPar2SlicesPerSegment
// slices per segment, rounded up to a multiple of 64 bytes and at least
// kPar2MinSliceSize, and enough recovery slices to rebuild any
// `recovery_segments` whole segments (0: the index file only, which checks
// the set but repairs nothing); no file larger than a segment.
Par2Layout PlanPar2(std::int64_t source_size, std::int32_t segment_size,
                    std::int32_t recovery_segments);

// NAME.par2, the index; the volumes' names are par2_volumes.h's.
std::wstring Par2IndexName(const std::wstring& name);

// The PAR2 files of NAME in `folder` (empty or ending in a separator):
// NAME.par2 and NAME.vol*.par2, file names only, for a split that replaces
// an old set.
std::vector<std::wstring> FindPar2Files(FileSystem& fs, const std::wstring& folder,
                                        const std::wstring& name);

// The first kPar2HeadBytes (or fewer) bytes of each segment, read from the
// source that is about to be split. PAR2 orders its input slices by values
// that depend on them, so the writer needs them before the first byte.
std::vector<std::string> ReadSegmentHeads(FileSystem& fs, const std::wstring& source,
                                          const Par2Layout& layout);

}  // namespace parcella
