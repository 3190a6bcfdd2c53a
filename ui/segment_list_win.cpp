#include "ui/segment_list_win.h"

#include <algorithm>
#include <utility>

#include "ui/layout.h"
#include "win32/handles_win.h"

namespace parcella {

void SegmentList::Clear() {
  batch_.Restart();
  ::SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  UpdateExtent();
}

void SegmentList::Add(std::wstring name) {
  batch_.Hold(std::move(name));
  ShowHeldIfDue();
}

void SegmentList::ShowHeld() { Append(batch_.Take()); }

void SegmentList::ShowHeldIfDue() {
  if (batch_.Due()) ShowHeld();
}

void SegmentList::SetItems(const std::vector<std::wstring>& items) {
  Clear();
  Append(items);
}

void SegmentList::ApplyDpi(UINT dpi) {
  dpi_ = dpi;
  UpdateExtent();
}

// With the list's drawing off while the items go in, its scroll bars are
// redrawn once for all of them.
void SegmentList::Append(const std::vector<std::wstring>& items) {
  if (items.empty()) return;
  // The list is not sorted: the new items follow the ones it has.
  const int first = static_cast<int>(::SendMessageW(list_, LB_GETCOUNT, 0, 0));
  ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  for (const std::wstring& item : items) {
    ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list_, nullptr, TRUE);
  UpdateExtent(first);
}

// Long paths (the merge lists full paths) can be scrolled into view. Only
// the items from `first` on are measured; the widest of those before it is
// widest_. Measuring every item again after every segment made a split of
// 99 segments measure nearly 5000 items, each a round trip to the window
// system under Wine. The items are measured in the font the list shows
// them in.
void SegmentList::UpdateExtent(int first) {
  const int count = static_cast<int>(::SendMessageW(list_, LB_GETCOUNT, 0, 0));
  const WindowDc dc(list_);
  if (!dc) return;
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(list_, WM_GETFONT, 0, 0));
  const SelectedObject selected(dc.get(), font);
  const int before = first > 0 ? widest_ : 0;
  int widest = before;
  std::wstring item;
  for (int i = first; i < count; ++i) {
    const LRESULT length = ::SendMessageW(list_, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length == LB_ERR) continue;
    item.assign(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(list_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc.get(), item.c_str(), static_cast<int>(length), &extent);
    widest = std::max(widest, static_cast<int>(extent.cx));
  }
  widest_ = widest;
  if (first > 0 && widest == before) return;
  const int padding = ScaleForDpi(6, static_cast<int>(dpi_));
  ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest > 0 ? widest + padding : 0), 0);
}

}  // namespace parcella
