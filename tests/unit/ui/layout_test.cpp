#include "app/main_layout.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "about/info_layout.h"
#include "ui/caption.h"
#include "ui/progress_bar.h"
#include "ui/size_field.h"

namespace parcella {
namespace {

constexpr int kDpis[] = {96, 97, 113, 120, 144, 168, 192, 240, 288};

bool Overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const Box& box) {
  return std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) +
         "x" + std::to_string(box.height);
}

TEST(Layout, NeighbouringBoxesStillTouchAtAnyDpi) {
  // The group box and the list side by side, the progress bar below them.
  const Box left{0, 0, 144, 462}, right{144, 0, 302, 462}, bar{0, 462, 446, 17};
  for (const int dpi : kDpis) {
    const Box l = ScaleForDpi(left, dpi), r = ScaleForDpi(right, dpi), b = ScaleForDpi(bar, dpi);
    EXPECT_EQ(l.x + l.width, r.x) << dpi;
    EXPECT_EQ(l.y + l.height, b.y) << dpi;
    EXPECT_EQ(r.x + r.width, b.x + b.width) << dpi;
    EXPECT_EQ(b.y + b.height, ScaleForDpi(479, dpi)) << dpi;
  }
  EXPECT_EQ(ScaleForDpi(446, 144), 669);
}

// The places the window is built from, in client coordinates at 96 DPI.
TEST(Layout, MainWindowControlsSitWhereTheTableSays) {
  struct Case {
    int id;
    Box box;
  };
  const Case cases[] = {
      {IDC_GROUPBOX1, {0, 0, 144, 462}},
      {IDC_LISTE, {144, 0, 302, 462}},
      {IDC_PROGRESS, {0, 462, 446, 17}},
      {IDC_BITBTN2, {13, 15, 116, 28}},
      {IDC_SPLITBUT, {13, 57, 116, 28}},
      {IDC_MERGEBUT, {13, 100, 116, 28}},
      {IDC_BATCHFILEBUTTON, {13, 143, 116, 28}},
      {IDC_INSTALLBUTTON, {13, 184, 116, 28}},
      {IDC_GELPBUT, {13, 228, 116, 28}},
      {IDC_BITBTN1, {13, 271, 116, 28}},
      {IDC_BEENDENBUTTON, {13, 315, 116, 28}},
      {IDC_LABEL1, {13, 360, 113, 13}},
      {IDC_SEGMENTSIZE, {13, 379, 48, 21}},
      {IDC_EINHEIT, {13, 412, 116, 43}},
      {IDC_EINHEIT_KBYTE, {21, 430, 50, 17}},
      {IDC_EINHEIT_MBYTE, {74, 430, 50, 17}},
      {IDC_SIZEMENU, {65, 379, 64, 21}},
  };
  for (const Case& c : cases) {
    const std::optional<Box> box = MainClientBox(c.id);
    ASSERT_TRUE(box) << c.id;
    EXPECT_EQ(Describe(*box), Describe(c.box)) << c.id;
  }
  EXPECT_FALSE(MainClientBox(0));
  EXPECT_FALSE(MainClientBox(IDC_EINHEIT_MBYTE + 100));
}

// Children move with their group: a control inside a group box that does
// not sit at the window's origin lands offset by the group's place.
TEST(Layout, GroupOffsetsAddUp) {
  const ControlPlace nested[] = {
      {1, 0, {10, 20, 200, 100}},
      {2, 1, {5, 6, 50, 40}},
      {3, 2, {1, 2, 10, 10}},
      {4, 9, {0, 0, 1, 1}},  // its group is missing
  };
  EXPECT_EQ(Describe(*MainClientBox(2, nested)), Describe({15, 26, 50, 40}));
  EXPECT_EQ(Describe(*MainClientBox(3, nested)), Describe({16, 28, 10, 10}));
  EXPECT_FALSE(MainClientBox(4, nested));
}

