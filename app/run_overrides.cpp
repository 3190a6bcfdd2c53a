#include "app/run_overrides.h"

#include "engine/set/segment_set.h"
#include "texts/texts.h"

namespace parcella {
namespace {

std::wstring Bytes(std::int64_t n) { return Format(n == 1 ? Tx::OneByte : Tx::ManyBytes, {std::to_wstring(n)}); }

std::wstring Segments(std::int64_t n) {
  return Format(n == 1 ? Tx::OneSegment : Tx::ManySegments, {std::to_wstring(n)});
}

}  // namespace

std::optional<std::int64_t> SegmentSizeForParts(std::int64_t file_size, std::int32_t parts) {
  if (parts < 1 || file_size < 1) return std::nullopt;
  // Fewer bytes per segment than this need more than `parts` segments;
  // when this size already gives fewer, every larger one does too.
  const std::int64_t size = SegmentCount(file_size, parts);
  // 10 bytes into 3: size 4 gives 3 segments, the last of 2 bytes. 10 into 6: size 2 gives only 5,
  // so there is no size.
  if (SegmentCount(file_size, size) != parts) return std::nullopt;
  return size;
}

std::wstring NoSizeForPartsText(const std::wstring& name, std::int64_t file_size, std::int32_t parts) {
  const std::wstring count = Segments(parts);
  if (file_size < 1) return Format(Tx::EmptyIntoParts, {name, count});
  if (file_size < parts) {
    return Format(Tx::TooSmallForParts, {name, Bytes(file_size), count, std::to_wstring(file_size)});
  }
  const std::int64_t larger = SegmentCount(file_size, parts);
  const std::int64_t smaller = larger - 1;  // at least 1: one byte per segment gives `file_size` >= `parts`
  return Format(Tx::NoSizeForParts,
                {name, Bytes(file_size), count, Bytes(larger), std::to_wstring(SegmentCount(file_size, larger)),
                 Bytes(smaller), std::to_wstring(SegmentCount(file_size, smaller))});
}

SizeChoice ChooseSegmentSize(const std::wstring& source, const RunOverrides& overrides, FileSystem& fs) {
  if (overrides.segment_bytes) return SizeChoice{*overrides.segment_bytes, L""};
  const std::int32_t parts = overrides.parts.value_or(1);
  const std::optional<DirEntry> entry = fs.LookUp(source);
  if (!entry || entry->kind != EntryKind::File) return SizeChoice{1, L""};
  if (const std::optional<std::int64_t> size = SegmentSizeForParts(entry->size, parts)) return SizeChoice{*size, L""};
  // An empty file ends here too, even for one part. The 0 is no usable size, so `refusal` has to
  // be looked at first.
  return SizeChoice{0, NoSizeForPartsText(source, entry->size, parts)};
}

}  // namespace parcella
