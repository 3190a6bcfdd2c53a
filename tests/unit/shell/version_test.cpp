/*
 * Checks how a file's version becomes text and a number, and how a language id selects one of
 * three UI languages. The conversions are tested from tables of cases and need no files; the tests
 * that read version resources compile only on Windows. A failed conversion shows up as an empty
 * optional, while the functions that fill a reference argument return a bool and must leave that
 * argument as it was when there is nothing to read.
 */
#include "shell/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "shell/dirscan.h"
#include "support/test_files.h"
#endif

namespace parcella {
namespace {

TEST(VersionText, FourNumbersInPlainDecimal) {
  struct Case {
    FileVersion version;
    std::wstring text;
  };
  const std::vector<Case> cases = {
      {{1, 1, 0, 0}, L"1.1.0 Build: 0"},
      {{1, 0, 0, 0}, L"1.0.0 Build: 0"},
      {FileVersion{}, L"1.0.0 Build: 0"},  // the defaults when the root block is missing
      {{2, 15, 3, 7}, L"2.15.3 Build: 7"},
      {{10, 50, 100, 1000}, L"10.50.100 Build: 1000"},  // no grouping, no leading zeros
      {{65535, 65535, 65535, 65535}, L"65535.65535.65535 Build: 65535"},
      {{0, 0, 0, 65535}, L"0.0.0 Build: 65535"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionText(c.version), c.text) << c.text;
  }
}

TEST(ReadDecimal, AcceptsOnlyTheGivenSeparator) {
  struct Case {
    std::wstring text;
    std::wstring separator;
    std::optional<double> value;
  };
  // A readable text is digits, optionally followed by one separator and more digits. Signs,
  // blanks, exponents, a second separator or a missing side give nullopt, and so does an empty
  // separator.
  const std::vector<Case> cases = {
      {L"1,1", L",", 1.1},
      {L"1.1", L",", std::nullopt},  // a point is no thousands separator either
      {L"1.1", L".", 1.1},
      {L"1,1", L".", std::nullopt},  // thousands separator refused
      {L"1'1", L"'", 1.1},
      {L"1,1", L"'", std::nullopt},
      {L"1.1", L"'", std::nullopt},
      {L"7", L",", 7.0},
      {L"1,000,5", L",", std::nullopt},
      {L"1.000,5", L",", std::nullopt},
      {L"1,", L",", std::nullopt},
      {L",5", L",", std::nullopt},
      {L"", L",", std::nullopt},
      {L"-1,5", L",", std::nullopt},
      {L"1,5 ", L",", std::nullopt},
      {L" 1,5", L",", std::nullopt},
      {L"1e3", L".", std::nullopt},
      {L"1.1", L"", std::nullopt},
      {L"2::25", L"::", 2.25},  // separators may be longer than one character
      {L"2:25", L"::", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = ReadDecimal(c.text, c.separator);
    // Stops the test on a mismatch, so the dereference of c.value below is reached only when both
    // sides hold a number.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text << " under " << c.separator;
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.value) << c.text << " under " << c.separator;
    }
  }
}

TEST(VersionNumber, MajorAndMinorUnderTheUsersSeparator) {
  struct Case {
    std::uint16_t major;
    std::uint16_t minor;
    std::wstring separator;
    std::optional<double> value;
  };
  // The digits of minor become the fraction as written: 2/15 gives 2.15, while 2/5 and 2/50 both
  // give 2.5. The number therefore cannot tell those two apart, and it puts minor 15 below minor
  // 5.
  const std::vector<Case> cases = {
      {1, 1, L",", 1.1},  // first reading
      {1, 1, L".", 1.1},  // second reading
      {1, 1, L"'", std::nullopt},  // neither
      {1, 0, L",", 1.0},
      {1, 0, L".", 1.0},
      {2, 15, L",", 2.15},
      {2, 15, L".", 2.15},
      {2, 5, L",", 2.5},
      {2, 50, L",", 2.5},
      {2, 5, L".", 2.5},
      {2, 50, L".", 2.5},
      {3, 65535, L",", 3.65535},
      {3, 65535, L".", 3.65535},
      {65535, 65535, L".", 65535.65535},
      {0, 1, L",", 0.1},
      {2, 5, L" ", std::nullopt},
      {2, 5, L"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = VersionNumber(c.major, c.minor, c.separator);
    ASSERT_EQ(value.has_value(), c.value.has_value())
        << c.major << "/" << c.minor << " under " << c.separator;
    if (value) {
      EXPECT_DOUBLE_EQ(*value, *c.value) << c.major << "/" << c.minor;
    }
  }
}

TEST(UiLanguageFromLangId, PrimaryLanguageDecides) {
  struct Case {
    unsigned langid;
    unsigned language;
  };
  // Primary language 7 (German) gives 0, 9 (English) gives 1 and the others here give 2. The
  // sublanguage sits above the low 10 bits and drops out: 0x0C07 & 0x3FF is 7, so the result is 0.
  const std::vector<Case> cases = {
      {0x0407, 0}, {0x0C07, 0}, {0x0807, 0}, {0x1007, 0}, {0x1407, 0},
      {0x0409, 1}, {0x0809, 1}, {0x0C09, 1}, {0x1009, 1},
      {0x040C, 2}, {0x0410, 2}, {0x0413, 2}, {0x0000, 2}, {0x0400, 2},
      {0x0007, 0}, {0x0009, 1},
      {0x0407 | 0x400, 0},  // only the low 10 bits are the primary language
      {0x0207, 2},          // 0x207 is not 7 once the low 10 bits are taken
      {0x0447, 2},          // 0x47: low byte 7 but another language
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UiLanguageFromLangId(c.langid), c.language) << std::hex << c.langid;
  }
}

#ifdef _WIN32
TEST(VersionResource, ReadFromTheProgram) {
  const std::wstring exe = testing::FromEnvironment("PARCELLA_EXE");
  // The path comes from the environment, so a run without it is skipped instead of failing.
  if (exe.empty()) GTEST_SKIP() << "PARCELLA_EXE is not set";
  const auto version = ReadFileVersion(exe);
  ASSERT_TRUE(version.has_value());
  // These four numbers and the text below mirror the program's own version resource and must
  // change together with it.
  EXPECT_EQ(version->major, 1);
  EXPECT_EQ(version->minor, 1);
  EXPECT_EQ(version->release, 0);
  EXPECT_EQ(version->build, 0);

  std::wstring text = L"before";
  EXPECT_TRUE(GetVersionString(exe, text));
  EXPECT_EQ(text, L"1.1.0 Build: 0");

  struct Case {
    std::wstring separator;
    double expected;
  };
  // With an apostrophe as separator the call still returns true but leaves number at -7. True
  // means that the version was found, not that a number was written.
  const std::vector<Case> cases = {{L",", 1.1}, {L".", 1.1}, {L"'", -7.0}};
  for (const auto& c : cases) {
    // Set afresh in each round, or a 1.1 left by an earlier separator would hide whether this call
    // wrote anything.
    double number = -7.0;
    EXPECT_TRUE(GetVersionNumber(exe, c.separator, number)) << c.separator;
    EXPECT_DOUBLE_EQ(number, c.expected) << c.separator;
  }
}

TEST(VersionResource, FileWithoutResourceLeavesArgumentsAlone) {
  // The test program itself carries no version resource.
  const std::wstring self = ExecutablePath();
  // The failures expected below mean something only if this holds, so the test ends here
  // otherwise.
  ASSERT_EQ(::GetFileVersionInfoSizeW(self.c_str(), nullptr), 0u)
      << "the test program unexpectedly has a version resource";
  // Two ways to fail: a file that exists but has no version resource, and a path with no file
  // behind it.
  const std::vector<std::wstring> paths = {self, self + L".missing"};
  for (const auto& path : paths) {
    EXPECT_FALSE(ReadFileVersion(path).has_value());
    std::wstring text = L"untouched";
    EXPECT_FALSE(GetVersionString(path, text));
    EXPECT_EQ(text, L"untouched");
    double number = 42.25;
    EXPECT_FALSE(GetVersionNumber(path, L".", number));
    // Exact comparison is right here, because the value must be the untouched one and not the
    // result of a calculation.
    EXPECT_EQ(number, 42.25);
  }
  // The running program's own routines take the same path.
  std::wstring text = L"untouched";
  EXPECT_FALSE(GetVersionString(text));
  EXPECT_EQ(text, L"untouched");
  double number = 42.25;
  EXPECT_FALSE(GetVersionNumber(number));
  EXPECT_EQ(number, 42.25);
}

TEST(VersionResource, UiLanguageFollowsTheUsersLanguage) {
  EXPECT_EQ(UiLanguage(), UiLanguageFromLangId(::GetUserDefaultLangID()));
  EXPECT_LE(UiLanguage(), 2u);
}
#endif

}  // namespace
}  // namespace parcella
