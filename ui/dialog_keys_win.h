// The keyboard of a window that works as a dialog: Enter, Escape, F1, the
// letters the buttons underline, and the default frame that shows which
// button Enter presses. The window's children count in the order of their
// creation, which is the tab order.
#pragma once

#include <windows.h>

#include <functional>

namespace parcella {

bool IsPushButton(HWND window) noexcept;

// The button Enter presses: the focused push button, else the window's
// default button `default_id`.
HWND EnterButton(HWND window, HWND focus, int default_id) noexcept;
// A click of `button` sent to `window`, unless the button is disabled.
void PressButton(HWND window, HWND button) noexcept;
// Clicks the first enabled, visible push button whose caption underlines
// `letter`; false when there is none.
bool PressMnemonic(HWND window, wchar_t letter);
// The default frame goes to the button Enter would press.
void ShowDefaultButton(HWND window, HWND focus, int default_id) noexcept;

// What a window does on the keys that are its own.
struct DialogKeys {
  int default_id;                          // the button Enter presses off a button
  std::function<void(HWND focus)> escape;  // may be empty
  std::function<void(HWND focus)> help;    // F1
};

// The keyboard of `window` for a message taken from the queue: Enter,
// Escape, F1, Alt with a letter (a letter alone on a control that takes
// no text), then Tab and the arrows of the dialog manager. True when the
// message has been handled and must not be dispatched.
bool TranslateDialogKeys(HWND window, MSG& message, const DialogKeys& keys);

}  // namespace parcella
