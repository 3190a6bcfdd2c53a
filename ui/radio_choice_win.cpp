#include "ui/radio_choice_win.h"

#include <cstddef>

namespace parcella {

void RadioChoice::Attach(std::initializer_list<HWND> buttons) { buttons_.assign(buttons); }

int RadioChoice::Index() const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (::SendMessageW(buttons_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  }
  return -1;
}

void RadioChoice::Select(int index) {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const bool chosen = index >= 0 && static_cast<std::size_t>(index) == i;
    ::SendMessageW(buttons_[i], BM_SETCHECK, chosen ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  UpdateTabStop();
}

HWND RadioChoice::Current() const {
  if (buttons_.empty()) return nullptr;
  const int index = Index();
  return buttons_[index < 0 ? 0 : static_cast<std::size_t>(index)];
}

void RadioChoice::UpdateTabStop() {
  const HWND stop = Current();
  for (const HWND button : buttons_) {
    const LONG_PTR style = ::GetWindowLongPtrW(button, GWL_STYLE);
    ::SetWindowLongPtrW(button, GWL_STYLE,
                        button == stop ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  }
}

// For the move the button is a plain radio button, whose check only its
// owner sets (the click it reports meanwhile checks nothing); whatever
// still changed the choice is put back afterwards.
void RadioChoice::FocusKeepingChoice(HWND control) {
  const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
  const bool automatic = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
  const int index = Index();
  if (automatic) ::SendMessageW(control, BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_RADIOBUTTON, FALSE);
  ::SetFocus(control);
  if (automatic) ::SendMessageW(control, BM_SETSTYLE, static_cast<WPARAM>(style), FALSE);
  if (Index() != index) Select(index);
}

}  // namespace parcella
