// The dialog service of the Windows program: the program's own message box,
// the system's open dialog, folder browser and task dialog.
#pragma once

#include <windows.h>

#include <string>

#include "ui/dialog_service.h"

namespace parcella {

class Win32DialogService final : public DialogService {
 public:
  // `owner` (may be null, and may be set later) owns every dialog shown
  // while it is visible; a hidden owner would hide the dialog's taskbar
  // entry too, so then the dialogs stand alone.
  explicit Win32DialogService(HWND owner) noexcept : owner_(owner) {}

  void SetOwner(HWND owner) noexcept { owner_ = owner; }
  // The help file that F1 in a message box opens, read where it is kept
  // (the main window's commands) each time it is needed; kHelpFileName
  // until set. `help_file` must outlive the service.
  void SetHelpFile(const std::wstring& help_file) noexcept { help_file_ = &help_file; }
  const std::wstring& help_file() const noexcept;

  int MessageDlg(const std::wstring& text, MsgKind kind, MsgButtons buttons, int help_context) override;
  bool ExecuteOpenDialog(OpenDialogState& state) override;
  bool ExecuteSaveDialog(SaveDialogRequest& request) override;
  bool BrowseForFolder(const std::wstring& start, std::wstring& chosen) override;
  std::optional<int> ExecuteTaskDialog(const TaskDialogRequest& request) override;
  std::optional<int> AskNumber(const NumberRequest& request) override;
  void ShowErrorReport(const std::exception& error) override;
  void ShowHelp(const std::wstring& help_file, int context) override;

 private:
  HWND DialogOwner() const noexcept;

  HWND owner_;
  const std::wstring* help_file_ = nullptr;
};

}  // namespace parcella
