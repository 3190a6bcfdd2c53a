// The main window: the Win32 face of ParcellaMainForm and MainCommands. It
// holds the controls, routes clicks and keys to the commands, shows the
// engines' progress and serves as the application object for the
// unattended mode.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/copy_cancel.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/taskbar_progress.h"
#include "app/taskbar_win.h"
#include "ui/dialog_window_win.h"
#include "ui/pacer.h"
#include "ui/progress_bar_win.h"
#include "ui/radio_choice_win.h"
#include "ui/segment_list_win.h"
#include "ui/size_field_win.h"
#include "win32/handles_win.h"

namespace parcella {

class MainWindow final : public DialogWindow<MainWindow>,
                         public MainView,
                         public SettingsHolders,
                         public AppHost {
 public:
  MainWindow(std::wstring ini_file_name, std::wstring temp_dir);
  ~MainWindow() override = default;

  // Creates the window and its controls, hidden, sized for the resolution
  // of its screen and centred on it.
  void Create(HINSTANCE instance);
  // Loads the settings and, when `command_line` names a path, runs the
  // unattended split or merge. An error there is reported and the window
  // stays for interactive use.
  void Start(const std::wstring& command_line);
  // Shows the window with the focus on "Splitten".
  void Show(int show_command);
  // The program's message loop, until the window has gone.
  void RunMessageLoop();

  // 0 done or closed normally, 1 the unattended mode refused its input,
  // 2 an error was reported at some point of the run, 3 the user cancelled
  // the unattended mode's copy.
  int ExitStatus() const noexcept;

  // ProgressView
  void ClearList() override;
  void AddToList(const std::wstring& name) override;
  void SetMax(std::int64_t total) override;
  void SetPosition(std::int64_t done) override;
  void Update() override;
  void ProcessMessages() override;
  bool CancelRequested() override;

  // MainView
  void FocusControl(FocusTarget target) override;
  void SetCaption(const std::wstring& caption) override;
  void SetListItems(const std::vector<std::wstring>& items) override;
  void EnableBatchButton() override;
  void Beep() override;
  void CloseWindow() override;

  // SettingsHolders: the size field and the unit choice.
  std::wstring SizeText() const override;
  void SetSizeText(const std::wstring& text) override;
  std::int32_t UnitIndex() const override;
  void SetUnitIndex(std::int32_t index) override;

  // AppHost
  void SignalFailure(const std::wstring& reason) override;
  void ShowRefusal(const std::wstring& text) override;
  void ReportLeftBehind(const std::wstring& text) override;
  void ReportRebuilt(const std::wstring& text) override;
  void Terminate() override;

 private:
  friend class DialogWindow<MainWindow>;
  friend class WindowBase<MainWindow>;

  // The window's hooks (see DialogWindow).
  void OnControlsCreated();
  Box FitControl(const ControlItem& item, HWND control, HFONT font, Box box, int dpi);
  void OnDpiApplied(UINT dpi);
  void OnClick(int id);
  void OnEscape(HWND focus);
  void OnHelp(int control_id);
  void OnClose();
  // Gives `control` the focus without choosing a unit on the way.
  void RestoreFocus(HWND control);
  LRESULT OnOtherMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCommandError(const std::exception& error) noexcept;
  void OnUncaughtException() noexcept;

  // Runs a command: errors that leave it are reported, and a close asked
  // for meanwhile happens once the outermost command has returned.
  template <typename Command>
  void RunCommand(Command&& command) noexcept;
  template <typename Command>
  void RunUnlessRunning(Command&& command) noexcept;
  bool Running() const noexcept { return running_ > 0; }

  void LoadIcons(UINT dpi);
  void ShowProgress();
  void ShowInfoDialog();
  void ShowSizeMenu();
  void OnDestroy() noexcept;
  void OnDropFiles(HDROP drop);

  ParcellaMainForm form_;
  MainCommands commands_;
  CopyCancel cancel_{dialogs_};
  Win32Taskbar taskbar_;
  TaskbarFeed taskbar_feed_{taskbar_};
  // Under Wine every repaint is a round trip to the display; a bar that
  // moves 30 times a second looks no different from one that moves after
  // every block.
  Pacer paint_pacer_{std::chrono::milliseconds(30)};
  SegmentList list_;
  SizeField size_field_;
  RadioChoice units_;  // KByte, MByte
  ProgressBar progress_;
  UINT taskbar_button_created_ = 0;

  unique_hicon icon_big_;
  unique_hicon icon_small_;
  unique_himagelist menu_arrow_;  // the options button's arrow
  std::int64_t progress_total_ = 0;
  std::int64_t progress_done_ = 0;
  int running_ = 0;
  bool pumping_ = false;   // a copy is handling the window's messages
  bool paint_due_ = true;  // the last position is to be painted
  bool close_pending_ = false;
  bool cancelled_ = false;
  bool refused_ = false;
  bool left_behind_ = false;
  bool failed_ = false;
};

}  // namespace parcella
