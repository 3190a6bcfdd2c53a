// The text of the program's controls: the font the layouts were drawn for,
// a control's text, and how much room a text takes in a font.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win32/handles_win.h"

namespace parcella {

// Tahoma 8 pt at `dpi`: the font the layouts were drawn for (a 13-pixel
// line at 96 DPI). Null when it cannot be made; the controls then keep
// the system font.
unique_hfont DialogFont(UINT dpi);

std::wstring WindowText(HWND window);

// `text` in `font` on `control`: its width plus one pixel and the font's
// line height. Nothing when it cannot be measured.
std::optional<SIZE> TextExtent(HWND control, HFONT font, const std::wstring& text);

// The size of a static text's caption in `font` (null: the control's
// own), as TextExtent measures it.
std::optional<SIZE> TextSize(HWND label, HFONT font);

}  // namespace parcella
