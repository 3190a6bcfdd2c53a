#include "engine/operations.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "engine/copy/copy_engine.h"
#include "engine/repair.h"
#include "engine/set/set_lock.h"

namespace parcella {
namespace {

Refusal Refuse(Refusal::Kind kind, std::wstring name = {}, SegmentSet segments = {}) {
  Refusal refusal;
  refusal.kind = kind;
  refusal.name = std::move(name);
  refusal.segments = std::move(segments);
  return refusal;
}

Refusal RefuseForCompanion(const std::wstring& name, SetRefusal why) {
  Refusal refusal = Refuse(Refusal::Kind::Companion, name);
  refusal.companion = std::move(why);
  return refusal;
}

// Why a run may not work on the set whose lock is `lock`: another run holds
// it, or something else lies at its name.
std::optional<Refusal> LockRefusal(const SetLock& lock, const std::wstring& name) {
  if (lock.busy()) return Refuse(Refusal::Kind::SetBusy, name);
  if (!lock.blocked()) return std::nullopt;
  Refusal refusal = Refuse(Refusal::Kind::LockBlocked, name);
  refusal.entry = lock.path();
  return refusal;
}

// Every companion's check, one after the other.
class AllChecks final : public MergeCheck {
 public:
  explicit AllChecks(std::vector<std::unique_ptr<MergeCheck>> checks) : checks_(std::move(checks)) {}
  void AfterBlock() override {
    for (const auto& check : checks_) check->AfterBlock();
  }
  void BeforeReplace(ProgressView& view) override {
    for (const auto& check : checks_) check->BeforeReplace(view);
  }
  bool empty() const noexcept { return checks_.empty(); }

