/*
 * Asks the drop for its file count, then copies out each path in two calls, length first.
 */
#include "ui/dropped_files_win.h"

#include <shellapi.h>

#include <utility>

namespace parcella {

std::vector<std::wstring> DroppedPaths(unique_hdrop drop) {
  std::vector<std::wstring> paths;
  const UINT count = ::DragQueryFileW(drop.get(), 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = ::DragQueryFileW(drop.get(), i, nullptr, 0);
    // The reported length leaves out the terminating null: 10 characters need a buffer of 11, and
    // the resize cuts it back to 10.
    std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT copied = ::DragQueryFileW(drop.get(), i, path.data(), length + 1);
    path.resize(copied);
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace parcella
