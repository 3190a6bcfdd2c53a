#include "ui/button_image_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/caption.h"
#include "ui/layout.h"
#include "ui/text_win.h"

namespace parcella {
namespace {

// The format of a 32-bit picture whose first line is its top.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  return format;
}

// A button's list holds one picture per state of the button: normal, hot,
// pressed, disabled, default, stylus hot.
constexpr int kButtonStates = 6;
constexpr int kDisabledImage = 3;
// What a push button's frame and focus rectangle take on each side, 96-DPI units.
constexpr int kButtonEdge = 3;

// A disabled button's picture: the image in grey, half transparent.
// Works on the icon's own 32-bit pixels, so the soft edges stay soft.
void AddGreyed(HIMAGELIST list, HICON icon, int side) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return;
  const unique_hbitmap color(info.hbmColor);
  const unique_hbitmap mask(info.hbmMask);
  if (!color) return;

  BITMAPINFO format = TopDown32(side, side);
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
    pixel = ((alpha / 2) << 24) | (grey << 16) | (grey << 8) | grey;
  }
  void* bits = nullptr;
  const unique_hbitmap greyed(
      ::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!greyed || bits == nullptr) return;
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
  ::ImageList_Add(list, greyed.get(), nullptr);
}

// The picture's gaps to the button's edge and to the caption, in pixels.
// A caption too wide for the room beside the picture takes them first;
// one that does not fit beside the picture at all gets the whole button
// (nothing), as a cut-off caption would leave the button unreadable.
// The pixels of `button` left beside its caption and a picture `side`
// pixels wide; nothing when the caption cannot be measured.
std::optional<int> CaptionRoom(HWND button, int side, int dpi) {
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(button, WM_GETFONT, 0, 0));
  const std::optional<SIZE> text = TextExtent(button, font, ShownCaption(WindowText(button)));
  RECT client{};
  if (!text || !::GetClientRect(button, &client)) return std::nullopt;
  // The frame and the focus rectangle take a few pixels on either side.
  return client.right - 2 * ScaleForDpi(kButtonEdge, dpi) - side - static_cast<int>(text->cx);
}

RECT FullImageMargins(int dpi) { return RECT{ScaleForDpi(kButtonImageMargin, dpi), 0, ScaleForDpi(2, dpi), 0}; }

std::optional<RECT> ImageMargins(HWND button, int side, int dpi) {
  RECT margin = FullImageMargins(dpi);
  const std::optional<int> measured = CaptionRoom(button, side, dpi);
  if (!measured) return margin;
  const int room = *measured;
  if (room < 0) return std::nullopt;
  if (room >= margin.left + margin.right) return margin;
  margin.right = std::clamp(room / 3, 0, static_cast<int>(margin.right));
  margin.left = std::clamp(room - static_cast<int>(margin.right), 0, static_cast<int>(margin.left));
  return margin;
}

// A triangle pointing down, `width` pixels wide at the top, in `color`
// (COLORREF), on transparent pixels.
unique_hbitmap ArrowBitmap(int width, int height, COLORREF color) {
  BITMAPINFO format = TopDown32(width, height);
  void* bits = nullptr;
  unique_hbitmap bitmap(::CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return {};
  const std::uint32_t opaque = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
                               (static_cast<std::uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[y * width + x] = x >= y && x < width - y ? opaque : 0;
    }
  }
  return bitmap;
}

// An odd width, so that the tip is one pixel.
int ArrowWidth(int dpi) { return ScaleForDpi(5, dpi) | 1; }

RECT ArrowMargins(int dpi) { return RECT{ScaleForDpi(2, dpi), 0, ScaleForDpi(kButtonEdge + 1, dpi), 0}; }

}  // namespace

bool CaptionFitsBesideImage(HWND button, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  const RECT margin = FullImageMargins(scale);
  const std::optional<int> room = CaptionRoom(button, ScaleForDpi(kButtonImageSize, scale), scale);
  return room && *room >= margin.left + margin.right;
}

bool CaptionFitsBesideArrow(HWND button, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  const RECT margin = ArrowMargins(scale);
  const std::optional<int> room = CaptionRoom(button, ArrowWidth(scale), scale);
  return room && *room >= margin.left + margin.right;
}

unique_himagelist AttachDropDownArrow(HWND button, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  const int width = ArrowWidth(scale);
  const int height = (width + 1) / 2;
  unique_himagelist list(::ImageList_Create(width, height, ILC_COLOR32, kButtonStates, 0));
  if (!list) return {};
  for (int state = 0; state < kButtonStates; ++state) {
    const unique_hbitmap arrow =
        ArrowBitmap(width, height, ::GetSysColor(state == kDisabledImage ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    if (!arrow || ::ImageList_Add(list.get(), arrow.get(), nullptr) < 0) return {};
  }
  BUTTON_IMAGELIST image{};
  image.himl = list.get();
  image.uAlign = BUTTON_IMAGELIST_ALIGN_RIGHT;
  image.margin = ArrowMargins(scale);
  ::SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
  return list;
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
  unique_hicon icon(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON, side, side, 0)));
  if (!icon) return {};
  unique_himagelist list(::ImageList_Create(side, side, ILC_COLOR32, kButtonStates, 0));
  if (!list) return {};
  for (int state = 0; state < kButtonStates; ++state) {
    if (state == kDisabledImage) {
      AddGreyed(list.get(), icon.get(), side);
      if (::ImageList_GetImageCount(list.get()) == state) ::ImageList_AddIcon(list.get(), icon.get());
    } else {
      ::ImageList_AddIcon(list.get(), icon.get());
    }
  }
  image.himl = list.get();
  ::SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
  return list;
}

}  // namespace parcella
