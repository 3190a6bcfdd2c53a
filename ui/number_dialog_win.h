// The dialog that asks for one whole number (DialogService::AskNumber): the
// request's prompt, a field with up and down arrows, "OK" and "Abbrechen".
// Modal to its owner, in the main window's font, made for one showing:
//
//   NumberDialogWindow dialog(owner, request);
//   dialog.Create(instance);
//   std::optional<int> number = dialog.ShowModal();  // nothing: cancelled
#pragma once

#include <windows.h>

#include <optional>

#include "ui/dialog_service.h"
#include "ui/dialog_window_win.h"

namespace parcella {

class NumberDialogWindow final : public DialogWindow<NumberDialogWindow> {
 public:
  // `request` must outlive the dialog.
  NumberDialogWindow(HWND owner, const NumberRequest& request);

  // Creates the window and its controls, hidden, the field holding the
  // request's initial number.
  void Create(HINSTANCE instance);
  // Shows the window centred on its owner and returns when it has been
  // closed: the number confirmed with OK, or nothing for "Abbrechen",
  // Escape and the close box. OK with no number in the range says so in
  // an error box and keeps the dialog open.
  std::optional<int> ShowModal();

 private:
  friend class DialogWindow<NumberDialogWindow>;
  friend class WindowBase<NumberDialogWindow>;

  // The window's hooks (see DialogWindow).
  const wchar_t* CaptionOf(const ControlItem& item);
  void OnControlsCreated();
  void OnClick(int id);
  void OnEscape(HWND focus);
  void OnHelp(int control_id);
  void OnClose();
  void OnCancelCommand();
  // The field takes the focus with its text selected, for typing over it.
  void RestoreFocus(HWND control);

  void Confirm();

  const NumberRequest& request_;
  std::optional<int> result_;
};

}  // namespace parcella
