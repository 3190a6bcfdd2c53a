/*
 * Creates one tooltip window per control and remembers it in a list that the later calls walk.
 * Adding a hint registers two tools on its tooltip: the control itself and an area of the parent
 * window, which stays empty until Place fills it in. Place therefore has to follow the adding, and
 * Relay feeds the area tools with the parent's mouse messages.
 */
#include "ui/balloon_hints_win.h"

#include <commctrl.h>
#include <windowsx.h>

#include <string>

#include "ui/layout.h"

namespace parcella {
namespace {

constexpr int kHintDelay = 500;
constexpr int kHintWidth = 260;  // wrap width of a balloon's text, 96-DPI units

}  // namespace

void BalloonHints::Add(HWND window, int control_id, std::wstring_view hint) {
  // Only the first bar splits: "Save|A|B" gives the title "Save" and the text "A|B". Without a
  // bar, find returns npos and the substr below takes the whole hint.
  const std::size_t bar = hint.find(L'|');
  const std::wstring title(hint.substr(0, bar));
  // A balloon without text does not open; a hint that is all title gets
  // a blank line under it.
  std::wstring text = bar == std::wstring_view::npos ? L" " : std::wstring(hint.substr(bar + 1));

  const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE));
  const HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_BALLOON | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance,
                                     nullptr);
  // No entry is added to tips_, so Place and Relay never meet a null tooltip.
  if (tip == nullptr) return;
  ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(kHintDelay, 0));
  ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(shown_ms_, 0));
  ::SendMessageW(tip, TTM_SETTITLEW, TTI_NONE, reinterpret_cast<LPARAM>(title.c_str()));

  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(window, control_id));
  tool.lpszText = text.data();
  ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // Without TTF_IDISHWND the id is a plain number, and without TTF_SUBCLASS this tool gets the
  // mouse only through Relay.
  tool.uFlags = 0;
  tool.uId = static_cast<UINT_PTR>(control_id);
  ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  tips_.emplace_back(control_id, tip);
}

void BalloonHints::Place(HWND window, UINT dpi) const {
  const int width = ScaleForDpi(kHintWidth, static_cast<int>(dpi));
  for (const auto& [id, tip] : tips_) {
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, width);
    RECT area{};
    ::GetWindowRect(::GetDlgItem(window, id), &area);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&area), 2);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    // Window and id must match the second tool from Add; the first follows its control's window
    // and needs no rectangle.
    tool.uId = static_cast<UINT_PTR>(id);
    tool.rect = area;
    ::SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void BalloonHints::Relay(HWND window, UINT message, WPARAM wparam, LPARAM lparam) const noexcept {
  MSG relayed{};
  relayed.hwnd = window;
  relayed.message = message;
  relayed.wParam = wparam;
  relayed.lParam = lparam;
  relayed.time = static_cast<DWORD>(::GetMessageTime());
  // The position is packed as two signed 16-bit halves in screen coordinates, so x can be negative
  // on a monitor left of the primary one.
  const DWORD position = ::GetMessagePos();
  relayed.pt = POINT{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  for (const auto& hint : tips_) {
    ::SendMessageW(hint.second, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
  }
}

bool BalloonHints::IsMouseMessage(UINT message) noexcept {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return true;
    default:
      return false;
  }
}

}  // namespace parcella
