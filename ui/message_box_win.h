// The program's own message box. The system's MessageBoxW labels its
// buttons in the language of the installed Windows; this one always shows
// the German captions the program's texts are written for. It keeps the
// shape of a system box where tools look for it: dialog class #32770, the
// text in a static control with id 0xFFFF, buttons with the ids IDOK,
// IDYES and IDNO.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace parcella {

enum class BoxIcon { Error, Information, Question };
enum class BoxButtons { Ok, YesNo };

struct MessageBoxRequest {
  std::wstring caption;
  std::wstring text;  // a lone "\r" breaks the line as "\r\n" does
  BoxIcon icon = BoxIcon::Information;
  BoxButtons buttons = BoxButtons::Ok;
  // Called for F1 while the box is up; empty: F1 does nothing.
  std::function<void()> on_help;
};

inline constexpr int kBoxTextId = 0xFFFF;
inline constexpr int kBoxIconId = 0x14;

// The text as the box shows it: every carriage return that no line feed
// follows becomes "\r\n", so the static control breaks the line there.
std::wstring BoxText(std::wstring_view text);

// Shows the box modally, centred on the owner's monitor (the primary one
// without an owner), and returns IDOK, IDYES or IDNO. Escape and the close
// box answer IDOK in an OK box and IDNO in a Yes/No box. Should the box
// fail to appear, the system's MessageBoxW asks instead. Never raises.
int ShowMessageBox(HWND owner, const MessageBoxRequest& request) noexcept;

}  // namespace parcella
