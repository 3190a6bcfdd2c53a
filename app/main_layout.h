// The main window's layout. Plain code with no Windows header, so it can be
// checked on any platform.
#pragma once

#include <optional>
#include <span>

#include "resources/resource.h"
#include "ui/layout.h"

namespace parcella {

// The client area in 96-DPI units.
inline constexpr int kMainClientWidth = 446;
inline constexpr int kMainClientHeight = 479;

// Every button of the command column has the same size and left edge.
inline constexpr int kButtonLeft = 13;
inline constexpr int kButtonWidth = 116;
inline constexpr int kButtonHeight = 28;

constexpr Box CommandButton(int top) { return Box{kButtonLeft, top, kButtonWidth, kButtonHeight}; }

// All controls are children of the window itself, so the dialog manager
// sees them as one tab sequence; the groups only frame them.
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
    // The size field's menu: in the room to the field's right, its right
    // edge that of the command buttons, as high as the field.
    {IDC_SIZEMENU, IDC_GROUPBOX1, {65, 379, 64, 21}},
    {IDC_EINHEIT, IDC_GROUPBOX1, {13, 412, 116, 43}},
    // The unit's two choices side by side, below the group's caption.
    {IDC_EINHEIT_KBYTE, IDC_EINHEIT, {8, 18, 50, 17}},
    {IDC_EINHEIT_MBYTE, IDC_EINHEIT, {61, 18, 50, 17}},
};

// The place of control `id` in client coordinates at 96 DPI, its groups'
// offsets added; nothing for an id the layout does not hold.
constexpr std::optional<Box> MainClientBox(int id, std::span<const ControlPlace> layout = kMainLayout) {
  return ClientBox(id, layout);
}

// The same in pixels at `dpi`.
constexpr std::optional<Box> MainClientBox(int id, int dpi) {
  const std::optional<Box> box = MainClientBox(id);
  if (!box) return std::nullopt;
  return ScaleForDpi(*box, dpi);
}

}  // namespace parcella
