/*
 * Loads the stored settings into the holders and, when a path was given, carries out one split or
 * merge before FormCreate returns. FormCreate has to come first, as it fills Targetpath and
 * RecoverySegments, which stand in where an override is missing. A run that finishes or is refused
 * ends in host_.Terminate(); an exception passes that call by. FormDestroy stores what the holders
 * and fields hold by then, so a run must not write its overrides into them.
 */
#include "app/main_form.h"

#include <limits>
#include <vector>

#include "app/command_line.h"
#include "app/run_texts.h"
#include "engine/io/file_system.h"
#include "engine/operations.h"

namespace parcella {

std::int32_t SizeValue(const SettingsHolders& holders) {
  // Text that is no number looks the same as "0" here; CommandLineSplit refuses both, and
  // FormDestroy stores both as 0.
  return ParseInt32(holders.SizeText()).value_or(0);
}

ParcellaMainForm::ParcellaMainForm(std::wstring ini_file_name, std::wstring temp_dir,
                                   SettingsHolders& holders, ProgressView& view, AppHost& host, FileSystem& fs)
    : ini_file_name_(std::move(ini_file_name)),
      temp_dir_(std::move(temp_dir)),
      holders_(holders),
      view_(view),
      host_(host),
      fs_(fs) {}

void ParcellaMainForm::FormCreate(const std::wstring& command_line, const RunOverrides& overrides) {
  Tmpname = temp_dir_ + L"Tempdatei.xyz";
  FileList.clear();
  // The holders are read before they are set: untouched PlainHolders give size 0 and unit 1 here.
  const Settings loaded =
      ReadSettings(ini_file_name_, Settings{SizeValue(holders_), holders_.UnitIndex(), L""}, fs_);
  holders_.SetSizeText(std::to_wstring(loaded.size));
  holders_.SetUnitIndex(loaded.unit);
  Targetpath = loaded.target;
  RecoverySegments = loaded.recovery;

  if (command_line.empty()) return;
  if (ActionFor(command_line) == UnattendedAction::Merge) {
    CommandLineMerge(command_line, overrides);
  } else {
    CommandLineSplit(command_line, overrides);
  }
}

void ParcellaMainForm::FormDestroy() {
  WriteSettings(ini_file_name_, Settings{SizeValue(holders_), holders_.UnitIndex(), Targetpath, RecoverySegments},
                fs_);
  FileList.clear();
}

void ParcellaMainForm::CommandLineMerge(const std::wstring& path, const RunOverrides& overrides) {
  MergeRequest request{path, overrides.target_folder.value_or(Targetpath), AfterMerge::DeleteSet};
  const MergeResult merged = RunMerge(request, view_, fs_);
  // Taken over before the refusal is looked at, so FileList is replaced on either outcome.
  FileList = merged.set;
  if (merged.refusal) {
    Refuse(*merged.refusal);
    return;
  }
  if (!merged.rebuilt.empty()) host_.ReportRebuilt(RebuiltText(merged.rebuilt));
  if (!merged.left_behind.empty()) {
    host_.ReportLeftBehind(LeftBehindText(merged.target, merged.set, merged.left_behind, merged.set_read_only));
  }
  host_.Terminate();
}

void ParcellaMainForm::CommandLineSplit(const std::wstring& path, const RunOverrides& overrides) {
  const std::int32_t unit = holders_.UnitIndex();
  const std::int32_t size = SizeValue(holders_);
  // Computed before the checks below; with unit -1 or size 0 the value is dropped, since those
  // branches return.
  std::int64_t segment = SegmentBytes(size, unit);
  if (overrides.SetsSegmentSize()) {
    // A size from the command line stands in for the stored one, which is
    // then neither checked nor changed.
    const SizeChoice chosen = ChooseSegmentSize(path, overrides, fs_);
    if (!chosen.refusal.empty()) {
      SignalFailure(chosen.refusal);
      return;
    }
    segment = chosen.bytes;
  } else if (unit < 0) {
    SignalFailure(Text(Tx::ChooseUnit));
    return;
  } else if (size <= 0) {
    SignalFailure(Text(Tx::SizePositive));
    return;
  }
  SplitRequest request;
  request.source = path;
  request.segment_size = segment;
  request.target_folder = overrides.target_folder.value_or(Targetpath);
  request.recovery_segments = overrides.recovery_segments ? overrides.recovery_segments : RecoverySegments;
  const SplitResult split = RunSplit(request, view_, fs_);
  FileList = split.segments;
  if (split.refusal) {
    Refuse(*split.refusal);
    return;
  }
  host_.Terminate();
}

void ParcellaMainForm::SignalFailure(const std::wstring& reason) {
  host_.SignalFailure(reason);
  host_.Terminate();
}

void ParcellaMainForm::Refuse(const Refusal& refusal) {
  const std::wstring text = RefusalText(refusal);
  // Must precede SignalFailure: StderrHost notes that the text was shown and then does not print
  // it again.
  if (Explained(refusal)) host_.ShowRefusal(text);
  SignalFailure(text);
}

}  // namespace parcella
