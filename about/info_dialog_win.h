// The about dialog's window "Info über Parcella": the Win32 face of
// InfoDialog. It shows what the logic computes, hands it the clicks and
// serves as its view. Modal to its owner, made for one showing:
//
//   InfoDialogWindow dialog(owner, help_file);
//   dialog.Create(instance);            // runs FormCreate
//   dialog.logic().Homepage = ...;      // what the caller sets
//   dialog.ShowModal(L"Parcella");      // runs FormShow, returns when closed
//   // the object's end destroys the window
#pragma once

#include <windows.h>

#include <string>

#include "about/http_client_win.h"
#include "about/info_dialog.h"
#include "about/info_platform_win.h"
#include "ui/dialog_window_win.h"

namespace parcella {

class InfoDialogWindow final : public DialogWindow<InfoDialogWindow>, public InfoView {
 public:
  // `owner` (the main window) is disabled while the dialog shows; F1 opens
  // the about topic of `help_file`, which must outlive the dialog.
  InfoDialogWindow(HWND owner, const std::wstring& help_file);

  // Creates the window and its controls, hidden, and runs FormCreate.
  void Create(HINSTANCE instance);
  InfoDialog& logic() noexcept { return logic_; }
  // Runs FormShow, shows the window centred on its owner and returns when
  // it has been closed, with the owner enabled and active again.
  void ShowModal(const std::wstring& application_title);

  // InfoView
  void SetStatusText(const std::wstring& text) override;
  void ProcessMessages() override;
  void Beep() override;

 private:
  friend class DialogWindow<InfoDialogWindow>;
  friend class WindowBase<InfoDialogWindow>;

  // The window's hooks (see DialogWindow).
  void OnWindowCreated();
  const wchar_t* CaptionOf(const ControlItem& item);
  void OnControlsCreated();
  Box FitControl(const ControlItem& item, HWND control, HFONT font, Box box, int dpi);
  void OnClick(int id);
  void OnEscape(HWND focus);
  void OnHelp(int control_id);
  void OnClose();
  void OnCancelCommand();

  Win32InfoPlatform platform_;
  Win32HttpClient http_;
  InfoDialog logic_;
};

}  // namespace parcella
