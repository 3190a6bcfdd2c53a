#include "ui/number_dialog_win.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "resources/resource.h"
#include "ui/number_input.h"
#include "ui/text_win.h"
#include "texts/texts.h"

namespace parcella {
namespace {

// Centred on its owner; Enter anywhere but on "Abbrechen" presses OK; the
// field has the focus first.
constexpr DialogFrame kFrame{L"TNumberDialog",
                             kFixedDialogStyle,
                             kFixedDialogExStyle,
                             320,
                             103,
                             0,
                             IDOK,
                             IDC_NUMBER_FIELD,
                             2000,
                             Placement::OnOwner,
                             false};

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_NOTIFY;

// The prompt over two lines, the field with its arrows beside it, the
// buttons at the bottom right, in 96-DPI units. The field takes digits
// only; the arrows write their number into it.
std::vector<ControlItem> MakeControls(TextLanguage language) {
  return {
    {IDC_NUMBER_PROMPT, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, {12, 12, 296, 26}, 0, 0,
     nullptr},
    {IDC_NUMBER_FIELD, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_NUMBER | ES_RIGHT,
     WS_EX_CLIENTEDGE, {12, 44, 60, 21}, 0, 0, nullptr},
    {IDC_NUMBER_SPIN, UPDOWN_CLASSW, L"",
     WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, {72, 44, 17, 21}, 0, 0, nullptr},
    {IDOK, WC_BUTTONW, L"OK", (kButton & ~static_cast<DWORD>(BS_PUSHBUTTON)) | BS_DEFPUSHBUTTON, 0,
     {152, 71, 75, 23}, 0, 0, nullptr},
    {IDCANCEL, WC_BUTTONW, TextPointer(language, Tx::ButtonCancel), kButton, 0, {233, 71, 75, 23}, 0, 0, nullptr},
  };
}



}  // namespace

NumberDialogWindow::NumberDialogWindow(HWND owner, const NumberRequest& request)
    : DialogWindow(kFrame, ControlsIn<MakeControls>(CurrentTextLanguage()), owner), request_(request) {}

void NumberDialogWindow::Create(HINSTANCE instance) { CreateWindowAndControls(instance, request_.caption.c_str()); }

const wchar_t* NumberDialogWindow::CaptionOf(const ControlItem& item) {
  return item.id == IDC_NUMBER_PROMPT ? request_.prompt.c_str() : item.caption;
}

// The arrows count within the range, from the initial number.
void NumberDialogWindow::OnControlsCreated() {
  const HWND spin = Child(IDC_NUMBER_SPIN);
  ::SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Child(IDC_NUMBER_FIELD)), 0);
  ::SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(request_.minimum), request_.maximum);
  const int initial = std::clamp(request_.initial, request_.minimum, request_.maximum);
  ::SendMessageW(spin, UDM_SETPOS32, 0, initial);
  ::SetWindowTextW(Child(IDC_NUMBER_FIELD), std::to_wstring(initial).c_str());
}

std::optional<int> NumberDialogWindow::ShowModal() {
  result_.reset();
  RunModal();
  return result_;
}

void NumberDialogWindow::RestoreFocus(HWND control) {
  ::SetFocus(control);
  if (control == Child(IDC_NUMBER_FIELD)) ::SendMessageW(control, EM_SETSEL, 0, -1);
}

void NumberDialogWindow::Confirm() {
  const HWND field = Child(IDC_NUMBER_FIELD);
  result_ = NumberInRange(WindowText(field), request_.minimum, request_.maximum);
  if (result_) {
    EndModal();
    return;
  }
  dialogs_.MessageDlg(NumberRangeText(request_.minimum, request_.maximum), MsgKind::Error, MsgButtons::Ok, 0);
  RememberFocus(field);
  RestoreFocus(field);
}

void NumberDialogWindow::OnClick(int id) {
  if (id == IDOK) {
    Confirm();
  } else if (id == IDCANCEL) {
    result_.reset();
    EndModal();
  }
}

void NumberDialogWindow::OnEscape(HWND) { OnClick(IDCANCEL); }

// The dialog has no help topic of its own.
void NumberDialogWindow::OnHelp(int) {}

void NumberDialogWindow::OnClose() { OnClick(IDCANCEL); }

void NumberDialogWindow::OnCancelCommand() { OnClick(IDCANCEL); }

}  // namespace parcella