// At every resolution: each control inside its container and inside the
// client area, and no two controls of one container overlapping.
void ExpectTidyAtAnyDpi(std::span<const ControlPlace> layout, int client_width, int client_height) {
  const auto at = [layout](int id, int dpi) { return ScaleForDpi(*ClientBox(id, layout), dpi); };
  for (const int dpi : kDpis) {
    const Box client = ScaleForDpi(Box{0, 0, client_width, client_height}, dpi);
    for (const ControlPlace& place : layout) {
      const Box box = at(place.id, dpi);
      EXPECT_TRUE(Inside(box, client)) << place.id << " at " << dpi << ": " << Describe(box);
      if (place.container != 0) {
        const Box group = at(place.container, dpi);
        EXPECT_TRUE(Inside(box, group)) << place.id << " at " << dpi << ": " << Describe(box);
      }
      for (const ControlPlace& other : layout) {
        if (&other >= &place || other.container != place.container) continue;
        EXPECT_FALSE(Overlap(box, at(other.id, dpi))) << place.id << " and " << other.id << " at " << dpi;
      }
    }
  }
}

TEST(Layout, NothingOverlapsOrLeavesItsGroupAtAnyDpi) {
  ExpectTidyAtAnyDpi(kMainLayout, kMainClientWidth, kMainClientHeight);
}

// The size field's menu button sits in the room right of the size field:
// inside the command column, clear of every other control (the column's
// frame aside), its right edge that of the command buttons, as high as the
// size field. In pixels at the two resolutions the screenshots are taken at.
TEST(Layout, SizeMenuButtonFitsBesideTheSizeField) {
  for (const int dpi : kDpis) {
    const Box button = *MainClientBox(IDC_SIZEMENU, dpi);
    EXPECT_TRUE(Inside(button, *MainClientBox(IDC_GROUPBOX1, dpi))) << dpi << ": " << Describe(button);
    for (const ControlPlace& other : kMainLayout) {
      if (other.id == IDC_SIZEMENU || other.id == IDC_GROUPBOX1) continue;
      EXPECT_FALSE(Overlap(button, *MainClientBox(other.id, dpi))) << other.id << " at " << dpi;
    }
    const Box command = *MainClientBox(IDC_BEENDENBUTTON, dpi);
    const Box field = *MainClientBox(IDC_SEGMENTSIZE, dpi);
    EXPECT_EQ(button.x + button.width, command.x + command.width) << dpi;
    EXPECT_EQ(button.y, field.y) << dpi;
    EXPECT_EQ(button.height, field.height) << dpi;
    EXPECT_GT(button.x, field.x + field.width) << dpi;
  }
  EXPECT_EQ(Describe(*MainClientBox(IDC_SIZEMENU, 96)), Describe({65, 379, 64, 21}));
  EXPECT_EQ(Describe(*MainClientBox(IDC_SIZEMENU, 144)), Describe({98, 569, 96, 31}));
}

// The about dialog: its four lines of text, the row of buttons and the
// status bar, each with its own room.
TEST(Layout, AboutDialogControlsStayApartAtAnyDpi) {
  ExpectTidyAtAnyDpi(kInfoLayout, kInfoClientWidth, kInfoClientHeight);
  for (const int dpi : kDpis) {
    const Box status = ScaleForDpi(*ClientBox(IDC_INFO_STATUSBAR, kInfoLayout), dpi);
    EXPECT_EQ(status.y + status.height, ScaleForDpi(kInfoClientHeight, dpi)) << dpi;
    EXPECT_EQ(status.width, ScaleForDpi(kInfoClientWidth, dpi)) << dpi;
  }
}

