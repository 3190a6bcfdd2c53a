/*
 * Gives ordinary Win32 windows the behaviour of dialogs: fonts and frames for a DPI, keys, button
 * pictures and balloon hints. The message loop offers each message to the caller's function first
 * and dispatches only what that function leaves. Key translation handles Enter, Escape, F1 and
 * button letters itself and passes the rest to IsDialogMessageW. Enter and the default frame share
 * one choice of button, EnterButton, so that the two agree. Pictures are fitted to a button's
 * current font, size and caption, and hints must be added before they are placed.
 */
#include "ui/controls_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>

#include "ui/layout.h"

namespace parcella {
namespace {

constexpr int kFontPoints = 8;
constexpr const wchar_t* kFontFace = L"Tahoma";

constexpr int kHintDelay = 500;
constexpr int kHintWidth = 260;  // wrap width of a balloon's text, 96-DPI units

// A button's list holds one picture per state of the button: normal, hot,
// pressed, disabled, default, stylus hot.
constexpr int kButtonStates = 6;
// Counted from 0, so three pictures must already be in the list when the greyed one is added.
constexpr int kDisabledImage = 3;
// What a push button's frame and focus rectangle take on each side, 96-DPI units.
constexpr int kButtonEdge = 3;

// A disabled button's picture: the image in grey, half transparent.
// Works on the icon's own 32-bit pixels, so the soft edges stay soft.
void AddGreyed(HIMAGELIST list, HICON icon, int side) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return;
  // GetIconInfo creates both bitmaps for the caller, who must delete them; the mask is wrapped
  // only for that.
  const unique_hbitmap color(info.hbmColor);
  const unique_hbitmap mask(info.hbmMask);
  // A black-and-white icon has no colour bitmap. Like the other early returns, this adds nothing,
  // which the caller detects from the list's count.
  if (!color) return;

  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = side;
  // A negative height means the top row comes first. Reading and writing use the same format, so
  // the pixels can be copied straight across.
  format.bmiHeader.biHeight = -side;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
  int lines = 0;
  if (const WindowDc screen(nullptr); screen) {
    lines = ::GetDIBits(screen.get(), color.get(), 0, side, pixels.data(), &format, DIB_RGB_COLORS);
  }
  if (lines != side) return;

  for (std::uint32_t& pixel : pixels) {
    const std::uint32_t alpha = pixel >> 24;
    const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // Lighter grey from the brightness, on the button face's side.
    const std::uint32_t grey = 96 + ((r * 299 + g * 587 + b * 114) / 1000) * 5 / 8;
    // Black becomes 96 and white 96 + 255 * 5 / 8 = 255, so the grey stays within its byte and
    // cannot spill into the next channel. An alpha of 255 becomes 127, and 0 stays 0.
    pixel = ((alpha / 2) << 24) | (grey << 16) | (grey << 8) | grey;
  }
  void* bits = nullptr;
  const unique_hbitmap greyed(
      ::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!greyed || bits == nullptr) return;
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
  ::ImageList_Add(list, greyed.get(), nullptr);
}

// `text` in `font` on `control`: its width plus one pixel and the font's
// line height.
std::optional<SIZE> MeasureText(HWND control, HFONT font, const std::wstring& text) {
  const WindowDc dc(control);
  if (!dc) return std::nullopt;
  const SelectedObject selected(dc.get(), font);
  SIZE extent{};
  TEXTMETRICW metrics{};
  const bool measured = ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent) &&
                        ::GetTextMetricsW(dc.get(), &metrics);
  if (!measured) return std::nullopt;
  return SIZE{extent.cx + 1, metrics.tmHeight};
}

// A caption as it is drawn: "&" marks the next letter, "&&" is one "&".
std::wstring ShownCaption(std::wstring_view caption) {
  std::wstring shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Skipping the mark and then copying whatever follows covers both cases: "&Save" gives "Save"
    // and "A && B" gives "A & B". A final "&" has nothing after it and is kept.
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    shown.push_back(caption[i]);
  }
  return shown;
}

// The picture's gaps to the button's edge and to the caption, in pixels.
// A caption too wide for the room beside the picture takes them first;
// one that does not fit beside the picture at all gets the whole button
// (nothing), as a cut-off caption would leave the button unreadable.
std::optional<RECT> ImageMargins(HWND button, int side, int dpi) {
  RECT margin{ScaleForDpi(kButtonImageMargin, dpi), 0, ScaleForDpi(2, dpi), 0};
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0));
  const std::optional<SIZE> text = MeasureText(button, font, ShownCaption(WindowText(button)));
  RECT client{};
  // Without measurements the full margins are used; the picture is not dropped on a guess.
  if (!text || !::GetClientRect(button, &client)) return margin;
  // The frame and the focus rectangle take a few pixels on either side.
  const int room = client.right - 2 * ScaleForDpi(kButtonEdge, dpi) - side - static_cast<int>(text->cx);
  if (room < 0) return std::nullopt;
  if (room >= margin.left + margin.right) return margin;
  // Here the room is at least 0 but less than both margins together. A third goes to the caption
  // side and the rest to the edge, each capped at its full margin: 3 pixels of room give at most 1
  // and 2. The sum never exceeds the room.
  margin.right = std::clamp(room / 3, 0, static_cast<int>(margin.right));
  margin.left = std::clamp(room - static_cast<int>(margin.right), 0, static_cast<int>(margin.left));
  return margin;
}

}  // namespace

