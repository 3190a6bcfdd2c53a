/*
 * Checks the main window's geometry as plain arithmetic, without creating a window. Boxes given at
 * 96 DPI are resolved through their groups to client coordinates and scaled to a shared list of
 * resolutions, and the results are tested for touching edges, containment and overlap. Two further
 * rules are checked from tables: which text the size field accepts, and how a 64-bit progress
 * count becomes a 32-bit bar range and position.
 */
#include "app/main_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace parcella {
namespace {

// 97 and 113 leave fractions for nearly every coordinate, which brings out rounding gaps that even
// factors such as 192 / 96 would hide.
constexpr int kDpis[] = {96, 97, 113, 120, 144, 168, 192, 240, 288};

// The comparisons are strict, so boxes that merely share an edge do not overlap: one may end at x
// 144 where the next begins.
bool Overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Edges may coincide, so a box that fills its container exactly still counts as inside.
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
  // This holds if edges are scaled and sizes taken from their difference. At 168 DPI, rounding
  // each number by itself would turn 462 into 809 and 17 into 30, a bottom edge of 839, while 479
  // scales to 838.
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
  };
  for (const Case& c : cases) {
    const std::optional<Box> box = MainClientBox(c.id);
    ASSERT_TRUE(box) << c.id;
    EXPECT_EQ(Describe(*box), Describe(c.box)) << c.id;
  }
  // In the layout table 0 means "no container", so it must not resolve to a control.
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
  // Offsets add up along the whole chain: control 3 lands at 10 + 5 + 1 = 16 across and 20 + 6 + 2
  // = 28 down, and its size stays as given.
  EXPECT_EQ(Describe(*MainClientBox(2, nested)), Describe({15, 26, 50, 40}));
  EXPECT_EQ(Describe(*MainClientBox(3, nested)), Describe({16, 28, 10, 10}));
  EXPECT_FALSE(MainClientBox(4, nested));
}

// At every resolution: each control inside its container and inside the
// client area, and no two controls of one container overlapping.
TEST(Layout, NothingOverlapsOrLeavesItsGroupAtAnyDpi) {
  for (const int dpi : kDpis) {
    const Box client = ScaleForDpi(Box{0, 0, kMainClientWidth, kMainClientHeight}, dpi);
    for (const ControlPlace& place : kMainLayout) {
      const Box box = *MainClientBox(place.id, dpi);
      EXPECT_TRUE(Inside(box, client)) << place.id << " at " << dpi << ": " << Describe(box);
      if (place.container != 0) {
        const Box group = *MainClientBox(place.container, dpi);
        EXPECT_TRUE(Inside(box, group)) << place.id << " at " << dpi << ": " << Describe(box);
      }
      for (const ControlPlace& other : kMainLayout) {
        // Both references point into the same array, so comparing addresses takes each pair once
        // and never a control with itself. A group is not compared with its own children, which
        // lie within it.
        if (&other >= &place || other.container != place.container) continue;
        EXPECT_FALSE(Overlap(box, *MainClientBox(other.id, dpi)))
            << place.id << " and " << other.id << " at " << dpi;
      }
    }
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
  // An empty field and a lone sign are accepted because typing -5 passes through both.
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

TEST(Layout, ProgressBarTakesAny64BitCount) {
  struct Case {
    std::int64_t done, total;
    std::int32_t max, position;
  };
  // A total beyond 32 bits is halved until it fits: 4297064453 / 2 is still above 2147483647, / 4
  // gives 1074266113, and the count done shrinks by the same factor. A total of zero or less gives
  // a range of 1 at position 0, and a count outside the range is clamped to its ends.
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
