#include "engine/operations.h"

#include <limits>
#include <memory>
#include <utility>

#include "engine/companion/checksum_companion.h"
#include "engine/copy/copy_engine.h"
#include "engine/companion/recovery_companion.h"
#include "engine/hash/sha256.h"
#include "engine/work/worker_team.h"
#include "engine/companion/checksum_file.h"
#include "engine/par2/par2.h"
#include <algorithm>
#include "engine/set/set_lock.h"

namespace parcella {
namespace {

Refusal Refuse(Refusal::Kind kind, std::wstring name = {}, SegmentSet files = {}) {
  return Refusal{kind, std::move(name), std::move(files), std::nullopt};
}

// Whether a companion's file may lie at `path`: a name at the length limit
// leaves no room for its extension, and such a set has none.
bool Fits(FileSystem& fs, const std::wstring& path, std::optional<DirEntry>* found = nullptr) {
  try {
    const std::optional<DirEntry> entry = fs.LookUp(path);
    if (found != nullptr) *found = entry;
    return true;
  } catch (const IoError& error) {
    if (!error.too_long()) throw;
    return false;
  }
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

// A split companion that notes whether it wrote its file.
struct Noting final : SplitCompanion {
  explicit Noting(SplitCompanion& companion) : inner(&companion) {}
  void SegmentDone(const std::wstring& path, const std::wstring& name) override { inner->SegmentDone(path, name); }
  bool TakesBytes() const override { return inner->TakesBytes(); }
  void Take(std::span<const SegmentBlock> blocks) override { inner->Take(blocks); }
  bool Finish(ProgressView& view, RunOutput& written) override { return wrote = inner->Finish(view, written); }
  SplitCompanion* inner;
  bool wrote = false;
};

}  // namespace

std::span<Companion* const> StandardCompanions() {
  static ChecksumCompanion checksums;
  static RecoveryCompanion recovery;
  static Companion* const kAll[] = {&checksums, &recovery};
  return kAll;
}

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
  if (lock.busy()) {
    result.refusal = Refuse(Refusal::Kind::SetBusy, name);
    return result;
  }

  // Open the source before its old segments go: when the source is missing,
  // cannot be read or is no regular file, those segments may be the only
  // copy left.
  File in = fs.Open(source, OpenMode::Read);
  const FileFacts facts = in.Facts();
  if (SegmentCount(facts.size, segment_size) > kMaxSegments) {  // grown since it was looked at
    result.refusal = Refuse(Refusal::Kind::TooManySegments);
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
  // this split does not write; the new ones are written for the companions
  // whose file fits beside the new segments.
  for (Companion* companion : StandardCompanions()) {
    if (!Fits(fs, companion->FileOf(folder, name))) continue;
    for (const std::wstring& path : companion->FilesOf(fs, folder, name)) {
      if (!fs.Delete(path) && fs.LookUp(path)) {
        result.refusal = Refuse(Refusal::Kind::OldFilesStay, name, {path});
        return result;
      }
    }
  }
  const SplitPlan plan{source, folder, facts.size, segment_size, facts.permissions,
                       request.recovery_segments.value_or(DefaultRecoverySegments(facts.size, segment_size))};
  std::vector<std::unique_ptr<SplitCompanion>> writers;
  std::vector<std::wstring> paths;
  for (Companion* companion : request.companions) {
    const std::wstring path = companion->FileOf(folder, name);
    if (!Fits(fs, path)) continue;
    std::unique_ptr<SplitCompanion> writer = companion->ForSplit(plan, path, fs);
    if (!writer) continue;
    writers.push_back(std::move(writer));
    paths.push_back(path);
  }
  std::vector<Noting> noting;
  noting.reserve(writers.size());
  for (const auto& writer : writers) noting.emplace_back(*writer);
  std::vector<SplitCompanion*> feeding;
  for (Noting& writer : noting) feeding.push_back(&writer);

  result.segments = SplitFile(in, facts, segment_size, folder, feeding, view, fs);
  // Nothing touches the disk after the split's last step: a run killed
  // right after it must find the set complete.
  for (std::size_t i = 0; i < noting.size(); ++i) {
    if (noting[i].wrote) result.companion_files.push_back(paths[i]);
  }
  return result;
}

namespace {

// The segments the recovery data rebuilt, open under temporary names as
// Rebuild hands them over. Each either takes its segment's place in the
// set's folder, or, where that folder cannot take it, stays beside the
// target and stands in for its segment while the merge reads the set: then
// nothing is written where the set lies. Whatever is still under its
// temporary name when this goes is removed (RunOutput), whatever the
// merge's outcome; until then the files are held open, so that another
// run's clean-up (RemoveLeftovers) leaves them alone.
class RebuiltSegments {
 public:
  explicit RebuiltSegments(FileSystem& fs) : fs_(fs), output_(fs) {}

