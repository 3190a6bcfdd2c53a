// The split as every command runs it (RunSplit), for tests that look at
// the files it leaves.
#pragma once

#include <cstdint>
#include <string>

#include "engine/operations.h"

namespace parcella::testing {

// True when it split, false when it refused; `count` and `list` get the
// segments it wrote, or after a refusal `list` the files it names (old
// segments that stayed) and `count` stays as it was. Without `checksums`
// the set gets no companion file; it never gets recovery data (the tests
// of that ask for it).
inline bool SplitWith(const std::wstring& source, std::int64_t size, std::int64_t& count, SegmentSet& list,
                      ProgressView& view, FileSystem& fs = SystemFileSystem(), const std::wstring& target = L"",
                      bool checksums = true) {
  SplitRequest request{source, size, target};
  request.recovery_segments = 0;
  if (!checksums) request.companions = {};
  const SplitResult result = RunSplit(request, view, fs);
  if (result.refusal) {
    list = result.refusal->segments.empty() ? result.refusal->companion_files : result.refusal->segments;
    return false;
  }
  list = result.segments;
  count = static_cast<std::int64_t>(result.segments.size());
  return true;
}

}  // namespace parcella::testing
