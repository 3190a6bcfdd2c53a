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

void RecordRecoveryFiles(FileSystem& fs, const SplitPlan& plan, const Par2Layout& layout, RunOutput& written) {
  for (const std::wstring& file : Par2FileNames(FileNameOf(plan.source), layout)) {
    if (const std::optional<FileId> id = fs.Identify(plan.folder + file)) written.Add(plan.folder + file, *id);
  }
}

bool SplitRecovery::Finish(ProgressView&, RunOutput& written) {
  writer_.Write(fs_, plan_.folder, plan_.permissions, plan_.folder);
  RecordRecoveryFiles(fs_, plan_, writer_.layout(), written);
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
  for (const std::wstring& file : Par2FileNames(name, layout)) {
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

bool RecoveryCompanion::FitsTheSegments(const SplitPlan& plan) const {
  if (plan.recovery_segments <= 0 || plan.size == 0) return true;
  return PlanPar2Volumes(FileNameOf(plan.source), PlanPar2(plan.size, plan.segment_size, plan.recovery_segments))
      .has_value();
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
  // `files`: the names of the verdict's files, in its order.
  Par2Rebuilder(std::unique_ptr<Par2Repair> par2, std::vector<std::wstring> files, std::wstring index)
      : par2_(std::move(par2)), files_(std::move(files)), index_(std::move(index)) {}
  std::vector<File> Rebuild(std::span<const std::wstring> segments, const std::wstring& folder,
                            ProgressView& view) override {
    std::vector<std::size_t> chosen;
    for (const std::wstring& segment : segments) {
      const auto at = std::find(files_.begin(), files_.end(), segment);
      if (at == files_.end()) throw std::logic_error("a segment the recovery data does not describe");
      chosen.push_back(static_cast<std::size_t>(at - files_.begin()));
    }
    // Either way nothing was handed over.
    try {
      return par2_->Rebuild(chosen, folder, view);
    } catch (const Par2Mismatch& error) {
      // Self-consistent slices that do not give a file's own MD5: the
      // recovery data is wrong.
      throw SetRefused{SetRefusal{SetRefusal::Kind::WrongRecovery, error.file(), index_, 0}};
    } catch (const Par2Unrepairable&) {
      throw SetRefused{SetRefusal{SetRefusal::Kind::Unrepairable, segments.front(), index_, 0}};
    }
  }

 private:
  std::unique_ptr<Par2Repair> par2_;
  std::vector<std::wstring> files_;
  std::wstring index_;  // the index file's name, for the user
};

}  // namespace

SetVerdict RecoveryCompanion::Judge(FileSystem& fs, ProgressView& view, const std::wstring& folder,
                                    const std::wstring& file_name) {
  auto par2 = std::make_unique<Par2Repair>(fs, folder, file_name, folder, std::max(1u, WorkerCount()));
  const Par2Verdict& found = par2->Verify(view);
  SetVerdict verdict;
  if (!found.found) return verdict;  // another set's, or unreadable: it vouches for nothing
  // Only the set's own segments count: a file the recovery data also
  // describes (anything a user protected with the set) is never rebuilt,
  // though its damage takes recovery slices all the same.
  for (const Par2FileReport& file : found.files) {
    if (file.state == Par2FileState::Intact || !IsSegmentOf(file.name, file_name)) continue;
    verdict.broken.push_back({file.name, file.state == Par2FileState::Missing});
  }
  if (verdict.broken.empty()) {
    verdict.state = SetVerdict::State::Intact;
  } else if (found.repairable()) {
    verdict.state = SetVerdict::State::Repairable;
    std::vector<std::wstring> names;
    for (const Par2FileReport& file : found.files) names.push_back(file.name);
    verdict.rebuilder = std::make_shared<Par2Rebuilder>(std::move(par2), std::move(names), Par2IndexName(file_name));
  } else {
    verdict.state = SetVerdict::State::BeyondRepair;
    const auto segment = std::find_if(found.files.begin(), found.files.end(),
                                      [&](const Par2FileReport& file) { return IsSegmentOf(file.name, file_name); });
    const std::int32_t per_segment = segment == found.files.end() ? 1 : std::max(1, segment->slices);
    verdict.rebuildable = static_cast<int>(found.recovery_slices / per_segment);
  }
  return verdict;
}

Companion::MergeStart RecoveryCompanion::ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked,
                                                  const std::wstring& path, FileSystem& fs,
                                                  ProgressView& view) {
  if (checked || files != set) return {};
  MergeStart start;
  start.verdict = Judge(fs, view, FolderOf(path), FileNameOf(StripExtension(set.front())));
  if (!start.verdict.broken.empty()) {
    start.refusal = SetRefusal{SetRefusal::Kind::Damaged, start.verdict.broken.front().name, FileNameOf(path), 0};
  }
  return start;
}

}  // namespace parcella