// A window's frame centred on its owner or its screen and held inside the
// work area; the numbers are pixels.
TEST(Layout, CentredFrameStaysWithinReach) {
  struct Case {
    const char* name;
    int width, height;
    Box around, bounds;
    bool hold_horizontally;
    Box expected;
  };
  const Box screen{0, 0, 1920, 1040};
  const Case cases[] = {
      {"on an owner in the middle", 400, 300, {100, 100, 800, 600}, screen, true, {300, 250, 400, 300}},
      {"owner partly off the left edge", 400, 300, {-500, 200, 600, 400}, screen, true, {0, 250, 400, 300}},
      {"owner partly off the bottom right", 400, 300, {1700, 900, 600, 400}, screen, true, {1520, 740, 400, 300}},
      {"work area smaller than the window", 800, 600, {0, 0, 640, 440}, {0, 0, 640, 440}, true, {0, 0, 800, 600}},
      {"taskbar at the top", 400, 300, {0, 40, 1920, 1000}, {0, 40, 1920, 1000}, true, {760, 390, 400, 300}},
      {"monitor left of and above the primary", 401, 301, {-1920, -200, 1920, 1080}, {-1920, -200, 1920, 1080},
       true, {-1161, 189, 401, 301}},
      {"owner off the left of a monitor at negative x", 400, 300, {-2000, 100, 400, 300}, {-1920, 0, 1920, 1040},
       true, {-1920, 100, 400, 300}},
      {"centred on a screen", 452, 504, {0, 0, 1600, 1000}, {0, 0, 1600, 1000}, false, {574, 248, 452, 504}},
      {"screen smaller than the window, held at the top only", 669, 753, {0, 0, 640, 480}, {0, 0, 640, 480}, false,
       {-14, 0, 669, 753}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(CentredFrame(c.width, c.height, c.around, c.bounds, c.hold_horizontally)),
              Describe(c.expected))
        << c.name;
  }
}

TEST(Layout, ButtonImageFitsBesideTheCaption) {
  for (const int dpi : kDpis) {
    const int margin = ScaleForDpi(kButtonImageMargin, dpi);
    const int image = ScaleForDpi(kButtonImageSize, dpi);
    EXPECT_LE(margin + image, ScaleForDpi(kButtonHeight, dpi)) << dpi;
    EXPECT_LT(2 * (margin + image), ScaleForDpi(kButtonWidth, dpi)) << dpi;
  }
}

TEST(Layout, SizeFieldTakesAWholeNumberWithOneLeadingSign) {
  struct Case {
    const wchar_t* text;
    bool taken;
  };
  const Case cases[] = {
      {L"", true},     {L"0", true},    {L"25", true},    {L"+7", true},
      {L"-5", true},   {L"-", true},    {L"+", true},     {L"0099", true},
      {L"5-", false},  {L"+-5", false}, {L"--5", false},  {L"1+2", false},
      {L" 5", false},  {L"5 ", false},  {L"1.5", false},  {L"1,5", false},
      {L"a", false},   {L"12a", false}, {L"\x0661", false},  // an Arabic-Indic digit
      {L"\xFF15", false},                                    // a full-width digit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSizeFieldText(c.text), c.taken) << std::wstring(c.text).size();
  }
}

TEST(Layout, CaptionUnderlinesTheLetterAfterALoneAmpersand) {
  // Alt presses the button by the letter; "&&" is an ampersand of the
  // caption's own, and the button's picture makes room for the caption as
  // drawn.
  struct Case {
    const wchar_t* caption;
    wchar_t letter;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"&Hilfe", L'H', L"Hilfe"},          {L"&info", L'I', L"info"},
      {L"Splitten", 0, L"Splitten"},        {L"Drag && Drop", 0, L"Drag & Drop"},
      {L"A && &Bild", L'B', L"A & Bild"},   {L"&&&x", L'X', L"&x"},
      {L"Ende&", 0, L"Ende&"},              {L"", 0, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mnemonic(c.caption), c.letter) << c.shown;
    EXPECT_EQ(ShownCaption(c.caption), c.shown);
  }
}

TEST(Layout, ProgressBarTakesAny64BitCount) {
  struct Case {
    std::int64_t done, total;
    std::int32_t max, position;
  };
  const Case cases[] = {
      {0, 0, 1, 0},
      {5, -1, 1, 0},
      {25000, 25000, 25000, 25000},
      {0, 4297064453LL, 1074266113, 0},
      {4297064453LL, 4297064453LL, 1074266113, 1074266113},
      {6LL << 30, 12LL << 30, 1610612736, 805306368},
      {INT64_MAX, INT64_MAX, 2147483647, 2147483647},
      {-3, 10, 10, 0},
      {11, 10, 10, 10},
  };
  for (const Case& c : cases) {
    const BarState bar = ToBar(c.done, c.total);
    EXPECT_EQ(bar.max, c.max) << c.done << "/" << c.total;
    EXPECT_EQ(bar.position, c.position) << c.done << "/" << c.total;
  }
}

}  // namespace
}  // namespace parcella
