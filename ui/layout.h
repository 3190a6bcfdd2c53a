// Layout arithmetic shared by the windows. Plain integer code with no
// Windows header, so it can be checked on any platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace parcella {

// A rectangle as left, top, width, height.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A length in 96-DPI units at `dpi`, rounded to the nearest pixel like
// MulDiv(value, dpi, 96).
constexpr int ScaleForDpi(int value, int dpi) {
  const std::int64_t product = static_cast<std::int64_t>(value) * dpi;
  return static_cast<int>(product >= 0 ? (product + 48) / 96 : (product - 48) / 96);
}

// Scales the edges rather than the sizes, so boxes that touch at 96 DPI
// still touch at any other resolution, without a gap or an overlap.
constexpr Box ScaleForDpi(const Box& box, int dpi) {
  const int left = ScaleForDpi(box.x, dpi);
  const int top = ScaleForDpi(box.y, dpi);
  return Box{left, top, ScaleForDpi(box.x + box.width, dpi) - left,
             ScaleForDpi(box.y + box.height, dpi) - top};
}

// `inner` given relative to `outer`, moved into outer's coordinates.
constexpr Box Offset(const Box& inner, const Box& outer) {
  return Box{outer.x + inner.x, outer.y + inner.y, inner.width, inner.height};
}

// One control of a window: its place relative to its container (0 = the
// client area, else the id of the control it sits in, a group box).
struct ControlPlace {
  int id;
  int container;
  Box box;
};

// The place of control `id` in client coordinates, its containers'
// offsets added; nothing for an id the layout does not hold.
constexpr std::optional<Box> ClientBox(int id, std::span<const ControlPlace> layout) {
  for (const ControlPlace& place : layout) {
    if (place.id != id) continue;
    if (place.container == 0) return place.box;
    const std::optional<Box> outer = ClientBox(place.container, layout);
    if (!outer) return std::nullopt;
    return Offset(place.box, *outer);
  }
  return std::nullopt;
}

// Where a window's frame of `width` by `height` pixels goes: centred on
// `around` (its owner, or a screen), then held inside `bounds` (a screen or
// its work area). A frame larger than the bounds keeps its left and top
// edges on them, so its caption and close box stay within reach. With
// `hold_horizontally` false only the top is held; the frame keeps its
// centred place across.
constexpr Box CentredFrame(int width, int height, const Box& around, const Box& bounds,
                           bool hold_horizontally = true) {
  int x = around.x + (around.width - width) / 2;
  int y = around.y + (around.height - height) / 2;
  if (hold_horizontally) x = std::max(bounds.x, std::min(x, bounds.x + bounds.width - width));
  y = std::max(bounds.y, std::min(y, bounds.y + bounds.height - height));
  return Box{x, y, width, height};
}

// A button image: its side, and its gap to the button's left edge.
inline constexpr int kButtonImageSize = 16;
inline constexpr int kButtonImageMargin = 4;

}  // namespace parcella
