/*
 * Checks how a raw command line is split into arguments, how arguments are joined again and how a
 * path selects merging or splitting. An unquoted path with a blank is split in two, and joining
 * puts it together again with a single blank.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace parcella {
namespace {

// Quotes group blanks, may begin inside an argument and are removed, so `a"b c"d` gives `ab cd`.
// An unclosed quote reaches to the end, and an empty pair still makes an argument.
TEST(CommandLine, SplitsLikeTheProgramsArguments) {
  using Args = std::vector<std::wstring>;
  const std::pair<std::wstring, Args> cases[] = {
      {L"", {}},
      {L"prog.exe", {L"prog.exe"}},
      {L"\"C:\\Program Files\\P.exe\" D:\\x\\movie.avi.001",
       {L"C:\\Program Files\\P.exe", L"D:\\x\\movie.avi.001"}},
      {L"p C:\\My Files\\a.bin", {L"p", L"C:\\My", L"Files\\a.bin"}},
      {L"p \"C:\\My  Files\\\" x", {L"p", L"C:\\My  Files\\", L"x"}},  // backslash is plain
      {L"p a\"b c\"d  \t e", {L"p", L"ab cd", L"e"}},
      {L"p \"unclosed quote", {L"p", L"unclosed quote"}},
      {L"p \"\"", {L"p", L""}},
  };
  for (const auto& [line, args] : cases) EXPECT_EQ(SplitCommandLine(line), args) << line;
}

TEST(CommandLine, JoinsWithSingleBlanks) {
  EXPECT_EQ(JoinArguments({}), L"");
  EXPECT_EQ(JoinArguments({L"C:\\My", L"Files\\movie.avi.001"}), L"C:\\My Files\\movie.avi.001");
  EXPECT_EQ(JoinArguments({L"a", L"b", L"c"}), L"a b c");
}

TEST(CommandLine, ASegmentExtensionMeansMerge) {
  const std::pair<std::wstring, UnattendedAction> cases[] = {
      {L"D:\\x\\movie.avi.001", UnattendedAction::Merge},
      {L"D:\\x\\data.05", UnattendedAction::Merge},
      {L"D:\\x\\data.0", UnattendedAction::Merge},
      {L"D:\\x\\movie.avi", UnattendedAction::Split},
      {L"D:\\x\\README", UnattendedAction::Split},
      {L"D:\\x\\data.", UnattendedAction::Split},
      {L"D:\\x\\data.100", UnattendedAction::Split},
  };
  // Digits alone are not enough: `.001` and `.05` mean merging, `.100` does not.
  for (const auto& [path, action] : cases) EXPECT_EQ(ActionFor(path), action) << path;
#ifdef _WIN32
  // The dot belongs to a folder, so the file has no extension. Each platform gets a path with its
  // own separator.
  EXPECT_EQ(ActionFor(L"D:\\x.0\\README"), UnattendedAction::Split);
#else
  EXPECT_EQ(ActionFor(L"/x.0/README"), UnattendedAction::Split);
#endif
}

}  // namespace
}  // namespace parcella