 private:
  std::vector<std::unique_ptr<MergeCheck>> checks_;
};

}  // namespace

std::optional<Refusal> CheckSegmentSize(std::int64_t segment_size) {
  // The engine takes 32-bit segment sizes.
  if (segment_size > std::numeric_limits<std::int32_t>::max()) return Refuse(Refusal::Kind::SegmentTooLarge);
  return std::nullopt;
}

SplitResult RunSplit(const SplitRequest& request, ProgressView& view, FileSystem& fs) {
  SplitResult result;
  const std::wstring& source = request.source;
  if (request.segment_size < 1) throw std::invalid_argument("segment size out of range");
  if ((result.refusal = CheckSegmentSize(request.segment_size))) return result;
  const auto segment_size = static_cast<std::int32_t>(request.segment_size);
  // A set holds at most 99 segments; refused before anything is touched.
  if (SegmentCount(FileSize64(source, fs), segment_size) > kMaxSegments) {
    result.refusal = Refuse(Refusal::Kind::TooManySegments);
    return result;
  }
  const std::wstring folder = SetFolderOf(source, request.target_folder);
  const std::wstring name = FileNameOf(source);
  const SetLock lock(fs, folder, name);
  if ((result.refusal = LockRefusal(lock, name))) return result;

  // Open the source before its old segments go: when the source is missing,
  // cannot be read or is no regular file, those segments may be the only
  // copy left.
  File in = fs.Open(source, OpenMode::Read);
  const FileFacts facts = in.Facts();
  if (SegmentCount(facts.size, segment_size) > kMaxSegments) {  // grown since it was looked at
    result.refusal = Refuse(Refusal::Kind::TooManySegments);
    return result;
  }
  SplitPlan plan{source, folder, facts.size, segment_size, facts.permissions,
                 request.recovery_segments.value_or(DefaultRecoverySegments(facts.size, segment_size)),
                 facts.modified};
  // Every file of the set must pass the limit the segment size was chosen
  // for: recovery data that does not fit is left out where the program
  // chose it, and refused where the user asked for it.
  for (Companion* companion : request.companions) {
    if (companion->FitsTheSegments(plan)) continue;
    if (request.recovery_segments) {
      result.refusal = Refuse(Refusal::Kind::RecoveryTooLarge, name);
      return result;
    }
    plan.recovery_segments = 0;
  }
  // A file at a name this split would write that is not the old set's
  // (a PAR2 tool's recovery data for the whole file) is neither deleted
  // nor replaced.
  for (Companion* companion : request.companions) {
    const std::wstring path = companion->FileOf(folder, name);
    if (!NameFits(fs, path)) continue;
    std::wstring in_the_way = companion->InTheWay(plan, path, fs);
    if (in_the_way.empty()) continue;
    result.refusal = Refuse(Refusal::Kind::ForeignRecovery, name);
    result.refusal->entry = std::move(in_the_way);
    return result;
  }
  RemoveLeftovers(fs, folder, name);
  for (Companion* companion : StandardCompanions()) {
    RemoveLeftovers(fs, folder, FileNameOf(companion->FileOf(folder, name)));
  }
  if (FolderOf(source) != folder) RemoveLeftovers(fs, FolderOf(source), name);

  SegmentSet old;
  if (!DeleteSegments(source, request.target_folder, old, fs).empty()) {
    result.refusal = Refuse(Refusal::Kind::OldFilesStay, name, UndeletedSegments(old, fs));
    return result;
  }
  // The old companion files go with the old segments, also those of a kind
  // this split does not write (only those of the old set: FilesOf); the new
  // ones are written for the companions whose file fits beside the new
  // segments.
  for (Companion* companion : StandardCompanions()) {
    if (!NameFits(fs, companion->FileOf(folder, name))) continue;
    for (const std::wstring& path : companion->FilesOf(fs, folder, name)) {
      if (!fs.Delete(path) && fs.LookUp(path)) {
        result.refusal = Refuse(Refusal::Kind::OldFilesStay, name);
        result.refusal->companion_files = {path};
        return result;
      }
    }
  }
  std::vector<std::unique_ptr<SplitCompanion>> writers;
  std::vector<SplitCompanion*> feeding;
  std::vector<std::wstring> paths;
  for (Companion* companion : request.companions) {
    const std::wstring path = companion->FileOf(folder, name);
    if (!NameFits(fs, path)) continue;
    std::unique_ptr<SplitCompanion> writer = companion->ForSplit(plan, path, fs);
    if (!writer) continue;
    feeding.push_back(writer.get());
    writers.push_back(std::move(writer));
    paths.push_back(path);
  }

  SplitWritten written = SplitFile(CutPlan{&in, facts, segment_size, folder, feeding}, view, fs);
  // Nothing touches the disk after the split's last step: a run killed
  // right after it must find the set complete.
  result.segments = std::move(written.segments);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (written.companion_wrote[i]) result.companion_files.push_back(paths[i]);
  }
  return result;
}

