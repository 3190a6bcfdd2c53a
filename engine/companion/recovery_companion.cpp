#include "engine/companion/recovery_companion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "engine/par2/par2_owner.h"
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
  for (const std::wstring& name : SortPar2Files(fs, folder, file_name).own) files.push_back(folder + name);
  return files;
}

std::wstring RecoveryCompanion::InTheWay(const SplitPlan& plan, const std::wstring& path, FileSystem& fs) const {
  if (plan.recovery_segments <= 0 || plan.size == 0) return {};
  const std::wstring name = FileNameOf(plan.source);
  const Par2Layout layout = PlanPar2(plan.size, plan.segment_size, plan.recovery_segments);
  const std::wstring folder = FolderOf(path);
  std::optional<std::vector<std::wstring>> own;
  for (const std::wstring& file : {Par2IndexName(name), Par2VolumeName(name, layout.recovery_slices)}) {
    const std::optional<DirEntry> entry = LookUpIfNameFits(fs, folder + file);
    if (!entry) continue;
    if (entry->kind == EntryKind::File) {
      if (!own) own = FilesOf(fs, folder, name);
      if (std::find(own->begin(), own->end(), folder + file) != own->end()) continue;
    }
    return folder + file;
  }
  return {};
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

namespace {

// The segments a verdict found broken, rebuilt by the PAR2 library that
// checked them.
class Par2Rebuilder final : public SegmentRebuilder {
 public:
  Par2Rebuilder(std::unique_ptr<Par2Repair> par2, std::vector<std::size_t> broken)
      : par2_(std::move(par2)), broken_(std::move(broken)) {}
  std::vector<File> Rebuild(const std::wstring& folder) override { return par2_->Rebuild(broken_, folder); }

 private:
  std::unique_ptr<Par2Repair> par2_;
  std::vector<std::size_t> broken_;  // indices into the verdict's files
};

}  // namespace

SetVerdict RecoveryCompanion::Judge(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name) {
  auto par2 = std::make_unique<Par2Repair>(fs, folder, file_name, folder, std::max(1u, WorkerCount()));
  const Par2Verdict& found = par2->Verify();
  SetVerdict verdict;
  if (!found.found) return verdict;  // another set's, or unreadable: it vouches for nothing
  std::vector<std::size_t> broken;
  for (std::size_t i = 0; i < found.files.size(); ++i) {
    const Par2FileReport& file = found.files[i];
    if (file.state == Par2FileState::Intact) continue;
    broken.push_back(i);
    verdict.broken.push_back({file.name, file.state == Par2FileState::Missing});
  }
  if (broken.empty()) {
    verdict.state = SetVerdict::State::Intact;
  } else if (found.repairable()) {
    verdict.state = SetVerdict::State::Repairable;
    verdict.rebuilder = std::make_shared<Par2Rebuilder>(std::move(par2), std::move(broken));
  } else {
    verdict.state = SetVerdict::State::BeyondRepair;
    const std::int32_t per_segment = found.files.empty() ? 1 : std::max(1, found.files.front().slices);
    verdict.rebuildable = static_cast<int>(found.recovery_slices / per_segment);
  }
  return verdict;
}

Companion::MergeStart RecoveryCompanion::ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked,
                                                  const std::wstring& path, FileSystem& fs) {
  if (checked || files != set) return {};
  MergeStart start;
  start.verdict = Judge(fs, FolderOf(path), FileNameOf(StripExtension(set.front())));
  if (!start.verdict.broken.empty()) {
    start.refusal = SetRefusal{SetRefusal::Kind::Damaged, start.verdict.broken.front().name, FileNameOf(path), 0};
  }
  return start;
}

}  // namespace parcella
