// Writing the index and the volume: each under a temporary name of this
// run (RunOutput) that is renamed when both are complete.
#include "engine/par2/par2_writer.h"

#include <algorithm>
#include <optional>

#include "engine/io/run_output.h"
#include "engine/io/text.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_packets.h"

namespace parcella {

using par2::AsBytes;
using par2::SetDescription;

SetDescription Par2Writer::Describe() const {
  std::vector<par2::DescribedFile> files;
  for (const SegmentSums& segment : segments_) {
    files.push_back({segment.id, segment.md5, segment.head_md5, segment.length, segment.name, segment.slices});
  }
  // The main packet's order is that of the input slices' numbers.
  std::vector<std::size_t> order(files.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return first_slice_[a] < first_slice_[b]; });
  std::vector<par2::DescribedFile> ordered;
  for (const std::size_t k : order) ordered.push_back(files[k]);
  return par2::DescribeSet(layout_.slice_size, ordered);
}

Par2Pass Par2Writer::WithSegmentPaths(const Par2Pass& given, const std::wstring& folder) const {
  Par2Pass pass = given;
  if (pass.segments.empty()) {
    for (const SegmentSums& segment : segments_) pass.segments.push_back(folder + FromNativeName(segment.name));
  }
  if (pass.segments.size() != segments_.size()) throw std::invalid_argument("a path for each segment");
  return pass;
}

void Par2Writer::Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions,
                       const std::wstring& segment_folder) {
  Par2Pass pass;
  for (const SegmentSums& segment : segments_) pass.segments.push_back(segment_folder + FromNativeName(segment.name));
  Write(fs, folder, permissions, pass);
}

void Par2Writer::Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions,
                       const Par2Pass& given) {
  if (std::any_of(segments_.begin(), segments_.end(),
                  [](const SegmentSums& segment) { return segment.checksummed != segment.length; })) {
    throw Par2Error("not every byte of the segments was given");
  }
  const SetDescription set = Describe();
  const Par2Pass pass = WithSegmentPaths(given, folder);
  const std::wstring index_path = folder + Par2IndexName(name_);
  const std::wstring volume_path = folder + Par2VolumeName(name_, layout_.recovery_slices);
  // The temporary files are named for the source, in two slots, so that
  // the next run for the same file removes what a killed run left
  // (RemoveLeftovers); an error about either names its final name.
  const auto as_index = [&](auto&& step) {
    par2::UnderFinalName(folder, name_, TemporaryKind::Par2, index_path, step);
  };
  const auto as_volume = [&](auto&& step) {
    par2::UnderFinalName(folder, name_, TemporaryKind::Par2, volume_path, step);
  };

  // Declared before the files, so that they are closed before it deletes.
  RunOutput output(fs);
  std::optional<File> index, volume;
  FileId index_id, volume_id;
  as_index([&] {
    index.emplace(CreateTemporary(fs, folder, name_, TemporaryKind::Par2));
    index_id = output.Add(*index);
    index->Write(AsBytes(set.packets + set.creator));
  });
  if (layout_.recovery_slices > 0) {
    as_volume([&] {
      volume.emplace(CreateTemporary(fs, folder, name_, TemporaryKind::Par2));
      volume_id = output.Add(*volume);
      WriteVolume(fs, *volume, set, pass);
    });
  }
  if (permissions != 0) {
    as_index([&] { index->SetPermissions(permissions); });
    if (volume) as_volume([&] { volume->SetPermissions(permissions); });
  }
  // The index, which makes the set known, takes its name last.
  as_index([&] { index->Flush(); });
  if (volume) {
    as_volume([&] {
      volume->Flush();
      output.Add(volume_path, volume_id);
      volume->RenameTo(volume_path, Replace::Plain);
    });
  }
  as_index([&] {
    output.Add(index_path, index_id);
    index->RenameTo(index_path, Replace::Plain);
  });
  output.Keep();
}

void Par2Writer::WriteVolume(FileSystem& fs, File& volume, const SetDescription& set, const Par2Pass& pass) {
  // The description first, so that a tool reading a volume that was cut
  // short still finds it, then the slices, then the description again.
  volume.Write(AsBytes(set.packets));
  WriteRecoverySlices(fs, volume, set, pass);
  volume.Write(AsBytes(set.packets + set.creator));
}

}  // namespace parcella
