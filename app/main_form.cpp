#include "app/main_form.h"

#include <limits>
#include <vector>

#include "app/checksum_texts.h"
#include "app/command_line.h"
#include "app/run_texts.h"
#include "engine/checksum_run.h"
#include "engine/copy_engine.h"
#include "engine/file_system.h"
#include "engine/set_lock.h"

namespace parcella {

std::int32_t SizeValue(const SettingsHolders& holders) {
  return ParseInt32(holders.SizeText()).value_or(0);
}

ParcellaMainForm::ParcellaMainForm(std::wstring ini_file_name, std::wstring temp_dir,
                                   SettingsHolders& holders, ProgressView& view, AppHost& host)
    : ini_file_name_(std::move(ini_file_name)),
      temp_dir_(std::move(temp_dir)),
      holders_(holders),
      view_(view),
      host_(host) {}

void ParcellaMainForm::FormCreate(const std::wstring& command_line) {
  Tmpname = temp_dir_ + L"Tempdatei.xyz";
  FileList.clear();
  const Settings loaded =
      ReadSettings(ini_file_name_, Settings{SizeValue(holders_), holders_.UnitIndex(), L""});
  holders_.SetSizeText(std::to_wstring(loaded.size));
  holders_.SetUnitIndex(loaded.unit);
  Targetpath = loaded.target;

  if (command_line.empty()) return;
  if (ActionFor(command_line) == UnattendedAction::Merge) {
    CommandLineMerge(command_line);
  } else {
    CommandLineSplit(command_line);
  }
}

void ParcellaMainForm::FormDestroy() {
  WriteSettings(ini_file_name_, Settings{SizeValue(holders_), holders_.UnitIndex(), Targetpath});
  FileList.clear();
}

void ParcellaMainForm::CommandLineMerge(const std::wstring& path) {
  const std::wstring target = StripExtension(path);
  FileSystem& fs = SystemFileSystem();
  const SetLock lock(fs, SetFolderOf(path, Targetpath), FileNameOf(target));
  if (lock.busy()) {
    Refuse(SetBusyText(FileNameOf(target)));
    return;
  }
  FindSegments(path, Targetpath, FileList);
  if (!CheckSequence(FileList)) {
    // A merge stopped while it deleted its set leaves the last segments.
    if (AreLeftoversOf(FileList, target, fs)) {
      Refuse(LeftoversText(target, FileList));
    } else {
      SignalFailure(kSegmentsMissing);
    }
    return;
  }
  if (!CheckSizes(FileList)) {
    SignalFailure(kSizesDiffer);
    return;
  }
  for (const std::wstring& entry : FileList) {
    const auto found = fs.LookUp(entry);
    if (!found || found->kind != EntryKind::File) {
      SignalFailure(found ? NotARegularSegmentText(entry) : std::wstring(kSegmentsMissing));
      return;
    }
  }
  // The files that were checked are the ones merged and then deleted; a
  // segment that another run writes meanwhile under one of these names is
  // another file and stays.
  std::vector<FileId> checked;
  for (const std::wstring& entry : FileList) {
    const auto id = fs.Identify(entry);
    if (!id) {  // gone since the listing: the set is no longer complete
      SignalFailure(kSegmentsMissing);
      return;
    }
    checked.push_back(*id);
  }
  const CheckedMerge merged = MergeCheckedSegments(target, FileList, view_);
  if (merged.refusal) {
    Refuse(ChecksumRefusalText(*merged.refusal));
    return;
  }
  // The engine has the restored file on the disk, not only in the cache,
  // before it returns; only then may the only other copy go.
  const SegmentSet left = DeleteMergedSet(FileList, checked, merged.checksum_file, fs);
  if (!left.empty()) host_.ReportLeftBehind(LeftBehindText(target, FileList, left));
  host_.Terminate();
}

void ParcellaMainForm::CommandLineSplit(const std::wstring& path) {
  const std::int32_t unit = holders_.UnitIndex();
  const std::int32_t size = SizeValue(holders_);
  if (unit < 0) {
    SignalFailure(kChooseUnit);
    return;
  }
  if (size <= 0) {
    SignalFailure(kSizePositive);
    return;
  }
  // The engine takes 32-bit segment sizes, and a set holds at most 99
  // segments; refuse before anything is deleted or written.
  const std::int64_t bytes = SegmentBytes(size, unit);
  if (bytes > std::numeric_limits<std::int32_t>::max()) {
    SignalFailure(kSegmentTooLarge);
    return;
  }
  if (SegmentCount(FileSize64(path), bytes) > kMaxSegments) {
    SignalFailure(kTooManySegments);
    return;
  }
  const SetLock lock(SystemFileSystem(), SetFolderOf(path, Targetpath), FileNameOf(path));
  if (lock.busy()) {
    Refuse(SetBusyText(FileNameOf(path)));
    return;
  }
  std::int64_t count = 0;
  if (!SplitFile(path, static_cast<std::int32_t>(bytes), count, SplitPlace{Targetpath, FileList}, view_)) {
    // An old segment could not be deleted, so nothing was split: a refusal
    // the caller must hear of.
    SignalFailure(OldSegmentText(OldFilesLeft(path, Targetpath, FileList)));
    return;
  }
  host_.Terminate();
}

void ParcellaMainForm::SignalFailure(const std::wstring& reason) {
  host_.SignalFailure(reason);
  host_.Terminate();
}

void ParcellaMainForm::Refuse(const std::wstring& text) {
  host_.ShowRefusal(text);
  SignalFailure(text);
}

}  // namespace parcella
