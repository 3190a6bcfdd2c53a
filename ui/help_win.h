// Shows a topic of the compiled help file in the HTML Help viewer.
#pragma once

#include <windows.h>

#include <string>

namespace parcella {

// Opens the page for `context` of `help_file` (a .chm); a context without a
// page of its own opens the contents page. `owner` may be null. Never
// raises; a missing file or viewer is the viewer's to report.
void ShowHelpTopic(HWND owner, const std::wstring& help_file, int context) noexcept;

}  // namespace parcella