namespace {

// A merge and what its companions found of the set.
struct MergeAttempt {
  MergeResult result;
  std::vector<CompanionVerdict> verdicts;
};

// The merge itself, under the set's lock (RunMerge), reading the segments
// that have a stand-in from it. The companion file `judged_by` judged the
// set in this run already and checked what the repair rebuilt: it is not
// asked again, and vouches for the set.
MergeAttempt MergeOnce(const MergeRequest& request, ProgressView& view, FileSystem& fs,
                       const RebuiltSegments& stand_ins, const std::wstring& judged_by) {
  MergeAttempt attempt;
  MergeResult& result = attempt.result;
  result.target = StripExtension(request.segment);
  const std::wstring name = FileNameOf(result.target);
  const std::wstring folder = SetFolderOf(request.segment, request.target_folder);
  SegmentSet& set = result.set;
  FindSegments(request.segment, request.target_folder, set, fs);
  stand_ins.Complete(set);
  const SegmentSet files = stand_ins.FilesOf(set);
  if (request.found) request.found(set);
  if (!CheckSequence(set)) {
    // A merge stopped while it deleted its set leaves the last segments.
    if (AreLeftoversOf(set, result.target, fs)) {
      result.refusal = Refuse(Refusal::Kind::Leftovers, result.target, set);
    } else {
      result.refusal = Refuse(Refusal::Kind::SegmentsMissing);
    }
    return attempt;
  }
  if (!CheckSizes(files, fs)) {
    result.refusal = Refuse(Refusal::Kind::SizesDiffer);
    return attempt;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<DirEntry> found = fs.LookUp(files[i]);
    if (!found) {
      result.refusal = Refuse(Refusal::Kind::SegmentsMissing);
      return attempt;
    }
    if (found->kind != EntryKind::File) {
      result.refusal = Refuse(Refusal::Kind::NotARegularFile, {}, {set[i]});
      return attempt;
    }
  }
  // The files that were checked are the ones merged and then deleted; a
  // segment that another run writes meanwhile under one of these names is
  // another file and stays. A damaged segment that a stand-in replaced
  // goes with the set too.
  SegmentSet doomed;
  std::vector<FileId> checked;
  if (request.after == AfterMerge::DeleteSet) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::optional<FileId> id = fs.Identify(files[i]);
      if (!id) {  // gone since the listing: the set is no longer complete
        result.refusal = Refuse(Refusal::Kind::SegmentsMissing);
        return attempt;
      }
      const std::optional<FileId> own = files[i] == set[i] ? id : fs.Identify(set[i]);
      if (!own) continue;  // missing: its stand-in is removed with the others
      doomed.push_back(set[i]);
      checked.push_back(*own);
    }
  }

  // Each companion file that lies beside the set must fit it, before
  // anything is written; then it checks the bytes while they are copied.
  std::vector<std::unique_ptr<MergeCheck>> checks;
  std::vector<std::wstring> vouching;
  for (Companion* companion : request.companions) {
    const std::wstring path = companion->FileOf(folder, name);
    if (!LiesBeside(*companion, fs, folder, name)) continue;
    if (path == judged_by) {
      vouching.push_back(path);
      continue;
    }
    Companion::MergeStart start = companion->ForMerge(set, files, !checks.empty(), path, fs, view);
    attempt.verdicts.push_back({companion, path, std::move(start.verdict)});
    if (start.refusal) {
      result.refusal = RefuseForCompanion(name, std::move(*start.refusal));
      return attempt;
    }
    if (start.check) checks.push_back(std::move(start.check));
    vouching.push_back(path);
  }
  // Every companion file of the set goes with it after the merge, also one
  // that was not there to check; they are listed now, before anything is
  // written, so that a folder that cannot be listed stops the merge, not
  // its clean-up.
  std::vector<std::wstring> companion_files;
  if (request.after == AfterMerge::DeleteSet) {
    for (Companion* companion : StandardCompanions()) {
      if (!NameFits(fs, companion->FileOf(folder, name))) continue;
      // Only the set's own: recovery data that protects something else
      // under the same names stays.
      std::vector<std::wstring> found = companion->FilesOf(fs, folder, name);
      companion_files.insert(companion_files.end(), found.begin(), found.end());
    }
  }
  // The restored file gets back the time the set records for it, from the
  // first companion file that vouches for the set and records one. It is
  // only a time: a file that cannot be read for it leaves the merge's own.
  std::optional<FileTime> modified;
  for (Companion* companion : request.companions) {
    const std::wstring path = companion->FileOf(folder, name);
    if (std::find(vouching.begin(), vouching.end(), path) == vouching.end()) continue;
    try {
      modified = companion->RecordedTime(fs, path);
    } catch (const IoError&) {
    }
    if (modified) break;
  }
  AllChecks all(std::move(checks));
  try {
    MergeSegments(result.target, files, view, all.empty() ? nullptr : &all, fs, MergeTarget::Kept, modified);
  } catch (const SetRefused& refused) {
    result.refusal = RefuseForCompanion(name, refused.refusal);
    return attempt;
  } catch (const IoError& error) {
    // The user knows a stand-in by its segment's name.
    if (const std::optional<std::wstring> segment = stand_ins.SegmentOf(error.path())) throw error.About(*segment);
    throw;
  }
  result.companion_files = std::move(vouching);

  // The engine has the restored file on the disk, not only in the cache,
  // before it returns; only then may the only other copy go.
  if (request.after == AfterMerge::DeleteSet) {
    result.left_behind = DeleteMergedSet(doomed, checked, companion_files, fs);
  }
  return attempt;
}

