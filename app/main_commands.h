// The main window's commands: split, merge, batch file, target folder,
// help and exit. Plain code against the window's view and the dialog
// service, so every path runs headless in the tests; the Win32 window
// only routes its clicks and keys here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/size_menu.h"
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

// The one box after several dropped files: each line "path: what".
std::wstring SeveralSplitText(const std::vector<std::wstring>& split, const std::vector<std::wstring>& refused,
                              const std::vector<std::wstring>& not_begun);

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
  // button would do after the open dialog; so are segments of one set
  // dropped together. Several files are split one after the other with
  // the same size, without questions, and one box at the end lists what
  // was split and why the others were not. A drop during a copy gets the
  // beep.
  void DropFiles(const std::vector<std::wstring>& paths);
  // The size button's menu as it is to be shown now, and what choosing
  // one of its items does: a preset fills the size field and the unit, a
  // recovery amount becomes the setting, and "In N Segmente teilen …"
  // asks for N and a file and splits it into N segments.
  std::vector<SizeMenuItem> SizeMenu() const;
  void SizeMenuChosen(int id);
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
  // Whether `path` is a file that can be opened for reading.
  bool Readable(const std::wstring& path);
  // Runs `command` unless another one is running; errors pass through.
  template <typename Command>
  void Exclusive(Command&& command);
  // `dropped`: the file dropped onto the window, which takes the open
  // dialog's place.
  void Split(const std::optional<std::wstring>& dropped);
  // The size field's segment size in bytes, or nothing after telling the
  // user what is wrong with it.
  std::optional<std::int64_t> CheckedSegmentSize();
  // Sets Dateiname from the dropped file or the open dialog; false when
  // the user cancelled.
  bool ChooseSource(const std::optional<std::wstring>& dropped);
  // Splits Dateiname into segments of `segment` bytes, then offers the
  // comparison and the deletion of the source.
  void SplitChosen(std::int64_t segment);
  void SplitIntoParts();
  void SplitSeveral(const std::vector<std::wstring>& paths);
  void Merge(const std::optional<std::wstring>& dropped);
  void Info(const std::wstring& text) { dialogs_.MessageDlg(text, MsgKind::Information, MsgButtons::Ok, 0); }
  void Error(const std::wstring& text) { dialogs_.MessageDlg(text, MsgKind::Error, MsgButtons::Ok, 0); }
  void Report(const std::wstring& text, bool all_well) { all_well ? Info(text) : Error(text); }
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
  // A bare name until the help button is used.
  std::wstring help_file_ =
      CurrentTextLanguage() == TextLanguage::German ? kHelpFileName : kEnglishHelpFileName;
  bool busy_ = false;
  int last_parts_ = 2;  // what the N dialog offers; not stored
};

}  // namespace parcella
