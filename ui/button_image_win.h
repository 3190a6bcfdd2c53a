// The pictures beside the captions of the program's push buttons.
#pragma once

#include <windows.h>

#include "win32/handles_win.h"

namespace parcella {

// Gives `button` the icon resource `icon_id` at the button image size for
// `dpi`, one picture per button state, the disabled one greyed. The button
// only borrows the list: keep the result as long as the button shows it.
// Null (and the button without a picture) when the icon cannot be loaded.
// The button's font, size and caption must be set first: a caption that
// is tight beside the picture narrows the picture's margins, and one that
// cannot fit beside it at all leaves the button without a picture (null).
unique_himagelist AttachButtonImage(HWND button, HINSTANCE instance, int icon_id, UINT dpi);

// Gives `button` a small arrow pointing down at the right of its caption,
// drawn for `dpi` in the colour of button text (grey while disabled): the
// sign of a button that opens a menu. Keep the result as long as the
// button shows it; null when it cannot be made.
unique_himagelist AttachDropDownArrow(HWND button, UINT dpi);

// Whether the caption of `button` (font, size and caption set) fits beside
// a button picture, or beside the drop-down arrow, at `dpi` with the full
// gaps: what the windows' captions are chosen for in every language.
bool CaptionFitsBesideImage(HWND button, UINT dpi);
bool CaptionFitsBesideArrow(HWND button, UINT dpi);

}  // namespace parcella
