#include "app/main_form.h"

#include <limits>

#include "app/checksum_texts.h"
#include "app/command_line.h"
#include "engine/checksum_run.h"
#include "engine/copy_engine.h"
#include "engine/file_system.h"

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
  FindSegments(path, Targetpath, FileList);
  if (!CheckSequence(FileList) || !CheckSizes(FileList)) {
    SignalFailure();
    return;
  }
  const std::wstring target = StripExtension(path);
  const CheckedMerge merged = MergeCheckedSegments(target, FileList, view_);
  if (merged.refusal) {
    host_.ShowRefusal(ChecksumRefusalText(*merged.refusal));
    SignalFailure();
    return;
  }
  // The segments are about to go; make sure the restored file is on the
  // disk, not only in the cache, before the only other copy is deleted.
  File restored = File::OpenExisting(target);
  restored.Flush();
  restored.Close();
  DeleteSegments(target, Targetpath, FileList);
  // The checksum file belongs to the set and goes with it.
  if (!merged.checksum_file.empty()) DeleteFileAt(merged.checksum_file);
  host_.Terminate();
}

void ParcellaMainForm::CommandLineSplit(const std::wstring& path) {
  const std::int32_t unit = holders_.UnitIndex();
  const std::int32_t size = SizeValue(holders_);
  if (unit < 0 || size <= 0) {
    SignalFailure();
    return;
  }
  // The engine takes 32-bit segment sizes, and a set holds at most 99
  // segments; refuse before anything is deleted or written.
  const std::int64_t bytes = SegmentBytes(size, unit);
  if (bytes > std::numeric_limits<std::int32_t>::max() ||
      SegmentCount(FileSize64(path), bytes) > kMaxSegments) {
    SignalFailure();
    return;
  }
  std::int64_t count = 0;
  SplitFile(path, static_cast<std::int32_t>(bytes), count, SplitPlace{Targetpath, FileList}, view_);
  host_.Terminate();
}

void ParcellaMainForm::SignalFailure() {
  host_.SignalFailure();
  host_.Terminate();
}

}  // namespace parcella
