// The main window's portable half: its state fields, loading and storing
// the settings, and the unattended mode that runs while the window is
// created. The platform window supplies the controls that hold the
// settings, the progress display and the application services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/run_overrides.h"
#include "app/settings.h"
#include "engine/operations.h"
#include "engine/work/progress_view.h"
#include "engine/set/segment_set.h"

namespace parcella {

// The controls that hold the size number and the unit while the program runs.
class SettingsHolders {
 public:
  virtual ~SettingsHolders() = default;
  virtual std::wstring SizeText() const = 0;
  virtual void SetSizeText(const std::wstring& text) = 0;
  virtual std::int32_t UnitIndex() const = 0;  // -1 none, 0 KByte, 1 MByte
  virtual void SetUnitIndex(std::int32_t index) = 0;
};

// Holders without a window: the size field starts empty (value 0) and the
// unit at MByte, as the window presets them.
class PlainHolders final : public SettingsHolders {
 public:
  std::wstring SizeText() const override { return size_text_; }
  void SetSizeText(const std::wstring& text) override { size_text_ = text; }
  std::int32_t UnitIndex() const override { return unit_; }
  void SetUnitIndex(std::int32_t index) override { unit_ = index; }

 private:
  std::wstring size_text_;
  std::int32_t unit_ = 1;
};

// What the application object offers the window.
class AppHost {
 public:
  virtual ~AppHost() = default;
  // The unattended mode's only way to say "refused": a system sound, or,
  // where there is no sound, `reason` as a short message.
  virtual void SignalFailure(const std::wstring& reason) = 0;
  // Says why the unattended run was refused, when the user must hear more
  // than SignalFailure tells (a damaged segment, a set another run works
  // on); SignalFailure follows.
  virtual void ShowRefusal(const std::wstring& text) = 0;
  // The file was restored, but files of its set stayed behind (`text`
  // names them): a message, and the exit status kLeftBehindStatus.
  virtual void ReportLeftBehind(const std::wstring& text) = 0;
  // The merge rebuilt segments from the recovery data first (`text` names
  // them): a line on the standard error, the run goes on.
  virtual void ReportRebuilt(const std::wstring& text) = 0;
  // Asks the message loop to end at its next turn; the caller goes on.
  virtual void Terminate() = 0;
};

// The exit status of an unattended merge that restored its file but could
// not delete every file of its set.
inline constexpr int kLeftBehindStatus = 4;

// The size field's integer value: its text as a signed 32-bit number, 0
// when it holds none.
std::int32_t SizeValue(const SettingsHolders& holders);

class ParcellaMainForm {
 public:
  // Every file is read and written through `fs`.
  ParcellaMainForm(std::wstring ini_file_name, std::wstring temp_dir, SettingsHolders& holders,
                   ProgressView& view, AppHost& host, FileSystem& fs);

  // Sets up the state fields, loads the settings into the holders and, when
  // `command_line` names a path, runs the unattended split or merge. I/O
  // failures of that run leave as IoError. `overrides` stand in for the
  // settings in that run alone; FormDestroy writes back what was loaded.
  void FormCreate(const std::wstring& command_line, const RunOverrides& overrides = {});
  // Writes the settings back. Raises IoError when the file cannot be written.
  void FormDestroy();

  void CommandLineSplit(const std::wstring& path, const RunOverrides& overrides = {});
  void CommandLineMerge(const std::wstring& path, const RunOverrides& overrides = {});

  SegmentSet FileList;
  std::wstring Targetpath;
  std::wstring Tmpname;
  std::wstring Dateiname;
  // The settings' amount of recovery data, in segments; nothing: the default.
  std::optional<std::int32_t> RecoverySegments;

 private:
  void SignalFailure(const std::wstring& reason);
  // Refuses with the refusal's text; a box too where the user must read it.
  void Refuse(const Refusal& refusal);

  std::wstring ini_file_name_;
  std::wstring temp_dir_;
  SettingsHolders& holders_;
  ProgressView& view_;
  AppHost& host_;
  FileSystem& fs_;
};

}  // namespace parcella
