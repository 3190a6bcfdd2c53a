// Layout and progress arithmetic of the windows. Plain integer code with no
// Windows header, so it can be checked on any platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "resources/resource.h"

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

// ---- The main window, in 96-DPI units ----

inline constexpr int kMainClientWidth = 446;
inline constexpr int kMainClientHeight = 479;

// One control of the main window: its place relative to its container
// (0 = the client area, else the id of the group it sits in). All controls
// are children of the window itself, so the dialog manager sees them as one
// tab sequence; the groups only frame them.
struct ControlPlace {
  int id;
  int container;
  Box box;
};

// Every button of the command column has the same size and left edge.
inline constexpr int kButtonLeft = 13;
inline constexpr int kButtonWidth = 116;
inline constexpr int kButtonHeight = 28;
// The button image: its side, and its gap to the button's left edge.
inline constexpr int kButtonImageSize = 16;
inline constexpr int kButtonImageMargin = 4;

constexpr Box CommandButton(int top) { return Box{kButtonLeft, top, kButtonWidth, kButtonHeight}; }

inline constexpr ControlPlace kMainLayout[] = {
    // The three regions: the command column, the list beside it and the
    // progress bar along the bottom.
    {IDC_GROUPBOX1, 0, {0, 0, 144, 462}},
    {IDC_LISTE, 0, {144, 0, 302, 462}},
    {IDC_PROGRESS, 0, {0, 462, 446, 17}},
    // The command column, top to bottom.
    {IDC_BITBTN2, IDC_GROUPBOX1, CommandButton(15)},
    {IDC_SPLITBUT, IDC_GROUPBOX1, CommandButton(57)},
    {IDC_MERGEBUT, IDC_GROUPBOX1, CommandButton(100)},
    {IDC_BATCHFILEBUTTON, IDC_GROUPBOX1, CommandButton(143)},
    {IDC_INSTALLBUTTON, IDC_GROUPBOX1, CommandButton(184)},
    {IDC_GELPBUT, IDC_GROUPBOX1, CommandButton(228)},
    {IDC_BITBTN1, IDC_GROUPBOX1, CommandButton(271)},
    {IDC_BEENDENBUTTON, IDC_GROUPBOX1, CommandButton(315)},
    {IDC_LABEL1, IDC_GROUPBOX1, {13, 360, 113, 13}},
    {IDC_SEGMENTSIZE, IDC_GROUPBOX1, {13, 379, 48, 21}},
    {IDC_EINHEIT, IDC_GROUPBOX1, {13, 412, 116, 43}},
    // The unit's two choices side by side, below the group's caption.
    {IDC_EINHEIT_KBYTE, IDC_EINHEIT, {8, 18, 50, 17}},
    {IDC_EINHEIT_MBYTE, IDC_EINHEIT, {61, 18, 50, 17}},
};

// The place of control `id` in client coordinates at 96 DPI, its groups'
// offsets added; nothing for an id the layout does not hold.
constexpr std::optional<Box> MainClientBox(int id, std::span<const ControlPlace> layout = kMainLayout) {
  for (const ControlPlace& place : layout) {
    if (place.id != id) continue;
    if (place.container == 0) return place.box;
    const std::optional<Box> outer = MainClientBox(place.container, layout);
    if (!outer) return std::nullopt;
    return Offset(place.box, *outer);
  }
  return std::nullopt;
}

// The same in pixels at `dpi`.
constexpr std::optional<Box> MainClientBox(int id, int dpi) {
  const std::optional<Box> box = MainClientBox(id);
  if (!box) return std::nullopt;
  return ScaleForDpi(*box, dpi);
}

// The size field takes a whole number: digits, and one sign "+" or "-" as
// the first character only. An empty text and a lone sign are allowed, so
// the user can type the number in steps; both count as 0.
constexpr bool IsSizeFieldText(std::wstring_view text) {
  if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// A progress bar's range and position for 64-bit counts: both are shifted
// right until the total fits the bar's 32-bit range. The position is held
// to 0..total. A total of 0 or less shows an empty bar on the range 0..1.
struct BarState {
  std::int32_t max = 1;
  std::int32_t position = 0;
};

constexpr BarState ToBar(std::int64_t done, std::int64_t total) {
  if (total <= 0) return BarState{};
  int shift = 0;
  while ((total >> shift) > std::numeric_limits<std::int32_t>::max()) ++shift;
  const std::int64_t held = std::clamp<std::int64_t>(done, 0, total);
  return BarState{static_cast<std::int32_t>(total >> shift),
                  static_cast<std::int32_t>(held >> shift)};
}

}  // namespace parcella
