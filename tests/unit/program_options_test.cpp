#include "app/program_options.h"

#include <gtest/gtest.h>

namespace parcella {
namespace {

using Args = std::vector<std::wstring>;

TEST(ProgramOptions, ReadsOptionsBeforeThePath) {
  struct Case {
    Args arguments;
    ProgramRequest request;
    Args operands;
  };
  const Case cases[] = {
      {{L"film.mkv"}, ProgramRequest::Run, {L"film.mkv"}},
      {{L"--help"}, ProgramRequest::Help, {}},
      {{L"-h"}, ProgramRequest::Help, {}},
      {{L"--version"}, ProgramRequest::Version, {}},
      {{L"--version", L"--help"}, ProgramRequest::Help, {}},
      {{L"--help", L"film.mkv"}, ProgramRequest::Help, {L"film.mkv"}},
      // "--" ends the options: a file may be called --help.
      {{L"--", L"--help"}, ProgramRequest::Run, {L"--help"}},
      {{L"./--help"}, ProgramRequest::Run, {L"./--help"}},
      {{L"--", L"--"}, ProgramRequest::Run, {L"--"}},
      // Pieces that join into a path of blanks are a path, if not one
      // that exists.
      {{L"", L""}, ProgramRequest::Run, {L"", L""}},
      // A lone "-" is a file name.
      {{L"-"}, ProgramRequest::Run, {L"-"}},
      // After the path's first piece everything belongs to the path.
      {{L"My", L"--help"}, ProgramRequest::Run, {L"My", L"--help"}},
      {{L"Mein", L"Film.mkv"}, ProgramRequest::Run, {L"Mein", L"Film.mkv"}},
  };
  for (const Case& c : cases) {
    const ProgramOptions options = ParseProgramOptions(c.arguments);
    const std::wstring shown = c.arguments.empty() ? L"(none)" : c.arguments.front();
    EXPECT_EQ(options.request, c.request) << shown;
    EXPECT_EQ(options.operands, c.operands) << shown;
    EXPECT_EQ(options.error, L"") << shown;
  }
}

TEST(ProgramOptions, AnUnknownOptionIsAUsageError) {
  const std::pair<Args, std::wstring> cases[] = {
      {{L"--bogus"}, L"--bogus"},
      {{L"-x", L"film.mkv"}, L"-x"},
      {{L"--help", L"--hlep"}, L"--hlep"},
      {{L"--help=1"}, L"--help=1"},
      {{L"-hx"}, L"-hx"},
      {{L"---"}, L"---"},
  };
  for (const auto& [arguments, option] : cases) {
    const ProgramOptions options = ParseProgramOptions(arguments);
    EXPECT_EQ(options.request, ProgramRequest::UsageError) << option;
    EXPECT_EQ(options.error, L"unbekannte Option \u201E" + option + L"\u201C");
    EXPECT_TRUE(options.operands.empty()) << option;
  }
}

// Without a path there is nothing to do; a script that passes an empty
// variable must learn that it did.
TEST(ProgramOptions, NoPathIsAUsageError) {
  const Args cases[] = {{}, {L""}, {L"--"}, {L"--", L""}};
  for (const Args& arguments : cases) {
    const ProgramOptions options = ParseProgramOptions(arguments);
    EXPECT_EQ(options.request, ProgramRequest::UsageError) << arguments.size() << " arguments";
    EXPECT_EQ(options.error, L"keine Datei angegeben") << arguments.size() << " arguments";
  }
  // Help and version need no path.
  EXPECT_EQ(ParseProgramOptions({L"--help"}).request, ProgramRequest::Help);
  EXPECT_EQ(ParseProgramOptions({L"--version", L""}).request, ProgramRequest::Version);
}

TEST(ProgramOptions, HelpAndVersionTexts) {
  EXPECT_EQ(UsageLine(), L"Aufruf: parcella [OPTION]... [--] PFAD");
  const std::wstring help = HelpText();
  EXPECT_EQ(help.rfind(UsageLine() + L"\n", 0), 0u);
  for (const wchar_t* part : {L"--help", L"--version", L"parcella.ini", L"Exit-Status"}) {
    EXPECT_NE(help.find(part), std::wstring::npos) << part;
  }
  const std::wstring version = ProgramVersionLine();
  ASSERT_EQ(version.rfind(L"parcella ", 0), 0u);
  EXPECT_NE(version.find_first_of(L"0123456789"), std::wstring::npos);
}

}  // namespace
}  // namespace parcella