  // `files` as Rebuild returned them, rebuilt for `segments` (full paths in
  // the set's folder), in the same order.
  void Take(std::vector<File> files, SegmentSet segments) {
    for (std::size_t k = 0; k < files.size(); ++k) {
      try {
        output_.Add(files[k]);
      } catch (const IoError& error) {
        for (std::size_t j = k + 1; j < files.size(); ++j) {
          const std::wstring path = files[j].path();
          files[j].Abandon();
          fs_.Delete(path);
        }
        throw error.About(segments[k]);  // the user knows it by that name
      }
      files_.push_back(std::move(files[k]));
      segments_.push_back(segments[k]);
    }
  }

  // Gives each its segment's name, replacing a damaged one, and the
  // permission bits of the set's other segments (0: the temporary file's).
  void PutInPlace(std::uint32_t permissions) {
    for (std::size_t k = 0; k < files_.size(); ++k) {
      if (permissions != 0) {
        try {
          files_[k].SetPermissions(permissions);
        } catch (const IoError& error) {
          throw error.About(segments_[k]);  // the user knows it by that name
        }
      }
      files_[k].RenameTo(segments_[k], Replace::Plain);
    }
    files_.clear();
    segments_.clear();
  }

  // `set` (a set's listing) completed with the segments that have a stand-in,
  // in their places.
  void Complete(SegmentSet& set) const {
    for (const std::wstring& segment : segments_) {
      if (IndexIn(set, segment)) continue;
      const std::wstring number = ExtensionOf(segment);
      const auto at = std::find_if(set.begin(), set.end(),
                                   [&](const std::wstring& entry) { return ExtensionOf(entry) > number; });
      set.insert(at, segment);
    }
  }
  // Where each entry of `set` is read from: the entry itself, or its stand-in.
  SegmentSet FilesOf(const SegmentSet& set) const {
    SegmentSet files = set;
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      if (const std::optional<std::size_t> i = IndexIn(set, segments_[k])) files[*i] = files_[k].path();
    }
    return files;
  }
  // The segment that the stand-in `path` stands in for; nothing for any
  // other path.
  std::optional<std::wstring> SegmentOf(const std::wstring& path) const {
    for (std::size_t k = 0; k < files_.size(); ++k) {
      if (files_[k].path() == path) return segments_[k];
    }
    return std::nullopt;
  }

 private:
  static std::optional<std::size_t> IndexIn(const SegmentSet& set, const std::wstring& segment) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (FolderOf(set[i]) == FolderOf(segment) && SameFileName(FileNameOf(set[i]), FileNameOf(segment))) return i;
    }
    return std::nullopt;
  }

  FileSystem& fs_;
  RunOutput output_;  // before the files: they are closed before it deletes
  std::vector<File> files_;
  SegmentSet segments_;
};

