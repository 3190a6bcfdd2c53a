/*
 * Checks the text of a progress line and the stream of characters a view writes while runs start,
 * advance and end. The line is tested as a pure function of bytes done, total and seconds, in
 * German and in English. The view is driven through SetMax, SetPosition and Finish against a clock
 * that moves only when a test advances it, so the expected output is exact to the character.
 */
#include "app/terminal_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/in_english.h"

namespace parcella {
namespace {

using std::chrono::milliseconds;
// 64 bits wide, so that products such as 8 * 1024 * kMiB do not overflow.
constexpr std::int64_t kMiB = 1024 * 1024;

// Percentages are cut, not rounded up: 5120 of 8192 MiB is 62.5 and shows as 62. The time to go is
// the rest divided by the average speed: 3072 MiB at 512 MiB/s gives 0:06.
TEST(TerminalProgress, LineShowsPercentBytesSpeedAndTimeToGo) {
  const struct {
    std::int64_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 100 * kMiB, 0.0, "  0 %   0,0 von 100,0 MiB"},
      // Too early for a speed worth showing.
      {10 * kMiB, 100 * kMiB, 0.2, " 10 %   10,0 von 100,0 MiB"},
      {50 * kMiB, 100 * kMiB, 2.0, " 50 %   50,0 von 100,0 MiB   25,0 MiB/s   noch 0:02"},
      {100 * kMiB, 100 * kMiB, 4.0, "100 %   100,0 von 100,0 MiB   25,0 MiB/s   noch 0:00"},
      {kMiB, 7200 * kMiB, 1.0, "  0 %   1,0 von 7200,0 MiB   1,0 MiB/s   noch 1:59:59"},
      {kMiB / 2, 3 * kMiB / 2, 1.0, " 33 %   0,5 von 1,5 MiB   0,5 MiB/s   noch 0:02"},
      // Counts beyond 32 bits.
      {5 * 1024 * kMiB, 8 * 1024 * kMiB, 10.0,
       " 62 %   5120,0 von 8192,0 MiB   512,0 MiB/s   noch 0:06"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.done, c.total, c.seconds), c.line);
}

TEST(TerminalProgress, LineInEnglish) {
  // Named so that it lives until the test ends; a temporary would be gone before the first
  // expectation.
  const testing::InEnglish english;
  EXPECT_EQ(ProgressLine(10 * kMiB, 100 * kMiB, 0.2), " 10%   10.0 of 100.0 MiB");
  EXPECT_EQ(ProgressLine(kMiB, 7200 * kMiB, 1.0), "  0%   1.0 of 7200.0 MiB   1.0 MiB/s   1:59:59 left");
}

// Runs a view against a clock the test moves.
struct Terminal {
  std::string text;
  std::chrono::steady_clock::time_point now{};
  // Both lambdas hold this object's address, so a Terminal must not be copied or moved.
  TerminalProgress view{[this](std::string_view s) { text += s; }, [this] { return now; }};
  void Advance(milliseconds by) { now += by; }
};

TEST(TerminalProgress, RedrawsInPlaceAtMostEveryTenthOfASecond) {
  Terminal t;
  t.view.SetMax(10 * kMiB);
  t.view.SetPosition(kMiB);  // the first block is drawn at once
  t.Advance(milliseconds(40));
  t.view.SetPosition(2 * kMiB);  // too soon
  t.Advance(milliseconds(70));
  // 110 ms after the last drawing, so this one shows; the skipped 2 MiB leaves no trace.
  t.view.SetPosition(3 * kMiB);
  EXPECT_EQ(t.text,
            "\r 10 %   1,0 von 10,0 MiB"
            "\r 30 %   3,0 von 10,0 MiB");
}

TEST(TerminalProgress, ACompleteRunEndsWithItsLastStateOnALineOfItsOwn) {
  Terminal t;
  t.view.SetMax(8 * kMiB);
  for (int block = 1; block <= 8; ++block) {
    t.Advance(milliseconds(125));
    t.view.SetPosition(block * kMiB);
  }
  t.view.SetPosition(0);  // the engines' end of a run
  const std::string last = "\r100 %   8,0 von 8,0 MiB   8,0 MiB/s   noch 0:00\n";
  // Guards the subtraction below, which would wrap around if the text were shorter.
  ASSERT_GE(t.text.size(), last.size());
  EXPECT_EQ(t.text.substr(t.text.size() - last.size()), last);
  // The blocks in between were drawn, each over the one before.
  EXPECT_EQ(std::count(t.text.begin(), t.text.end(), '\r'), 8);
  t.view.Finish();  // nothing more to end
  EXPECT_EQ(t.text.back(), '\n');
  EXPECT_EQ(std::count(t.text.begin(), t.text.end(), '\n'), 1);
}

TEST(TerminalProgress, TheLastBlockIsDrawnEvenRightAfterAnother) {
  Terminal t;
  t.view.SetMax(5 * kMiB);
  t.view.SetPosition(4 * kMiB);
  // Drawn although the clock stands still, because it reaches the total.
  t.view.SetPosition(5 * kMiB);
  t.view.SetPosition(0);
  EXPECT_EQ(t.text,
            "\r 80 %   4,0 von 5,0 MiB"
            "\r100 %   5,0 von 5,0 MiB\n");
}

TEST(TerminalProgress, BlanksOutWhatALongerLineLeftBehind) {
  Terminal t;
  t.view.SetMax(100 * kMiB);
  t.Advance(milliseconds(1000));
  t.view.SetPosition(10 * kMiB);
  t.Advance(milliseconds(1000));
  // 12 MiB in 2 s is 6,0 MiB/s, one character shorter than 10,0, hence the one trailing blank.
  t.view.SetPosition(12 * kMiB);  // the speed loses a digit
  EXPECT_EQ(t.text,
            "\r 10 %   10,0 von 100,0 MiB   10,0 MiB/s   noch 0:09"
            "\r 12 %   12,0 von 100,0 MiB   6,0 MiB/s   noch 0:15 ");
}

TEST(TerminalProgress, EachRunGetsALineOfItsOwn) {
  Terminal t;
  t.view.SetMax(100 * kMiB);
  t.view.SetPosition(50 * kMiB);
  // Ends the open line and also lets the next position draw at once, with no time passed.
  t.view.SetMax(20 * kMiB);  // say, a run that follows one that failed
  t.view.SetPosition(kMiB);
  EXPECT_EQ(t.text,
            "\r 50 %   50,0 von 100,0 MiB\n"
            "\r  5 %   1,0 von 20,0 MiB");
}

TEST(TerminalProgress, ShortRunsShowNothing) {
  Terminal t;
  // A total of exactly the threshold still counts as short.
  t.view.SetMax(TerminalProgress::kShowFrom);
  t.view.SetPosition(TerminalProgress::kShowFrom);
  t.view.SetPosition(0);
  t.view.SetMax(0);
  t.view.SetPosition(0);
  t.view.Finish();
  EXPECT_EQ(t.text, "");
}

TEST(TerminalProgress, AFailedRunsLineIsEndedBeforeTheMessage) {
  Terminal t;
  t.view.SetMax(10 * kMiB);
  t.view.SetPosition(3 * kMiB);
  // The engine raised; the caller ends the line before it says why.
  t.view.Finish();
  t.view.Finish();
  EXPECT_EQ(t.text, "\r 30 %   3,0 von 10,0 MiB\n");
}

}  // namespace
}  // namespace parcella
