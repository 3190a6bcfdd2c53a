#include "app/main_commands.h"

#include <limits>
#include <optional>

#include "app/checksum_texts.h"
#include "app/command_line.h"
#include "app/run_texts.h"
#include "engine/batch_file.h"
#include "engine/checksum_run.h"
#include "engine/compare.h"
#include "engine/copy_engine.h"
#include "engine/file_system.h"
#include "engine/set_lock.h"
#include "ui/flag_scope.h"

namespace parcella {

MainCommands::MainCommands(ParcellaMainForm& form, SettingsHolders& holders, MainView& view,
                           DialogService& dialogs, std::wstring exe_path)
    : form_(form), holders_(holders), view_(view), dialogs_(dialogs), exe_path_(std::move(exe_path)) {}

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
    if (paths.size() != 1) {
      Error(kDropOneFile);
      return;
    }
    const std::wstring& path = paths.front();
    const std::optional<DirEntry> entry = LookUp(path);
    if (entry && entry->is_folder) {
      Error(kDropNoFolder);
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

void MainCommands::Split(const std::optional<std::wstring>& dropped) {
  const std::int32_t unit = holders_.UnitIndex();
  if (unit < 0) {
    Error(kChooseUnit);
    view_.FocusControl(FocusTarget::Einheit);
    return;
  }
  const std::int32_t size = SizeValue(holders_);
  if (size <= 0) {
    Error(kSizePositive);
    view_.FocusControl(FocusTarget::Size);
    return;
  }
  const std::int64_t segment = SegmentBytes(size, unit);
  // The engine takes 32-bit segment sizes.
  if (segment > std::numeric_limits<std::int32_t>::max()) {
    Error(kSegmentTooLarge);
    view_.FocusControl(FocusTarget::Size);
    return;
  }

  if (dropped) {
    form_.Dateiname = *dropped;
  } else {
    open_dialog_.title = L"Zu teilende Datei angeben";
    open_dialog_.filter_index = 1;
    if (!dialogs_.ExecuteOpenDialog(open_dialog_)) return;
    form_.Dateiname = open_dialog_.file_name;
  }
  const std::wstring& source = form_.Dateiname;

  if (SegmentCount(FileSize64(source), segment) > kMaxSegments) {
    Error(kTooManySegments);
    return;
  }

  try {
    const SetLock lock(SystemFileSystem(), SetFolderOf(source, form_.Targetpath), FileNameOf(source));
    if (lock.busy()) {
      Error(SetBusyText(FileNameOf(source)));
      return;
    }
    std::int64_t count = 0;
    if (!SplitFile(source, static_cast<std::int32_t>(segment), count,
                   SplitPlace{form_.Targetpath, form_.FileList}, view_)) {
      // Nothing was split because an old segment stayed; say which.
      Error(OldSegmentText(OldFilesLeft(source, form_.Targetpath, form_.FileList)));
      return;
    }
    Info(source + L" wurde in \r" + std::to_wstring(count) + L" Segmente aufgeteilt");
  } catch (const OperationCancelled&) {
    // The engine has removed the segments it wrote; the source is as it was.
    Info(kSplitCancelled);
    return;
  } catch (const SourceChanged& error) {
    // The engine has removed the segments; the source is as the other
    // program left it, and the user must know that it moved under the split.
    Error(DescribeError(error));
    return;
  } catch (const std::exception&) {
    Error(L"Kann auf Datei " + source + L"\rnicht zugreifen!");
    return;
  }

  FindSegments(source + L".000", form_.Targetpath, form_.FileList);
  if (Ask(L"Soll das Zusammensetzen simuliert\rund das Ergebnis verglichen werden?")) {
    VerifyOutcome outcome;
    try {
      const SetLock lock(SystemFileSystem(), SetFolderOf(source, form_.Targetpath), FileNameOf(source));
      if (lock.busy()) {
        Error(SetBusyText(FileNameOf(source)));
        view_.EnableBatchButton();
        return;
      }
      outcome = VerifySplit(form_.FileList, source, form_.Tmpname, view_);
    } catch (const OperationCancelled&) {
      // The split itself is complete; only the check stopped. Nothing is
      // said about the source, so it is not offered for deletion.
      DeleteFileAt(form_.Tmpname);
      Info(kVerifyCancelled);
      view_.EnableBatchButton();
      return;
    }
    switch (outcome) {
      case VerifyOutcome::SegmentsMissing:
        Error(kSegmentsMissing);
        return;
      case VerifyOutcome::SizesDiffer:
        Error(kSizesDiffer);
        return;
      case VerifyOutcome::ContentDiffers:
        Error(L"Vergleich von Quelldatei und Sgementen ergab Unterschiede!");
        return;
      case VerifyOutcome::ContentEqual:
        Info(L"Vergleich von Quelldatei und Segmenten war erfolgreich!");
        DeleteFileAt(form_.Tmpname);
        break;
    }
  }
  if (Ask(L"Soll die Quelldatei \r" + source + L"\rgelöscht werden?")) DeleteFileAt(source);
  view_.EnableBatchButton();
}

void MainCommands::Merge(const std::optional<std::wstring>& dropped) {
  if (!dropped) {
    open_dialog_.title = L"Geben Sie ein Segment an";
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

  view_.SetCaption(kMergeCaption);
  struct CaptionBack {
    MainView& view;
    ~CaptionBack() { view.SetCaption(kMainCaption); }
  } caption_back{view_};

  const std::wstring target = StripExtension(chosen);
  const SetLock lock(SystemFileSystem(), SetFolderOf(chosen, form_.Targetpath), FileNameOf(target));
  if (lock.busy()) {
    Error(SetBusyText(FileNameOf(target)));
    return;
  }
  FindSegments(chosen, form_.Targetpath, form_.FileList);
  view_.SetListItems(form_.FileList);
  if (!CheckSequence(form_.FileList)) {
    // A merge stopped while it deleted its set leaves the last segments.
    Error(AreLeftoversOf(form_.FileList, target) ? LeftoversText(target, form_.FileList)
                                                 : std::wstring(kSegmentsMissing));
    return;
  }
  if (!CheckSizes(form_.FileList)) {
    Error(kSizesDiffer);
    return;
  }
  form_.Dateiname = target;
  std::optional<ChecksumRefusal> refusal;
  try {
    refusal = MergeCheckedSegments(form_.Dateiname, form_.FileList, view_).refusal;
  } catch (const OperationCancelled&) {
    // The engine has removed its temporary file; the segments and an
    // existing file of the target's name are as they were.
    Info(kMergeCancelled);
    return;
  }
  if (refusal) {
    Error(ChecksumRefusalText(*refusal));
    return;
  }
  Info(form_.Dateiname + L" wurde erfolgreich wiederhergestellt!");
}

void MainCommands::BatchfileButtonClick() {
  Exclusive([this] {
    const std::wstring folder =
        form_.Targetpath.empty() ? FolderOf(form_.Dateiname) : form_.Targetpath;
    WriteBatchFile(folder, form_.Dateiname);
    Info(L"Kopieren sie auf dem Zielrechner die Datei Rekonstruieren.bat in das gleiche "
         L"Verzeichnis wie die Segmente (*.000 .. *.099) und starten sie sie unter einem "
         L"CMD-Prompt\rHinweis: Die Batchdatei funktioniert nur wenn sie in Dateinamen nur "
         L"Zeichen des ANSI-Zeichensatzes haben (keine umlaute etc)");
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
  help_file_ = StripExtension(exe_path_) + L".chm";
  dialogs_.ShowHelp(help_file_, kHelpMain);
}

void MainCommands::HelpForContext(int context) {
  if (context != 0) dialogs_.ShowHelp(help_file_, context);
}

TaskDialogRequest InstallRequest() {
  return {L"Verknüpfungen bvestätigen",
          L"Dateiendungen verknüpfen",
          L"Wollen sie nur ie Erweiterung .000 oder alle 100 (.000 bis .099) verknüpfen?",
          {{L"Abbrechen", mrCancel}, {L"Nur .000", mrYes}, {L"Alle", mrNo}}};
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
