/*
 * Turns a source size, a segment size and a wish for recovery into the numbers that cut a set into
 * slices, and finds the files and segment heads belonging to a set. PlanPar2 checks the shape
 * first and then fills the layout, because the recovery count is computed from the slice size by
 * the layout's own methods. The counts are derived on each call from the stored sizes.
 */
#include "engine/par2/par2_layout.h"

#include <algorithm>

#include "engine/io/text.h"
#include "engine/par2/par2_internal.h"
#include "engine/set/segment_set.h"

namespace parcella {
std::int32_t Par2Layout::segment_count() const {
  if (source_size <= 0 || segment_size <= 0) return 0;
  return static_cast<std::int32_t>((source_size + segment_size - 1) / segment_size);
}

// The last segment gets what remains: 10 bytes in segments of 4 give lengths 4, 4 and 2. An index
// past the last would give zero or less.
std::int64_t Par2Layout::segment_length(std::int32_t index) const {
  return std::min<std::int64_t>(segment_size,
                                source_size - static_cast<std::int64_t>(index) * segment_size);
}

std::int32_t Par2Layout::slices_of(std::int32_t index) const {
  return static_cast<std::int32_t>((segment_length(index) + slice_size - 1) / slice_size);
}

std::int32_t Par2Layout::input_slices() const {
  const std::int32_t count = segment_count();
  if (count == 0) return 0;
  // Only the last segment can be shorter, so the others all have as many slices as segment 0.
  return (count - 1) * slices_of(0) + slices_of(count - 1);
}

Par2Layout PlanPar2(std::int64_t source_size, std::int32_t segment_size,
                    std::int32_t recovery_segments) {
  // Testing segment_size first keeps the division from dividing by zero.
  if (source_size < 1 || segment_size < 1 || recovery_segments < 0 ||
      (source_size + segment_size - 1) / segment_size > kMaxSegments) {
    throw std::invalid_argument("no segment set of that shape");
  }
  Par2Layout layout;
  layout.source_size = source_size;
  layout.segment_size = segment_size;
  const std::int64_t per_slice =
      (std::int64_t{segment_size} + kPar2SlicesPerSegment - 1) / kPar2SlicesPerSegment;
  // Rounding up keeps a segment within its slice limit: 1,000,000 bytes over 16 slices is 62,500,
  // which becomes 62,528.
  layout.slice_size = std::max<std::int64_t>(kPar2MinSliceSize, (per_slice + 63) / 64 * 64);
  // 99 segments of at most 16 slices stay far below PAR2's 32768.
  const std::int32_t whole = std::min(recovery_segments, layout.segment_count());
  // More recovery slices than input slices would add nothing, even with everything lost.
  layout.recovery_slices = std::min(whole * layout.slices_per_segment(), layout.input_slices());
  layout.file_limit = segment_size;
  return layout;
}

std::wstring Par2IndexName(const std::wstring& name) {
  return name + kPar2Extension;
}

std::vector<std::wstring> FindPar2Files(FileSystem& fs, const std::wstring& folder,
                                        const std::wstring& name) {
  std::vector<std::wstring> found;
  const std::wstring index = Par2IndexName(name);
  const std::wstring volume_start = name + L".vol";
  for (const DirEntry& entry : fs.List(folder, name + L"*")) {
    if (entry.kind != EntryKind::File) continue;
    const std::wstring& n = entry.name;
    const bool is_index = SameFileName(n, index);
    // The strict comparison demands something between ".vol" and the five-character extension, and
    // keeps both substrings in range.
    const bool is_volume = n.size() > volume_start.size() + 5 &&
                           SameFileName(n.substr(0, volume_start.size()), volume_start) &&
                           SameFileName(n.substr(n.size() - 5), kPar2Extension);
    if (is_index || is_volume) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> ReadSegmentHeads(FileSystem& fs, const std::wstring& source,
                                          const Par2Layout& layout) {
  std::vector<std::string> heads;
  File in = fs.Open(source, OpenMode::Read);
  for (std::int32_t k = 0; k < layout.segment_count(); ++k) {
    std::string head(
        static_cast<std::size_t>(std::min<std::int64_t>(kPar2HeadBytes, layout.segment_length(k))),
        '\0');
    const std::size_t got = par2::ReadAt(in, static_cast<std::int64_t>(k) * layout.segment_size,
                                         reinterpret_cast<std::byte*>(head.data()), head.size());
    // A short read means the file no longer matches the planned size.
    if (got != head.size()) throw Par2Error("the source is shorter than the layout");
    heads.push_back(std::move(head));
  }
  in.Close();
  return heads;
}

}  // namespace parcella
