/*
 * Turns a wanted number of segments into a segment size, or into a German sentence saying why no
 * size gives that number. ChooseSegmentSize looks the source up, tries SegmentSizeForParts and
 * falls back on NoSizeForPartsText, which repeats the division to get its figures.
 */
#include "app/run_overrides.h"

#include "engine/set/segment_set.h"

namespace parcella {
namespace {

std::wstring Bytes(std::int64_t n) { return std::to_wstring(n) + (n == 1 ? L" Byte" : L" Bytes"); }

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
  const std::wstring count = std::to_wstring(parts) + (parts == 1 ? L" Segment" : L" Segmente");
  if (file_size < 1) return L"Die Datei " + name + L" ist leer und lässt sich nicht in " + count + L" teilen.";
  const std::wstring head =
      L"Die Datei " + name + L" (" + Bytes(file_size) + L") lässt sich nicht in genau " + count + L" teilen: ";
  if (file_size < parts) {
    return head + L"Selbst Segmente von 1 Byte ergeben nur " + std::to_wstring(file_size) + L".";
  }
  // Needs a count that SegmentSizeForParts has turned down: were `file_size` equal to `parts`,
  // `larger` would be 1 and `smaller` 0.
  const std::int64_t larger = SegmentCount(file_size, parts);
  const std::int64_t smaller = larger - 1;  // at least 1: one byte per segment gives `file_size` >= `parts`
  return head + L"Segmente von " + Bytes(larger) + L" ergeben " +
         std::to_wstring(SegmentCount(file_size, larger)) + L", Segmente von " + Bytes(smaller) + L" ergeben " +
         std::to_wstring(SegmentCount(file_size, smaller)) + L".";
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
