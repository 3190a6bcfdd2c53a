// The list of the segments a run wrote or read: a list box that takes the
// names a copy adds in batches (ListBatch) and can be scrolled sideways to
// its widest item. It borrows a list box of its window, which owns it.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/list_batch.h"

namespace parcella {

class SegmentList {
 public:
  // The list box it fills, once the window has made it.
  void Attach(HWND list) noexcept { list_ = list; }
  HWND hwnd() const noexcept { return list_; }

  // Empties the list; names held back are dropped.
  void Clear();
  // A name a copy adds: held back until a batch is due.
  void Add(std::wstring name);
  // Shows the names held back, now or when their batch is due.
  void ShowHeld();
  void ShowHeldIfDue();
  // The list holds `items` and nothing else.
  void SetItems(const std::vector<std::wstring>& items);
  // The list's font and resolution have changed: its scroll width is
  // measured again.
  void ApplyDpi(UINT dpi);

 private:
  void Append(const std::vector<std::wstring>& items);
  // The list's scroll width, measuring its items from `first` on.
  void UpdateExtent(int first = 0);

  HWND list_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  // The list's items a copy adds appear a few times a second, not one by one.
  ListBatch batch_{std::chrono::milliseconds(200)};
  int widest_ = 0;  // pixels of the widest item in the list, as last measured
};

}  // namespace parcella
