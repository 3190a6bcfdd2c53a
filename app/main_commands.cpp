#include "app/main_commands.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "app/command_line.h"
#include "app/run_overrides.h"
#include "app/run_texts.h"
#include "engine/set/batch_file.h"
#include "engine/io/file_system.h"
#include "engine/operations.h"
#include "ui/flag_scope.h"

namespace parcella {

MainCommands::MainCommands(ParcellaMainForm& form, SettingsHolders& holders, MainView& view,
                           DialogService& dialogs, std::wstring exe_path, FileSystem& fs)
    : form_(form), holders_(holders), view_(view), dialogs_(dialogs), exe_path_(std::move(exe_path)), fs_(fs) {}

template <typename Command>
void MainCommands::Exclusive(Command&& command) {
  if (busy_) {
    view_.Beep();
    return;
  }
  const FlagScope scope(busy_);
  command();
}

void MainCommands::Splitbutclick() { Exclusive([this] { Split(std::nullopt); }); }
void MainCommands::Mergebutclick() { Exclusive([this] { Merge(std::nullopt); }); }

void MainCommands::DropFiles(const std::vector<std::wstring>& paths) {
  Exclusive([&] {
    if (paths.empty()) {
      Error(Text(Tx::DropOneFile));
      return;
    }
    // Every segment of one set dropped together asks for that set, as one
    // of them would.
    const bool one_set = std::all_of(paths.begin(), paths.end(), [&](const std::wstring& path) {
      return ActionFor(path) == UnattendedAction::Merge && StripExtension(path) == StripExtension(paths.front());
    });
    if (paths.size() > 1 && !one_set) {
      SplitSeveral(paths);
      return;
    }
    const std::wstring& path = paths.front();
    const std::optional<DirEntry> entry = fs_.LookUp(path);
    if (entry && entry->is_folder) {
      Error(Text(Tx::DropNoFolder));
      return;
    }
    // What the Explorer's association does with a segment, the window does
    // with a dropped one: restore its set.
    if (ActionFor(path) == UnattendedAction::Merge) {
      Merge(path);
    } else {
      Split(path);
    }
  });
}

std::vector<SizeMenuItem> MainCommands::SizeMenu() const {
  return SizeMenuItems(SizeValue(holders_), holders_.UnitIndex(), form_.RecoverySegments);
}

void MainCommands::SizeMenuChosen(int id) {
  const SizeMenuChoice choice = SizeMenuChoiceFor(id, form_.RecoverySegments);
  switch (choice.kind) {
    case SizeMenuChoice::Kind::Preset:
      holders_.SetSizeText(std::to_wstring(choice.preset->size));
      holders_.SetUnitIndex(choice.preset->unit);
      break;
    case SizeMenuChoice::Kind::Recovery:
      // Read by the next split, interactive or unattended, and stored
      // when the program ends.
      form_.RecoverySegments = choice.recovery;
      break;
    case SizeMenuChoice::Kind::Parts:
      Exclusive([this] { SplitIntoParts(); });
      break;
    case SizeMenuChoice::Kind::None:
      break;
  }
}

void MainCommands::Split(const std::optional<std::wstring>& dropped) {
  const std::optional<std::int64_t> segment = CheckedSegmentSize();
  if (!segment || !ChooseSource(dropped)) return;
  SplitChosen(*segment);
}

std::optional<std::int64_t> MainCommands::CheckedSegmentSize() {
  const std::int32_t unit = holders_.UnitIndex();
  if (unit < 0) {
    Error(Text(Tx::ChooseUnit));
    view_.FocusControl(FocusTarget::Einheit);
    return std::nullopt;
  }
  const std::int32_t size = SizeValue(holders_);
  if (size <= 0) {
    Error(Text(Tx::SizePositive));
    view_.FocusControl(FocusTarget::Size);
    return std::nullopt;
  }
  const std::int64_t segment = SegmentBytes(size, unit);
  if (const std::optional<Refusal> refusal = CheckSegmentSize(segment)) {
    Error(RefusalText(*refusal));
    view_.FocusControl(FocusTarget::Size);
    return std::nullopt;
  }
  return segment;
}

bool MainCommands::ChooseSource(const std::optional<std::wstring>& dropped) {
  if (dropped) {
    form_.Dateiname = *dropped;
    return true;
  }
  open_dialog_.title = Text(Tx::OpenSplitTitle);
  open_dialog_.filter_index = 1;
  if (!dialogs_.ExecuteOpenDialog(open_dialog_)) return false;
  form_.Dateiname = open_dialog_.file_name;
  return true;
}

void MainCommands::SplitIntoParts() {
  NumberRequest request;
  request.caption = Text(Tx::PartsCaption);
  request.prompt = Text(Tx::PartsPrompt);
  request.minimum = kMinParts;
  request.maximum = kMaxParts;
  request.initial = last_parts_;
  const std::optional<int> parts = dialogs_.AskNumber(request);
  if (!parts || *parts < kMinParts || *parts > kMaxParts) return;
  last_parts_ = *parts;
  if (!ChooseSource(std::nullopt)) return;
  // The Linux program's -n: the smallest size that gives exactly N.
  RunOverrides overrides;
  overrides.parts = *parts;
  const SizeChoice chosen = ChooseSegmentSize(form_.Dateiname, overrides, fs_);
  if (!chosen.refusal.empty()) {
    Error(chosen.refusal);
    return;
  }
  if (const std::optional<Refusal> refusal = CheckSegmentSize(chosen.bytes)) {
    Error(RefusalText(*refusal));
    return;
  }
  SplitChosen(chosen.bytes);
}

void MainCommands::SplitSeveral(const std::vector<std::wstring>& paths) {
  const std::optional<std::int64_t> segment = CheckedSegmentSize();
  if (!segment) return;
  std::vector<std::wstring> split;    // "path: N Segmente"
  std::vector<std::wstring> refused;  // "path: why"
  std::vector<std::wstring> not_begun;
  bool cancelled = false;
  const auto one_line = [](std::wstring text) {
    std::replace(text.begin(), text.end(), L'\r', L' ');
    return text;
  };
  std::vector<std::wstring> seen;
  for (const std::wstring& path : paths) {
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    if (cancelled) {
      not_begun.push_back(path);
      continue;
    }
    const std::optional<DirEntry> entry = fs_.LookUp(path);
    if (entry && entry->is_folder) {
      refused.push_back(path + L": " + Text(Tx::DropSeveralFolder));
      continue;
    }
    if (ActionFor(path) == UnattendedAction::Merge) {
      refused.push_back(path + L": " + Text(Tx::DropSeveralSegment));
      continue;
    }
    try {
      SplitRequest request{path, *segment, form_.Targetpath};
      request.recovery_segments = form_.RecoverySegments;
      const SplitResult result = RunSplit(request, view_, fs_);
      if (result.refusal) {
        refused.push_back(path + L": " + one_line(RefusalText(*result.refusal)));
        continue;
      }
      form_.Dateiname = path;
      form_.FileList = result.segments;
      split.push_back(path + L": " + SegmentCountText(result.segments.size()));
    } catch (const OperationCancelled&) {
      // The engine has removed this file's segments; those split before
      // stay, the rest is not begun.
      cancelled = true;
      refused.push_back(path + L": " + Text(Tx::SplitCancelled));
    } catch (const SourceChanged& error) {
      refused.push_back(path + L": " + one_line(DescribeError(error)));
    } catch (const std::exception&) {
      refused.push_back(path + L": " + one_line(Format(Tx::CannotAccess, {path})));
    }
  }
  Report(SeveralSplitText(split, refused, not_begun), refused.empty() && not_begun.empty());
  if (!split.empty()) view_.EnableBatchButton();
}

void MainCommands::SplitChosen(std::int64_t segment) {
  const std::wstring& source = form_.Dateiname;
  try {
    SplitRequest request{source, segment, form_.Targetpath};
    request.recovery_segments = form_.RecoverySegments;
    const SplitResult split = RunSplit(request, view_, fs_);
    if (split.refusal) {
      Error(RefusalText(*split.refusal));
      return;
    }
    form_.FileList = split.segments;
    Info(Format(Tx::SplitDone, {source, std::to_wstring(split.segments.size())}));
  } catch (const OperationCancelled&) {
    // The engine has removed the segments it wrote; the source is as it was.
    Info(Text(Tx::SplitCancelled));
    return;
  } catch (const SourceChanged& error) {
    // The engine has removed the segments; the source is as the other
    // program left it, and the user must know that it moved under the split.
    Error(DescribeError(error));
    return;
  } catch (const std::exception&) {
    Error(Format(Tx::CannotAccess, {source}));
    return;
  }

  if (Ask(Text(Tx::AskVerify))) {
    VerifyResult verified;
    try {
      verified = RunVerify(VerifyRequest{source, form_.Targetpath, form_.Tmpname}, view_, fs_);
    } catch (const OperationCancelled&) {
      // The split itself is complete; only the check stopped. Nothing is
      // said about the source, so it is not offered for deletion.
      Info(Text(Tx::VerifyCancelled));
      view_.EnableBatchButton();
      return;
    }
    if (verified.refusal) {
      Error(RefusalText(*verified.refusal));
      view_.EnableBatchButton();
      return;
    }
    switch (verified.outcome) {
      case VerifyOutcome::SegmentsMissing:
        Error(Text(Tx::SegmentsMissing));
        return;
      case VerifyOutcome::SizesDiffer:
        Error(Text(Tx::SizesDiffer));
        return;
      case VerifyOutcome::ContentDiffers:
        Error(Text(Tx::VerifyDiffers));
        return;
      case VerifyOutcome::ContentEqual:
        Info(Text(Tx::VerifyMatches));
        break;
    }
  }
  if (Ask(Format(Tx::AskDeleteSource, {source}))) fs_.Delete(source);
  view_.EnableBatchButton();
}

void MainCommands::Merge(const std::optional<std::wstring>& dropped) {
  if (!dropped) {
    open_dialog_.title = Text(Tx::OpenMergeTitle);
    open_dialog_.filter_index = 2;
    open_dialog_.initial_dir = form_.Targetpath;
    // The dialog opens the folder of the name it is given, whatever its
    // initial folder (which Windows may also trade for the folder it showed
    // last). With a target folder set, the earlier choice is offered there,
    // so the dialog always opens where the segments are looked for.
    if (!form_.Targetpath.empty() && !open_dialog_.file_name.empty()) {
      open_dialog_.file_name = form_.Targetpath + FileNameOf(open_dialog_.file_name);
    }
    if (!dialogs_.ExecuteOpenDialog(open_dialog_)) return;
  }
  const std::wstring chosen = dropped ? *dropped : open_dialog_.file_name;

  view_.SetCaption(Text(Tx::MergeCaption));
  struct CaptionBack {
    MainView& view;
    ~CaptionBack() { view.SetCaption(kMainCaption); }
  } caption_back{view_};

  MergeRequest request{chosen, form_.Targetpath, AfterMerge::KeepSet};
  request.found = [this](const SegmentSet& set) {
    form_.FileList = set;
    view_.SetListItems(set);
  };
  MergeResult merged;
  try {
    merged = RunMerge(request, view_, fs_);
  } catch (const OperationCancelled&) {
    // The engine has removed its temporary file; the segments and an
    // existing file of the target's name are as they were.
    form_.Dateiname = StripExtension(chosen);
    Info(Text(Tx::MergeCancelled));
    return;
  }
  // A set that passed the checks names the file, whether or not its
  // companion file then refuses it.
  if (!merged.refusal || merged.refusal->kind == Refusal::Kind::Companion) form_.Dateiname = merged.target;
  if (merged.refusal) {
    Error(RefusalText(*merged.refusal));
    return;
  }
  if (!merged.rebuilt.empty()) Info(RebuiltText(merged.rebuilt));
  Info(Format(Tx::Restored, {form_.Dateiname}));
}

void MainCommands::BatchfileButtonClick() {
  Exclusive([this] {
    const std::wstring folder =
        form_.Targetpath.empty() ? FolderOf(form_.Dateiname) : form_.Targetpath;
    WriteBatchFile(folder, form_.Dateiname, fs_);
    Info(Text(Tx::BatchWritten));
  });
}

void MainCommands::BitBtn2Click() {
  Exclusive([this] {
    std::wstring chosen;
    if (!dialogs_.BrowseForFolder(form_.Targetpath, chosen) || chosen.empty()) return;
    if (!IsSeparator(chosen.back())) chosen += kSeparator;
    form_.Targetpath = chosen;
  });
}

void MainCommands::Gelpbutclick() {
  help_file_ = HelpFileBeside(exe_path_, CurrentTextLanguage());
  // A folder with only the German help (an older copy, or the exe alone
  // with it) still gives a user some help.
  if (CurrentTextLanguage() != TextLanguage::German && !Readable(help_file_)) {
    const std::wstring german = HelpFileBeside(exe_path_, TextLanguage::German);
    if (Readable(german)) help_file_ = german;
  }
  dialogs_.ShowHelp(help_file_, kHelpMain);
}

bool MainCommands::Readable(const std::wstring& path) {
  try {
    fs_.Open(path, OpenMode::Read);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void MainCommands::HelpForContext(int context) {
  if (context != 0) dialogs_.ShowHelp(help_file_, context);
}

std::wstring SeveralSplitText(const std::vector<std::wstring>& split, const std::vector<std::wstring>& refused,
                              const std::vector<std::wstring>& not_begun) {
  std::wstring text;
  const auto part = [&text](Tx heading, const std::vector<std::wstring>& lines) {
    if (lines.empty()) return;
    if (!text.empty()) text += L"\r\r";
    text += Text(heading);
    for (const std::wstring& line : lines) text += L"\r" + line;
  };
  if (split.empty()) text = Text(Tx::NoneSplit);
  part(Tx::HeadingSplit, split);
  part(Tx::HeadingNotSplit, refused);
  part(Tx::HeadingNotBegun, not_begun);
  return text;
}

TaskDialogRequest InstallRequest() {
  return {Text(Tx::InstallTitle),
          Text(Tx::InstallHeading),
          Text(Tx::InstallQuestion),
          {{Text(Tx::InstallCancel), mrCancel}, {Text(Tx::InstallOnlyFirst), mrYes}, {Text(Tx::InstallAll), mrNo}}};
}

void MainCommands::InstallbuttonClick(Installer& installer) {
  Exclusive([&] {
    const std::optional<int> answer = dialogs_.ExecuteTaskDialog(InstallRequest());
    // A dialog that could not be shown registers nothing but still makes
    // the shortcut; anything but the two choices is a cancel.
    if (answer) {
      if (*answer != mrYes && *answer != mrNo) return;
      const ExtensionChoice choice = *answer == mrYes ? ExtensionChoice::ZeroOnly : ExtensionChoice::All;
      for (const std::wstring& extension : ChosenExtensions(choice)) installer.RegisterExtension(extension, kProgId);
    }
    installer.CreateSendToShortcut(kMainCaption, exe_path_);
  });
}

void MainCommands::BeendenButtonClick() { view_.CloseWindow(); }

}  // namespace parcella
