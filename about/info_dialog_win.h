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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "about/http_client_win.h"
#include "about/info_dialog.h"
#include "about/info_platform_win.h"
#include "ui/controls_win.h"
#include "ui/dialog_service_win.h"
#include "ui/window_base_win.h"

namespace parcella {

class InfoDialogWindow final : public WindowBase<InfoDialogWindow>, public InfoView {
 public:
  // `owner` (the main window) is disabled while the dialog shows; F1 opens
  // the about topic of `help_file`.
  InfoDialogWindow(HWND owner, std::wstring help_file);
  ~InfoDialogWindow() override;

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
  friend class WindowBase<InfoDialogWindow>;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnUncaughtException() noexcept;

  void CreateChildren(HINSTANCE instance);
  void ApplyDpi(UINT dpi);
  void PlaceCentred();
  HWND Child(int id) const noexcept;

  // The keyboard of the dialog for a message taken from the queue; true
  // when it has been handled and must not be dispatched.
  bool PreTranslate(MSG& message) noexcept;

  void OnCommand(int id, int code, HWND control);
  // Runs a click's handler; what escapes it gets the default error report.
  template <typename Handler>
  void RunHandler(Handler&& handler) noexcept;
  // A close wish (OK, Escape, the close box): the modal loop ends, and the
  // window is hidden; the owner of the object destroys it.
  void RequestClose() noexcept;

  HWND owner_;
  Win32InfoPlatform platform_;
  Win32HttpClient http_;
  Win32DialogService dialogs_;
  InfoDialog logic_;

  unique_hfont font_;
  std::vector<unique_himagelist> image_lists_;
  BalloonHints hints_;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HWND last_focus_ = nullptr;
  bool close_requested_ = false;
};

}  // namespace parcella
