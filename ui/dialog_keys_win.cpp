/*
 * Gives a window the keyboard handling of a dialog. TranslateDialogKeys acts on Enter, Escape, F1
 * and the underlined letters first and leaves the rest to IsDialogMessageW. Clicks are sent, not
 * posted, so the window has handled the command before the key is reported as taken. Enter and the
 * default frame both ask EnterButton, so they agree on the button.
 */
#include "ui/dialog_keys_win.h"

#include <commctrl.h>

#include <cwctype>

#include "ui/caption.h"
#include "ui/text_win.h"

namespace parcella {

bool IsPushButton(HWND window) noexcept {
  if (window == nullptr) return false;
  wchar_t name[16]{};
  if (::GetClassNameW(window, name, 16) == 0 || ::lstrcmpiW(name, WC_BUTTONW) != 0) return false;
  // The type is a number, not a set of flags: BS_AUTOCHECKBOX (3) contains the bit of
  // BS_DEFPUSHBUTTON (1), so the masked value is compared whole.
  const LONG_PTR type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

HWND EnterButton(HWND window, HWND focus, int default_id) noexcept {
  return IsPushButton(focus) && ::IsChild(window, focus) ? focus : ::GetDlgItem(window, default_id);
}

void PressButton(HWND window, HWND button) noexcept {
  if (button == nullptr || !::IsWindowEnabled(button)) return;
  ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

bool PressMnemonic(HWND window, wchar_t letter) {
  const wchar_t wanted = static_cast<wchar_t>(std::towupper(letter));
  // Mnemonic gives 0 for a caption without a letter, so a zero here would match such buttons.
  if (wanted == 0) return false;
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsPushButton(child) || Mnemonic(WindowText(child)) != wanted) continue;
    if (!::IsWindowEnabled(child) || !::IsWindowVisible(child)) continue;
    PressButton(window, child);
    return true;
  }
  return false;
}

void ShowDefaultButton(HWND window, HWND focus, int default_id) noexcept {
  const HWND chosen = EnterButton(window, focus, default_id);
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsPushButton(child)) continue;
    const bool is_default = (::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Only a button whose frame has to change gets the message, so repeated calls cause no
    // redrawing.
    if (is_default != (child == chosen)) {
      ::SendMessageW(child, BM_SETSTYLE, child == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

bool TranslateDialogKeys(HWND window, MSG& message, const DialogKeys& keys) {
  if (window == nullptr || (message.hwnd != window && !::IsChild(window, message.hwnd))) return false;
  const HWND focus = ::GetFocus();
  switch (message.message) {
    case WM_KEYDOWN:
      switch (message.wParam) {
        case VK_RETURN:
          PressButton(window, EnterButton(window, focus, keys.default_id));
          return true;
        case VK_ESCAPE:
          if (keys.escape) keys.escape(focus);
          return true;
        case VK_F1:
          if (keys.help) keys.help(focus);
          return true;
        default:
          break;
      }
      break;
    case WM_SYSCHAR:
      if (PressMnemonic(window, static_cast<wchar_t>(message.wParam))) return true;
      break;
    case WM_CHAR:
      // An edit field answers DLGC_WANTCHARS and keeps its letters; with the focus on a button,
      // "j" clicks "&Ja".
      if (focus != nullptr && !(::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) &&
          PressMnemonic(window, static_cast<wchar_t>(message.wParam))) {
        return true;
      }
      break;
    default:
      break;
  }
  // IsDialogMessageW dispatches what it accepts, so dispatching it again would deliver the message
  // twice.
  return ::IsDialogMessageW(window, &message) != FALSE;
}

}  // namespace parcella
