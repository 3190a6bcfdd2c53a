#include "app/layout.h"

#include <gtest/gtest.h>

namespace parcella {
namespace {

TEST(Layout, NeighbouringBoxesStillTouchAtAnyDpi) {
  // The group box and the list side by side, the progress bar below them.
  const Box left{0, 0, 144, 462}, right{144, 0, 302, 462}, bar{0, 462, 446, 17};
  for (const int dpi : {96, 120, 144, 168, 192, 97, 113}) {
    const Box l = ScaleForDpi(left, dpi), r = ScaleForDpi(right, dpi), b = ScaleForDpi(bar, dpi);
    EXPECT_EQ(l.x + l.width, r.x) << dpi;
    EXPECT_EQ(l.y + l.height, b.y) << dpi;
    EXPECT_EQ(r.x + r.width, b.x + b.width) << dpi;
    EXPECT_EQ(b.y + b.height, ScaleForDpi(479, dpi)) << dpi;
  }
  EXPECT_EQ(ScaleForDpi(446, 144), 669);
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
