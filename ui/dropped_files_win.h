// Files dropped on a window from the Explorer (WM_DROPFILES).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32/handles_win.h"

namespace parcella {

// The paths of a drop, in the order the Explorer gives them. The drop is
// released once they have been read.
std::vector<std::wstring> DroppedPaths(unique_hdrop drop);

}  // namespace parcella
