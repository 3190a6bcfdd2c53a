// The main window: the Win32 face of ParcellaMainForm. It holds the
// controls, shows the engines' progress and serves as the application
// object for the unattended mode.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/main_form.h"
#include "app/unique_handle_win.h"
#include "app/window_base_win.h"
#include "engine/progress_view.h"

namespace parcella {

class MainWindow final : public WindowBase<MainWindow>, public ProgressView, public AppHost {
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
  void Show(int show_command);

  // 0 done or closed normally, 1 the unattended mode refused its input,
  // 2 an error was reported at some point of the run.
  int ExitStatus() const noexcept;

  // ProgressView
  void ClearList() override;
  void AddToList(const std::wstring& name) override;
  void SetMax(std::int64_t total) override;
  void SetPosition(std::int64_t done) override;
  void Update() override;
  void ProcessMessages() override;

  // AppHost
  void SignalFailure() override;
  void Terminate() override;

 private:
  friend class WindowBase<MainWindow>;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnUncaughtException() noexcept;

  // Runs a command that may copy files: the busy flag is set meanwhile, an
  // error is reported, and a close asked for during the command happens
  // once it has returned.
  template <typename Command>
  void RunCommand(Command&& command) noexcept;
  void ReportCurrentError() noexcept;

  void CreateChildren(HINSTANCE instance);
  void ApplyDpi(UINT dpi);
  void PlaceCentred();
  void ShowProgress();
  HWND Child(int id) const noexcept;

  void OnClose();
  void OnDestroy() noexcept;
  void OnDpiChanged(UINT dpi, const RECT& suggested);

  PlainHolders holders_;
  ParcellaMainForm form_;
  unique_hfont font_;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  std::int64_t progress_total_ = 0;
  std::int64_t progress_done_ = 0;
  bool busy_ = false;
  bool close_pending_ = false;
  bool refused_ = false;
  bool failed_ = false;
};

}  // namespace parcella
