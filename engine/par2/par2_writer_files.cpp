// Writing the index and the volumes: each under a temporary name of this
// run (RunOutput) that is renamed when all are complete.
#include "engine/par2/par2_writer.h"

#include <algorithm>
#include <optional>

#include "engine/io/run_output.h"
#include "engine/io/text.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_packets.h"
#include "engine/par2/par2_volumes.h"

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
  const std::optional<std::vector<Par2Volume>> plan = PlanPar2Volumes(name_, layout_);
  if (!plan) throw Par2Error("the segments are too small for their recovery data");
  const SetDescription set = Describe();
  const Par2Pass pass = WithSegmentPaths(given, folder);
  const std::wstring index_path = folder + Par2IndexName(name_);
  // The temporary files are named for the source, each in a slot of its
  // own, so that the next run for the same file removes what a killed run
  // left (RemoveLeftovers); an error about one names its final name.
  const auto under = [&](const std::wstring& path, auto&& step) {
    par2::UnderFinalName(folder, name_, TemporaryKind::Par2, path, step);
  };

  // Declared before the files, so that they are closed before it deletes.
  RunOutput output(fs);
  std::optional<File> index;
  FileId index_id;
  under(index_path, [&] {
    index.emplace(CreateTemporary(fs, folder, name_, TemporaryKind::Par2));
    index_id = output.Add(*index);
    index->Write(AsBytes(set.packets + set.creator));
  });
  std::vector<Volume> volumes;
  for (const Par2Volume& planned : *plan) {
    Volume& volume = volumes.emplace_back();
    volume.planned = planned;
    volume.path = folder + Par2VolumeName(name_, planned, layout_.recovery_slices);
    under(volume.path, [&] {
      volume.file.emplace(CreateTemporary(fs, folder, name_, TemporaryKind::Par2));
      volume.id = output.Add(*volume.file);
    });
  }
  WriteVolumes(fs, volumes, set, pass);
  if (permissions != 0) {
    under(index_path, [&] { index->SetPermissions(permissions); });
    for (Volume& volume : volumes) under(volume.path, [&] { volume.file->SetPermissions(permissions); });
  }
  // The index, which makes the set known, takes its name last.
  under(index_path, [&] { index->Flush(); });
  for (Volume& volume : volumes) {
    under(volume.path, [&] {
      volume.file->Flush();
      output.Add(volume.path, volume.id);
      volume.file->RenameTo(volume.path, Replace::Plain);
    });
  }
  under(index_path, [&] {
    output.Add(index_path, index_id);
    index->RenameTo(index_path, Replace::Plain);
  });
  output.Keep();
}

void Par2Writer::WriteVolumes(FileSystem& fs, std::vector<Volume>& volumes, const SetDescription& set,
                              const Par2Pass& pass) {
  // The description first, so that a tool reading a volume that was cut
  // short still finds it, then the slices, then (where it fits) the
  // description again.
  for (Volume& volume : volumes) InVolume(volume, [&] { volume.file->Write(AsBytes(set.packets)); });
  WriteRecoverySlices(fs, volumes, set, pass);
  for (Volume& volume : volumes) {
    InVolume(volume, [&] {
      volume.file->Write(AsBytes(volume.planned.closing_description ? set.packets + set.creator : set.creator));
    });
  }
}

}  // namespace parcella