unique_hfont DialogFont(UINT dpi) {
  LOGFONTW font{};
  // A negative height asks for the character height without the internal leading. At 96 DPI, 8 *
  // 96 / 72 = 10.67 is rounded to 11; at 144 DPI it is 16.
  font.lfHeight = -::MulDiv(kFontPoints, static_cast<int>(dpi), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  ::wcscpy_s(font.lfFaceName, kFontFace);
  return unique_hfont(::CreateFontIndirectW(&font));
}

SIZE FrameSize(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  // The client size is scaled first, then the borders for the same DPI are added around it. That
  // moves left and top below zero, hence the differences in the result. No menu bar is counted.
  RECT frame{0, 0, ScaleForDpi(client_width, scale), ScaleForDpi(client_height, scale)};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

std::wstring WindowText(HWND window) {
  // The extra character is for the terminating null, which GetWindowTextW counts in the buffer
  // size. The reported length may exceed the real one, so the text is then cut to what was
  // actually copied; a failure gives an empty string.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::optional<SIZE> TextSize(HWND label, HFONT font) { return MeasureText(label, font, WindowText(label)); }

bool IsPushButton(HWND window) noexcept {
  if (window == nullptr) return false;
  wchar_t name[16]{};
  if (::GetClassNameW(window, name, 16) == 0 || ::lstrcmpiW(name, WC_BUTTONW) != 0) return false;
  // Check boxes, radio buttons and group boxes share the class "Button"; only the type bits tell
  // them apart, and the mask removes the layout flags stored beside them.
  const LONG_PTR type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

wchar_t Mnemonic(std::wstring_view caption) noexcept {
  // A pair is stepped over whole, so its second "&" cannot be taken for a mark: "R&&D &Open" gives
  // O. The loop stops one short of the end because a mark needs a letter after it.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towupper(caption[i + 1]));
  }
  return 0;
}

HWND EnterButton(HWND window, HWND focus, int default_id) noexcept {
  // A focused push button inside the window wins over the default one. A null focus is ruled out
  // by IsPushButton before IsChild sees it; the result is null if the default id does not exist
  // either.
  return IsPushButton(focus) && ::IsChild(window, focus) ? focus : ::GetDlgItem(window, default_id);
}

void PressButton(HWND window, HWND button) noexcept {
  // Covers a missing default button as well as a disabled one. The command is sent, not posted, so
  // the window's handler has finished when this returns and may have destroyed the button.
  if (button == nullptr || !::IsWindowEnabled(button)) return;
  ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

bool PressMnemonic(HWND window, wchar_t letter) {
  const wchar_t wanted = static_cast<wchar_t>(std::towupper(letter));
  // Mnemonic returns 0 for a caption without a mark, so a wanted 0 would press the first such
  // button.
  if (wanted == 0) return false;
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsPushButton(child) || Mnemonic(WindowText(child)) != wanted) continue;
    // The search goes on past a disabled or hidden button, so that a usable one with the same
    // letter further on can still be pressed.
    if (!::IsWindowEnabled(child) || !::IsWindowVisible(child)) continue;
    PressButton(window, child);
    return true;
  }
  return false;
}

void ShowDefaultButton(HWND window, HWND focus, int default_id) noexcept {
  const HWND chosen = EnterButton(window, focus, default_id);
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsPushButton(child)) continue;
    const bool is_default = (::GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // Only buttons whose state differs are restyled, which spares the others a redraw when the
    // focus moves.
    if (is_default != (child == chosen)) {
      ::SendMessageW(child, BM_SETSTYLE, child == chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

bool TranslateDialogKeys(HWND window, MSG& message, const DialogKeys& keys) {
  // Messages for other windows are left to the caller's loop, which has to dispatch them.
  if (window == nullptr || (message.hwnd != window && !::IsChild(window, message.hwnd))) return false;
  const HWND focus = ::GetFocus();
  switch (message.message) {
    case WM_KEYDOWN:
      switch (message.wParam) {
        // These three keys count as handled even when nothing was pressed or called. Otherwise
        // IsDialogMessageW would turn Enter and Escape into IDOK and IDCANCEL commands. It also
        // means that no control in the window receives them as key presses through this path.
        case VK_RETURN:
          PressButton(window, EnterButton(window, focus, keys.default_id));
          return true;
        case VK_ESCAPE:
          if (keys.escape) keys.escape(focus);
          return true;
        case VK_F1:
          if (keys.help) keys.help(focus);
          return true;
        default:
          break;
      }
      break;
    // Alt with a letter arrives here. Without a matching button it goes on to IsDialogMessageW,
    // which also knows the mnemonics of labels.
    case WM_SYSCHAR:
      if (PressMnemonic(window, static_cast<wchar_t>(message.wParam))) return true;
      break;
    case WM_CHAR:
      // A letter without Alt presses a button only if the focused control does not want characters
      // itself; an edit box does, so typing stays in it.
      if (focus != nullptr && !(::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) &&
          PressMnemonic(window, static_cast<wchar_t>(message.wParam))) {
        return true;
      }
      break;
    default:
      break;
  }
  // IsDialogMessageW also dispatches the messages it handles, so after true the caller must not
  // dispatch this one again.
  return ::IsDialogMessageW(window, &message) != FALSE;
}

void RunMessages(const std::function<bool(MSG&)>& pre_translate, const std::function<bool()>& done, QueueWait wait,
                 bool repost_quit) {
  MSG message;
  // The condition is checked between messages, not while GetMessageW waits, so whatever fulfils it
  // must come about through a message. Without a condition the loop runs until a quit, an error
  // or, when not waiting, an empty queue.
  while (!done || !done()) {
    bool quit = false;
    if (wait == QueueWait::ForMore) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      // An error leaves no valid message to dispatch, and -1 would pass for true in a plain test.
      if (got == -1) return;
      quit = got == 0;
    } else {
      if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
      // PeekMessageW reports WM_QUIT like any other message, whereas GetMessageW signals it by
      // returning 0.
      quit = message.message == WM_QUIT;
    }
    if (quit) {
      // The quit has already been taken off the queue. A nested loop has to post it again with its
      // exit code, or the outer loop would never see it.
      if (repost_quit) ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (pre_translate(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

unique_himagelist AttachButtonImage(HWND button, HINSTANCE instance, int icon_id, UINT dpi) {
  const int side = ScaleForDpi(kButtonImageSize, static_cast<int>(dpi));
  BUTTON_IMAGELIST image{};
  image.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
  const std::optional<RECT> margin = ImageMargins(button, side, static_cast<int>(dpi));
  if (!margin) {
    ::SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));  // none, or no more
    return {};
  }
  image.margin = *margin;
  // The icon is needed only while the list is filled, as the list keeps its own copy of the
  // picture; it is freed on return.
  unique_hicon icon(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON, side, side, 0)));
  if (!icon) return {};
  unique_himagelist list(::ImageList_Create(side, side, ILC_COLOR32, kButtonStates, 0));
  if (!list) return {};
  for (int state = 0; state < kButtonStates; ++state) {
    if (state == kDisabledImage) {
      AddGreyed(list.get(), icon.get(), side);
      // A count still equal to the index means AddGreyed added nothing. The plain icon then fills
      // the place; otherwise the following pictures would move up and the default state's would
      // show for disabled.
      if (::ImageList_GetImageCount(list.get()) == state) ::ImageList_AddIcon(list.get(), icon.get());
    } else {
      ::ImageList_AddIcon(list.get(), icon.get());
    }
  }
  image.himl = list.get();
  ::SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
  return list;
}

void BalloonHints::Add(HWND window, int control_id, std::wstring_view hint) {
  // "Open|Shows a file" becomes the title "Open" and the text "Shows a file"; further bars stay in
  // the text.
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
  if (tip == nullptr) return;
  ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(kHintDelay, 0));
  ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(shown_ms_, 0));
  ::SendMessageW(tip, TTM_SETTITLEW, TTI_NONE, reinterpret_cast<LPARAM>(title.c_str()));

  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The id of this first tool is the control's window handle, and the tooltip subclasses that
  // control to see its mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(window, control_id));
  tool.lpszText = text.data();
  ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // The second tool has a plain number as its id and no subclassing. Its rectangle is still empty,
  // so it reacts only after Place has set the area and Relay passes on the mouse.
  tool.uFlags = 0;
  tool.uId = static_cast<UINT_PTR>(control_id);
  ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  tips_.emplace_back(control_id, tip);
}

void BalloonHints::Place(HWND window, UINT dpi) const {
  const int width = ScaleForDpi(kHintWidth, static_cast<int>(dpi));
  for (const auto& [id, tip] : tips_) {
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, width);
    // The control's rectangle comes in screen coordinates, while a tool's area is in client
    // coordinates of its window; both corners are mapped. This must be repeated after each move.
    RECT area{};
    ::GetWindowRect(::GetDlgItem(window, id), &area);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&area), 2);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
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
  const DWORD position = ::GetMessagePos();
  // The halves are read as signed numbers, since screen coordinates left of or above the primary
  // monitor are negative.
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
