// The about dialog's layout. Plain code with no Windows header, so it can
// be checked on any platform.
#pragma once

#include "resources/resource.h"
#include "ui/layout.h"

namespace parcella {

// The client area in 96-DPI units.
inline constexpr int kInfoClientWidth = 434;
inline constexpr int kInfoClientHeight = 143;
inline constexpr int kInfoStatusHeight = 19;

// A label's box is the room it may take: its corner, one line, and the
// width to the client area's right edge. It takes the size of its text
// within that room.
constexpr Box InfoLabel(int x, int y) { return Box{x, y, kInfoClientWidth - x, 13}; }

inline constexpr ControlPlace kInfoLayout[] = {
    // The four lines of text, top to bottom.
    {IDC_INFO_VERSIONLABEL, 0, InfoLabel(29, 7)},
    {IDC_INFO_DATUMLABEL, 0, InfoLabel(29, 28)},
    {IDC_INFO_COPYRIGHTLABEL, 0, InfoLabel(29, 47)},
    {IDC_INFO_HOMEPAGELABEL, 0, InfoLabel(29, 68)},
    // The buttons in one row below them.
    {IDC_INFO_OKBUT, 0, {5, 93, 56, 27}},
    {IDC_INFO_GETNEWVERSION, 0, {72, 93, 91, 27}},
    {IDC_INFO_HOMEPAGEBUT, 0, {171, 93, 83, 27}},
    {IDC_INFO_EMAILBUT, 0, {266, 93, 67, 27}},
    {IDC_INFO_SPENDENBUTTON, 0, {346, 93, 75, 27}},
    // The status bar along the bottom.
    {IDC_INFO_STATUSBAR, 0, {0, kInfoClientHeight - kInfoStatusHeight, kInfoClientWidth, kInfoStatusHeight}},
};

}  // namespace parcella