// Whether the recovery data may help with `refusal`: a segment missing,
// cut short or damaged. A set that only lacks its first segments beside a
// restored file is a merge's leftovers, not a damaged set.
bool RepairMayHelp(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  switch (refusal.kind) {
    case Kind::SegmentsMissing:
    case Kind::SizesDiffer:
      return true;
    case Kind::Companion:
      return refusal.companion && (refusal.companion->kind == SetRefusal::Kind::Damaged ||
                                   refusal.companion->kind == SetRefusal::Kind::ListedMissing);
    default:
      return false;
  }
}

}  // namespace

MergeResult RunMerge(const MergeRequest& request, ProgressView& view, FileSystem& fs) {
  const std::wstring target = StripExtension(request.segment);
  const std::wstring name = FileNameOf(target);
  const std::wstring folder = SetFolderOf(request.segment, request.target_folder);
  const SetLock lock(fs, folder, name);
  if (std::optional<Refusal> refusal = LockRefusal(lock, name)) {
    MergeResult busy;
    busy.target = target;
    busy.refusal = std::move(refusal);
    return busy;
  }
  RebuiltSegments rebuilt(fs);
  MergeAttempt first = MergeOnce(request, view, fs, rebuilt, {});
  MergeResult& result = first.result;
  result.set_read_only = !lock.held();
  if (!result.refusal || !RepairMayHelp(*result.refusal)) return result;
  RepairPlaces places{folder, lock.held(), FolderOf(target), {}};
  if (result.refusal->kind == Refusal::Kind::Companion && result.refusal->companion->kind == SetRefusal::Kind::Damaged) {
    places.damaged = result.refusal->companion->segment;
  }
  const RepairOutcome repair = RepairSet(places, name, result.set,
                                         request.companions, first.verdicts, fs, view, rebuilt);
  switch (repair.kind) {
    case RepairOutcome::Kind::NotTried:
      return result;
    case RepairOutcome::Kind::BeyondRepair:
      result.refusal = Refuse(Refusal::Kind::BeyondRepair, name);
      result.refusal->damaged = repair.damaged;
      result.refusal->repairable = repair.rebuildable;
      return result;
    case RepairOutcome::Kind::ReadOnly:
      result.refusal = Refuse(Refusal::Kind::RepairReadOnly, name, repair.segments);
      return result;
    case RepairOutcome::Kind::Mismatch:
      result.refusal = RefuseForCompanion(name, *repair.mismatch);
      return result;
    case RepairOutcome::Kind::Repaired:
      break;
  }
  MergeResult again = MergeOnce(request, view, fs, rebuilt, repair.judged_by).result;
  again.rebuilt = repair.rebuilt;
  again.set_read_only = !lock.held();
  return again;
}

VerifyResult RunVerify(const VerifyRequest& request, ProgressView& view, FileSystem& fs) {
  VerifyResult result;
  const std::wstring name = FileNameOf(request.source);
  const SetLock lock(fs, SetFolderOf(request.source, request.target_folder), name);
  if ((result.refusal = LockRefusal(lock, name))) return result;
  SegmentSet set;
  FindSegments(request.source + L".000", request.target_folder, set, fs);
  try {
    result.outcome = VerifySplit(set, request.source, request.temp, view, fs);
  } catch (const OperationCancelled&) {
    fs.Delete(request.temp);
    throw;
  }
  if (result.outcome == VerifyOutcome::ContentEqual) fs.Delete(request.temp);
  return result;
}

}  // namespace parcella