// The merge itself, under the set's lock (RunMerge), reading the segments
// that have a stand-in from it.
MergeResult MergeOnce(const MergeRequest& request, ProgressView& view, FileSystem& fs,
                      const RebuiltSegments& stand_ins) {
  MergeResult result;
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
    return result;
  }
  if (!CheckSizes(files, fs)) {
    result.refusal = Refuse(Refusal::Kind::SizesDiffer);
    return result;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::optional<DirEntry> found = fs.LookUp(files[i]);
    if (!found) {
      result.refusal = Refuse(Refusal::Kind::SegmentsMissing);
      return result;
    }
    if (found->kind != EntryKind::File) {
      result.refusal = Refuse(Refusal::Kind::NotARegularFile, {}, {set[i]});
      return result;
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
        return result;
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
    std::optional<DirEntry> found;
    if (!Fits(fs, path, &found) || !found) continue;
    Companion::MergeStart start = companion->ForMerge(set, files, !checks.empty(), path, fs);
    if (start.refusal) {
      result.refusal = Refusal{Refusal::Kind::Companion, name, {}, std::move(start.refusal)};
      return result;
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
      if (!Fits(fs, companion->FileOf(folder, name))) continue;
      std::vector<std::wstring> found = companion->FilesOf(fs, folder, name);
      const std::wstring main_file = companion->FileOf(folder, name);
      if (std::find(found.begin(), found.end(), main_file) == found.end()) found.push_back(main_file);
      companion_files.insert(companion_files.end(), found.begin(), found.end());
    }
  }
  AllChecks all(std::move(checks));
  try {
    MergeSegments(result.target, files, view, all.empty() ? nullptr : &all, fs);
  } catch (const SetRefused& refused) {
    result.refusal = Refusal{Refusal::Kind::Companion, name, {}, refused.refusal};
    return result;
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
  return result;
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

// Where a repair may write.
struct RepairPlaces {
  std::wstring set_folder;     // where the set lies
  bool set_folder_takes_files = false;  // a file could be made there (the set's lock)
  std::wstring target_folder;  // where the merge writes the restored file
};

// True when every one of `segments` that is there may be replaced: opened
// for writing, which changes nothing. False when the system refuses (a
// read-only file, another program holds it); any other failure is raised.
bool MayBeReplaced(const SegmentSet& segments, FileSystem& fs) {
  for (const std::wstring& segment : segments) {
    try {
      fs.Open(segment, OpenMode::Write).Abandon();
    } catch (const IoError& error) {
      if (error.missing()) continue;
      if (error.denied()) return false;
      throw;
    }
  }
  return true;
}

// The permission bits of the first intact segment of a PAR2 verdict, so
// that a segment rebuilt in place looks like the rest of its set; 0 when
// none can be read.
std::uint32_t IntactPermissions(const Par2Verdict& verdict, const std::wstring& folder, FileSystem& fs) {
  for (const auto& file : verdict.files) {
    if (file.state != Par2FileState::Intact) continue;
    try {
      return fs.Open(folder + file.name, OpenMode::Read).Facts().permissions;
    } catch (const IoError&) {
    }
  }
  return 0;
}

struct Repair {
  bool tried = false;  // there was recovery data that found something to rebuild
  std::optional<Refusal> refusal;
  std::vector<std::wstring> rebuilt;
};

// Rebuilds the missing or damaged segments of the set of `name` from its
// recovery data and checks each against the checksum file where there is
// one. Where the set's folder takes them, they are put in place, so that
// the set is whole again; where it does not (a CD, a read-only share, a
// read-only segment), they go into `stand_ins` beside the target, and
// nothing is written where the set lies. Nothing is replaced when the
// damage is beyond repair or a rebuilt segment does not match.
Repair RepairSet(const RepairPlaces& places, const std::wstring& name, FileSystem& fs,
                 RebuiltSegments& stand_ins) {
  Repair repair;
  const std::wstring& folder = places.set_folder;
  std::optional<DirEntry> index;
  if (!Fits(fs, folder + Par2IndexName(name), &index) || !index) return repair;
  Par2Repair par2(fs, folder, name, folder, std::max(1u, WorkerCount()));
  const Par2Verdict& verdict = par2.Verify();
  if (!verdict.found || verdict.complete()) return repair;
  repair.tried = true;
  std::vector<std::size_t> broken;
  for (std::size_t i = 0; i < verdict.files.size(); ++i) {
    if (verdict.files[i].state != Par2FileState::Intact) broken.push_back(i);
  }
  // The checksum file, where the set has one, has the last word on which
  // segment is whole: recovery data that calls a segment damaged that the
  // checksum file vouches for is another set's of the same name.
  const std::wstring sums = folder + name + kChecksumExtension;
  std::optional<DirEntry> sums_entry;
  std::optional<ParsedChecksums> parsed;
  if (Fits(fs, sums, &sums_entry) && sums_entry) parsed = ReadChecksumFile(sums, fs);
  const auto listed = [&](const std::wstring& segment) -> const ChecksumEntry* {
    if (!parsed) return nullptr;
    const auto at = std::find_if(parsed->entries.begin(), parsed->entries.end(),
                                 [&](const ChecksumEntry& e) { return SameFileName(e.name, segment); });
    return at == parsed->entries.end() ? nullptr : &*at;
  };
  std::vector<std::byte> buffer(1 << 20);
  for (const std::size_t i : broken) {
    const ChecksumEntry* entry = listed(verdict.files[i].name);
    const std::wstring path = folder + verdict.files[i].name;
    if (entry != nullptr && verdict.files[i].state == Par2FileState::Damaged && fs.LookUp(path) &&
        HashFile(path, buffer) == entry->digest) {
      repair.tried = false;
      return repair;
    }
  }
  SegmentSet segments;
  for (const std::size_t i : broken) segments.push_back(folder + verdict.files[i].name);
  if (!verdict.repairable()) {
    Refusal refusal = Refuse(Refusal::Kind::BeyondRepair, name);
    refusal.damaged = static_cast<int>(broken.size());
    const std::int32_t per_segment = verdict.files.empty() ? 1 : std::max(1, verdict.files.front().slices);
    refusal.repairable = static_cast<int>(verdict.recovery_slices / per_segment);
    repair.refusal = std::move(refusal);
    return repair;
  }
  // In place where the set's folder takes a new file and every damaged
  // segment may be replaced; else beside the target, unless that is the
  // same folder, which takes nothing.
  const bool in_place = places.set_folder_takes_files && MayBeReplaced(segments, fs);
  const std::wstring& place = in_place ? folder : places.target_folder;
  const auto cannot_write = [&] {
    repair.refusal = Refuse(Refusal::Kind::RepairReadOnly, name, segments);
    return repair;
  };
  if (!in_place && !places.set_folder_takes_files && place == folder) return cannot_write();
  std::vector<File> files;
  try {
    files = par2.Rebuild(broken, place);
  } catch (const IoError& error) {
    // The target's folder takes no file either (errors about the set's
    // own files name those in the set's folder).
    if (in_place || place == folder || !error.denied() || FolderOf(error.path()) != place) throw;
    return cannot_write();
  }
  stand_ins.Take(std::move(files), segments);
  // Checked against the checksum file too, where the set has one; a
  // rebuilt segment that fails is removed with the others.
  if (parsed) {
    const SegmentSet rebuilt = stand_ins.FilesOf(segments);
    for (std::size_t k = 0; k < broken.size(); ++k) {
      const std::wstring& segment = verdict.files[broken[k]].name;
      const ChecksumEntry* entry = listed(segment);
      if (entry == nullptr) continue;
      if (HashFile(rebuilt[k], buffer) != entry->digest) {
        repair.refusal = Refusal{Refusal::Kind::Companion, name, {},
                                 SetRefusal{SetRefusal::Kind::Damaged, segment, FileNameOf(sums), 0}};
        return repair;
      }
    }
  }
  if (in_place) stand_ins.PutInPlace(IntactPermissions(verdict, folder, fs));
  for (const std::size_t i : broken) repair.rebuilt.push_back(verdict.files[i].name);
  return repair;
}

}  // namespace

MergeResult RunMerge(const MergeRequest& request, ProgressView& view, FileSystem& fs) {
  const std::wstring target = StripExtension(request.segment);
  const std::wstring name = FileNameOf(target);
  const std::wstring folder = SetFolderOf(request.segment, request.target_folder);
  const SetLock lock(fs, folder, name);
  if (lock.busy()) {
    MergeResult busy;
    busy.target = target;
    busy.refusal = Refuse(Refusal::Kind::SetBusy, name);
    return busy;
  }
  RebuiltSegments rebuilt(fs);
  MergeResult result = MergeOnce(request, view, fs, rebuilt);
  if (!result.refusal || !RepairMayHelp(*result.refusal)) return result;
  Repair repair = RepairSet(RepairPlaces{folder, lock.held(), FolderOf(target)}, name, fs, rebuilt);
  if (!repair.tried) return result;
  if (repair.refusal) {
    result.refusal = std::move(repair.refusal);
    return result;
  }
  MergeResult again = MergeOnce(request, view, fs, rebuilt);
  again.rebuilt = std::move(repair.rebuilt);
  return again;
}

VerifyResult RunVerify(const VerifyRequest& request, ProgressView& view, FileSystem& fs) {
  VerifyResult result;
  const std::wstring name = FileNameOf(request.source);
  const SetLock lock(fs, SetFolderOf(request.source, request.target_folder), name);
  if (lock.busy()) {
    result.refusal = Refuse(Refusal::Kind::SetBusy, name);
    return result;
  }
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
