// The main window's commands: split, merge, batch file, target folder,
// help and exit. Plain code against the window's view and the dialog
// service, so every path runs headless in the tests; the Win32 window
// only routes its clicks and keys here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "engine/work/progress_view.h"
#include "shell/installer.h"
#include "ui/dialog_service.h"
#include "ui/help_topics.h"

namespace parcella {

enum class FocusTarget { Size, Einheit };

// The window as the commands see it.
class MainView : public ProgressView {
 public:
  virtual void FocusControl(FocusTarget target) = 0;
  virtual void SetCaption(const std::wstring& caption) = 0;
  virtual void SetListItems(const std::vector<std::wstring>& items) = 0;
  virtual void EnableBatchButton() = 0;
  // A short system beep: the command was refused because a copy runs.
  virtual void Beep() = 0;
  // Closes the main window, which ends the program.
  virtual void CloseWindow() = 0;
};

inline constexpr wchar_t kMainCaption[] = L"Parcella";
inline constexpr wchar_t kMergeCaption[] = L"Warten... Führe zusammen!";

// What the information box says after the user cancelled a copy.
inline constexpr wchar_t kSplitCancelled[] = L"Das Splitten wurde abgebrochen.";
inline constexpr wchar_t kMergeCancelled[] = L"Das Zusammenführen wurde abgebrochen.";
inline constexpr wchar_t kVerifyCancelled[] = L"Der Vergleich wurde abgebrochen.";

// What a drop onto the window that names no single file is told.
inline constexpr wchar_t kDropOneFile[] =
    L"Bitte ziehen Sie genau eine Datei auf das Fenster:\reine Datei zum Splitten oder ein Segment zum Zusammenführen.";
inline constexpr wchar_t kDropNoFolder[] =
    L"Ein Ordner kann nicht gesplittet werden.\rBitte ziehen Sie eine Datei auf das Fenster.";

// The install command's question: which extensions to associate.
TaskDialogRequest InstallRequest();

class MainCommands {
 public:
  // Every file is read and written through `fs`.
  MainCommands(ParcellaMainForm& form, SettingsHolders& holders, MainView& view,
               DialogService& dialogs, std::wstring exe_path, FileSystem& fs);

  void Splitbutclick();
  void Mergebutclick();
  // Files dropped onto the window. One file is split, one segment (an
  // extension beginning with ".0") has its set restored, each as its
  // button would do after the open dialog; anything else is refused with
  // a message, and a drop during a copy with the beep.
  void DropFiles(const std::vector<std::wstring>& paths);
  void BatchfileButtonClick();
  void BitBtn2Click();   // target folder
  void Gelpbutclick();   // help, topic 100
  void BeendenButtonClick();
  // Asks which segment extensions to associate, associates them through
  // `installer` and writes the SendTo shortcut; "Abbrechen" does nothing.
  void InstallbuttonClick(Installer& installer);
  // F1 on a control: its topic, or nothing for context 0.
  void HelpForContext(int context);

  // True while a command runs that copies or holds a modal dialog; any
  // other such command is refused with a beep meanwhile.
  bool busy() const noexcept { return busy_; }
  const std::wstring& help_file() const noexcept { return help_file_; }
  const OpenDialogState& open_dialog() const noexcept { return open_dialog_; }

 private:
  // Runs `command` unless another one is running; errors pass through.
  template <typename Command>
  void Exclusive(Command&& command);
  // `dropped`: the file dropped onto the window, which takes the open
  // dialog's place.
  void Split(const std::optional<std::wstring>& dropped);
  void Merge(const std::optional<std::wstring>& dropped);
  void Info(const std::wstring& text) { dialogs_.MessageDlg(text, MsgKind::Information, MsgButtons::Ok, 0); }
  void Error(const std::wstring& text) { dialogs_.MessageDlg(text, MsgKind::Error, MsgButtons::Ok, 0); }
  bool Ask(const std::wstring& text) {
    return dialogs_.MessageDlg(text, MsgKind::Confirmation, MsgButtons::YesNo, 0) == mrYes;
  }

  ParcellaMainForm& form_;
  SettingsHolders& holders_;
  MainView& view_;
  DialogService& dialogs_;
  std::wstring exe_path_;
  FileSystem& fs_;
  OpenDialogState open_dialog_;
  std::wstring help_file_ = kHelpFileName;  // a bare name until the help button is used
  bool busy_ = false;
};

}  // namespace parcella
