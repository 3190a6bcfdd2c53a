#include "engine/par2/par2_volumes.h"

#include <algorithm>
#include <limits>

#include "engine/io/text.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_packets.h"
#include "engine/set/segment_set.h"

namespace parcella {
namespace {

std::string ZeroPadded(std::int32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

std::int64_t SlicePacketBytes(const Par2Layout& layout) {
  return static_cast<std::int64_t>(par2::kRecoveryLead) + layout.slice_size;
}

}  // namespace

std::int64_t Par2DescriptionBytes(const std::wstring& name, const Par2Layout& layout) {
  // The description of stand-in segments of the same names, lengths and
  // slice counts: packets are as long whatever their checksums say.
  const std::int32_t count = layout.segment_count();
  std::vector<std::string> names;
  std::vector<std::vector<std::pair<Md5Digest, std::uint32_t>>> slices;
  for (std::int32_t k = 0; k < count; ++k) {
    names.push_back(ToNativeName(name + SegmentExtension(k + 1)));
    slices.emplace_back(static_cast<std::size_t>(layout.slices_of(k)));
  }
  std::vector<par2::DescribedFile> files;
  for (std::int32_t k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    files.push_back({{}, {}, {}, layout.segment_length(k), names[at], slices[at]});
  }
  return static_cast<std::int64_t>(par2::DescribeSet(layout.slice_size, files).packets.size());
}

std::int64_t Par2CreatorBytes() {
  return static_cast<std::int64_t>(par2::DescribeSet(4096, {}).creator.size());
}

std::int64_t Par2VolumeBytes(const Par2Volume& volume, std::int64_t description, const Par2Layout& layout) {
  return description * (volume.closing_description ? 2 : 1) + volume.count * SlicePacketBytes(layout) +
         Par2CreatorBytes();
}

std::optional<std::vector<Par2Volume>> PlanPar2Volumes(const std::wstring& name, const Par2Layout& layout) {
  const std::int64_t limit =
      layout.file_limit > 0 ? layout.file_limit : std::numeric_limits<std::int64_t>::max() / 2;
  const std::int64_t description = Par2DescriptionBytes(name, layout);
  const std::int64_t creator = Par2CreatorBytes();
  if (description + creator > limit) return std::nullopt;
  std::vector<Par2Volume> volumes;
  const std::int32_t total = layout.recovery_slices;
  if (total == 0) return volumes;
  // As few volumes as the limit allows with one copy of the description
  // each, the slices shared out evenly, so that no volume is a crumb.
  const std::int64_t fits = (limit - description - creator) / SlicePacketBytes(layout);
  if (fits < 1) return std::nullopt;
  const std::int64_t count = (total + fits - 1) / fits;
  if (count > kMaxPar2Volumes) return std::nullopt;
  const auto n = static_cast<std::int32_t>(count);
  std::int32_t first = 0;
  for (std::int32_t v = 0; v < n; ++v) {
    Par2Volume volume{first, total / n + (v < total % n ? 1 : 0), true};
    // The second copy protects a volume whose start is damaged; it stays
    // out where it would make the volume larger than a segment.
    volume.closing_description = Par2VolumeBytes(volume, description, layout) <= limit;
    volumes.push_back(volume);
    first += volume.count;
  }
  return volumes;
}

std::wstring Par2VolumeName(const std::wstring& name, const Par2Volume& volume, std::int32_t total) {
  const std::size_t width = std::to_string(total).size();
  return name + L".vol" + FromUtf8(ZeroPadded(volume.first, width)) + L"+" +
         FromUtf8(ZeroPadded(volume.count, width)) + kPar2Extension;
}

std::vector<std::wstring> Par2FileNames(const std::wstring& name, const Par2Layout& layout) {
  const std::optional<std::vector<Par2Volume>> volumes = PlanPar2Volumes(name, layout);
  if (!volumes) return {};
  std::vector<std::wstring> names{Par2IndexName(name)};
  for (const Par2Volume& volume : *volumes) names.push_back(Par2VolumeName(name, volume, layout.recovery_slices));
  return names;
}

}  // namespace parcella
