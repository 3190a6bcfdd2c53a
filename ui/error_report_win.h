// The default error report: what the user sees when an error leaves a
// command or the program's start-up. The program goes on afterwards.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace parcella {

// The error's own text with a full stop added when its last character
// sorts above "." (a text ending in "." or in a line break gets none).
std::wstring ErrorReportText(const std::exception& error);

// The program's message box with that text, the title "Parcella", an
// error icon and OK. `owner` may be null. Never raises, whatever it is
// shown.
void ShowErrorReport(HWND owner, const std::exception& error) noexcept;

// The same for the exception being handled, for use inside catch (...).
void ShowCurrentErrorReport(HWND owner) noexcept;

}  // namespace parcella
