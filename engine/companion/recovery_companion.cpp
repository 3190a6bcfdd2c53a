#include "engine/companion/recovery_companion.h"

#include <algorithm>
#include <optional>

#include "engine/companion/checksum_file.h"
#include "engine/work/worker_team.h"
#include "engine/companion/recovery_second_pass.h"

namespace parcella {

bool RecoveryFitsInMemory(std::int64_t size, std::int32_t segment_size, int recovery_segments,
                          std::size_t memory) {
  const Par2Layout layout = PlanPar2(size, segment_size, recovery_segments);
  return static_cast<std::uint64_t>(layout.recovery_slices) * static_cast<std::uint64_t>(layout.slice_size) <=
         memory;
}

int DefaultRecoverySegments(std::int64_t size, std::int64_t segment_size) noexcept {
  return segment_size > 0 && segment_size * 10 <= size ? 1 : 0;
}

SplitRecovery::SplitRecovery(const SplitPlan& plan, FileSystem& fs)
    : plan_(plan),
      fs_(fs),
      writer_(FileNameOf(plan.source), PlanPar2(plan.size, plan.segment_size, plan.recovery_segments),
              ReadSegmentHeads(fs, plan.source, PlanPar2(plan.size, plan.segment_size, plan.recovery_segments)),
              kSplitRecoveryMemory) {}

SplitRecovery::~SplitRecovery() = default;

// Each worker takes whole segments side by side: their checksums, which
// need each segment's bytes in order, and their part in every recovery
// slice, which the writer locks piece by piece while it adds to it.
void SplitRecovery::Take(std::span<const SegmentBlock> blocks) {
  std::vector<Par2Writer::Block> pieces;
  pieces.reserve(blocks.size());
  for (const SegmentBlock& block : blocks)
    pieces.push_back({static_cast<std::int32_t>(block.index), block.offset, block.bytes});
  writer_.AddSegments(pieces);
}

bool SplitRecovery::Finish(ProgressView&, RunOutput& written) {
  writer_.Write(fs_, plan_.folder, plan_.permissions, plan_.folder);
  // Recorded as this run's own, so that a split that fails after this
  // point removes them with its segments.
  const std::wstring name = FileNameOf(plan_.source);
  for (const std::wstring& file :
       {Par2IndexName(name), Par2VolumeName(name, writer_.layout().recovery_slices)}) {
    if (const std::optional<FileId> id = fs_.Identify(plan_.folder + file)) written.Add(plan_.folder + file, *id);
  }
  return true;
}

std::vector<std::wstring> RecoveryCompanion::FilesOf(FileSystem& fs, const std::wstring& folder,
                                                     const std::wstring& file_name) const {
  std::vector<std::wstring> files;
  for (const std::wstring& name : FindPar2Files(fs, folder, file_name)) files.push_back(folder + name);
  return files;
}

std::unique_ptr<SplitCompanion> RecoveryCompanion::ForSplit(const SplitPlan& plan, const std::wstring&,
                                                            FileSystem& fs) {
  if (plan.recovery_segments <= 0 || plan.size == 0) return nullptr;
  // The split computes the recovery data in one pass over what it writes;
  // a set whose recovery data does not fit in memory gets a second pass.
  if (!RecoveryFitsInMemory(plan.size, plan.segment_size, plan.recovery_segments, memory_)) {
    return std::make_unique<StripedSplitRecovery>(plan, fs, std::min(memory_, kStripedRecoveryMemory));
  }
  return std::make_unique<SplitRecovery>(plan, fs);
}

Companion::MergeStart RecoveryCompanion::ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked,
                                                  const std::wstring& path, FileSystem& fs) {
  if (checked || files != set) return {};
  const std::wstring folder = FolderOf(path);
  const std::wstring name = FileNameOf(StripExtension(set.front()));
  Par2Repair par2(fs, folder, name, folder, std::max(1u, WorkerCount()));
  const Par2Verdict& verdict = par2.Verify();
  if (!verdict.found) return {};  // another set's, or unreadable: it vouches for nothing
  for (const Par2FileReport& file : verdict.files) {
    if (file.state != Par2FileState::Intact) {
      return {SetRefusal{SetRefusal::Kind::Damaged, file.name, FileNameOf(path), 0}, nullptr};
    }
  }
  return {};
}

}  // namespace parcella
