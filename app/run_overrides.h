// What the Linux program's command line sets for one run in place of the
// stored settings. The settings file never learns of it: the form keeps
// its own fields, and only this run looks here first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/io/file_system.h"

namespace parcella {

struct RunOverrides {
  // The segment size in bytes, 1 ... 2147483647 (-b).
  std::optional<std::int64_t> segment_bytes;
  // Split into this many segments, 1 ... 99 (-n); never with segment_bytes.
  std::optional<std::int32_t> parts;
  // The folder of the segments, an existing one ending in a separator (-t).
  std::optional<std::wstring> target_folder;
  // How many whole segments the recovery data rebuilds, 0 ... 99 (-r).
  std::optional<std::int32_t> recovery_segments;

  bool SetsSegmentSize() const noexcept { return segment_bytes.has_value() || parts.has_value(); }
};

// The smallest segment size that cuts `file_size` bytes into exactly
// `parts` segments, the last one holding the rest; nothing when no size
// does (10 bytes into 6: 2 bytes give 5 segments, 1 byte gives 10).
std::optional<std::int64_t> SegmentSizeForParts(std::int64_t file_size, std::int32_t parts);

// Why `name`, `file_size` bytes long, cannot be cut into exactly `parts`
// segments: the sizes on either side of the count and what they give.
std::wstring NoSizeForPartsText(const std::wstring& name, std::int64_t file_size, std::int32_t parts);

// The segment size `overrides` sets for a split of `source` (it sets one:
// SetsSegmentSize), or why the split is refused. -b is taken as it is; -n
// needs the file's size. A source that is no regular file, or none at all,
// gets a size of 1 byte: the split then fails on it as it would without
// the option.
struct SizeChoice {
  std::int64_t bytes = 0;
  std::wstring refusal;  // empty when `bytes` holds the size
};
SizeChoice ChooseSegmentSize(const std::wstring& source, const RunOverrides& overrides,
                             FileSystem& fs);

}  // namespace parcella
