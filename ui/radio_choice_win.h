// A choice among a few automatic radio buttons of a window (the unit of the
// segment size): which one is checked, a check set from outside, the tab
// stop on the checked button as in any dialog, and a focus that moves onto
// a button without choosing it. It borrows the buttons from their window,
// which owns them.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

namespace parcella {

class RadioChoice {
 public:
  // The buttons, in the order of their indexes, once the window has made
  // them.
  void Attach(std::initializer_list<HWND> buttons);

  // The index of the first checked button; -1 when none is.
  int Index() const;
  // Checks button `index` alone (none, for an index out of range) and
  // moves the tab stop to it.
  void Select(int index);
  // The checked button, else the first: where Tab enters the choice.
  HWND Current() const;
  // A click has checked a button: the tab stop follows it.
  void UpdateTabStop();
  // Gives `control`, a button of the choice or any other, the focus.
  // Windows checks an automatic radio button that gains the focus other
  // than by the mouse, which would choose a unit merely by focusing the
  // choice to ask for one; here the choice stays as it was.
  void FocusKeepingChoice(HWND control);

 private:
  std::vector<HWND> buttons_;
};

}  // namespace parcella
