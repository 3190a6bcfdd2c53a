/*
 * Checks that typed text is accepted only as a whole number within the given bounds, and that the
 * German message names those bounds.
 */
#include "ui/number_input.h"

#include <gtest/gtest.h>

#include <optional>

namespace parcella {
namespace {

TEST(NumberInput, TakesOnlyAWholeNumberInTheRange) {
  struct Case {
    const wchar_t* text;
    std::optional<int> expected;
  };
  // Outer spaces and leading zeros pass, so "007" gives 7; the twenty-digit text does not fit an
  // int and must give nothing.
  const Case cases[] = {
      {L"1", 1},       {L"99", 99},       {L"007", 7},    {L" 12 ", 12},  {L"0", std::nullopt},
      {L"100", std::nullopt}, {L"", std::nullopt}, {L"  ", std::nullopt}, {L"-3", std::nullopt},
      {L"3a", std::nullopt},  {L"1 2", std::nullopt}, {L"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberInRange(c.text, 1, 99), c.expected) << '"' << c.text << '"';
}

TEST(NumberInput, SaysTheRange) {
  EXPECT_EQ(NumberRangeText(1, 99), L"Bitte geben Sie eine Zahl von 1 bis 99 ein.");
  EXPECT_EQ(NumberRangeText(2, 5), L"Bitte geben Sie eine Zahl von 2 bis 5 ein.");
}

}  // namespace
}  // namespace parcella
