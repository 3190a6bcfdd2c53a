#include "app/program_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/run_texts.h"
#include "engine/set/segment_set.h"
#include "support/in_english.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using Args = std::vector<std::wstring>;
using testing::InEnglish;
using testing::ScratchFolder;
using testing::WriteBytes;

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

// The folder as the user names it: without its final separator.
std::wstring Bare(std::wstring folder) {
  folder.pop_back();
  return folder;
}

TEST(ProgramOptions, TakesSizePartsAndFolderForThisRun) {
  const ScratchFolder folder;
  const std::wstring dir = Bare(folder.path());
  struct Case {
    Args arguments;
    std::optional<std::int64_t> segment_bytes;
    std::optional<std::int32_t> parts;
    std::optional<std::wstring> target;
    Args operands;
  };
  const Case cases[] = {
      // The four ways getopt takes a value.
      {{L"-b", L"1000", L"f"}, 1000, {}, {}, {L"f"}},
      {{L"-b1000", L"f"}, 1000, {}, {}, {L"f"}},
      {{L"--size=1000", L"f"}, 1000, {}, {}, {L"f"}},
      {{L"--size", L"1000", L"f"}, 1000, {}, {}, {L"f"}},
      // The window's units.
      {{L"-b", L"3K", L"f"}, 3 * 1024, {}, {}, {L"f"}},
      {{L"-b", L"3KB", L"f"}, 3 * 1024, {}, {}, {L"f"}},
      {{L"-b", L"3M", L"f"}, 3 * 1048576, {}, {}, {L"f"}},
      {{L"--size=3MB", L"f"}, 3 * 1048576, {}, {}, {L"f"}},
      {{L"-b", L"007K", L"f"}, 7 * 1024, {}, {}, {L"f"}},
      // The limits: 1 byte and 2147483647 bytes, in each unit as near as it gets.
      {{L"-b", L"1", L"f"}, 1, {}, {}, {L"f"}},
      {{L"-b", L"2147483647", L"f"}, 2147483647, {}, {}, {L"f"}},
      {{L"-b", L"2097151K", L"f"}, 2097151LL * 1024, {}, {}, {L"f"}},
      {{L"-b", L"2047M", L"f"}, 2047LL * 1048576, {}, {}, {L"f"}},
      // The last size counts, as with most tools.
      {{L"-b", L"1K", L"-b", L"2K", L"f"}, 2048, {}, {}, {L"f"}},
      {{L"-n", L"5", L"f"}, {}, 5, {}, {L"f"}},
      {{L"-n7", L"f"}, {}, 7, {}, {L"f"}},
      {{L"--parts=99", L"f"}, {}, 99, {}, {L"f"}},
      {{L"--parts", L"1", L"f"}, {}, 1, {}, {L"f"}},
      // The folder gets its separator; segment names are appended to it.
      {{L"-t", dir, L"f"}, {}, {}, folder.path(), {L"f"}},
      {{L"-t" + dir, L"f"}, {}, {}, folder.path(), {L"f"}},
      {{L"--target=" + folder.path(), L"f"}, {}, {}, folder.path(), {L"f"}},
      {{L"--target", dir, L"-b", L"1M", L"f"}, 1048576, {}, folder.path(), {L"f"}},
      // A merge looks for its set in the folder.
      {{L"-t", dir, L"f.001"}, {}, {}, folder.path(), {L"f.001"}},
      // The value is the next argument, whatever it looks like; "--" after
      // the options still ends them.
      {{L"-t", dir, L"--", L"-b"}, {}, {}, folder.path(), {L"-b"}},
      {{L"-n", L"2", L"--", L"--parts=3"}, {}, 2, {}, {L"--parts=3"}},
      // After the path everything belongs to it.
      {{L"f", L"-b", L"1K"}, {}, {}, {}, {L"f", L"-b", L"1K"}},
  };
  for (const Case& c : cases) {
    const ProgramOptions options = ParseProgramOptions(c.arguments);
    std::wstring shown;
    for (const std::wstring& argument : c.arguments) shown += argument + L" ";
    EXPECT_EQ(options.request, ProgramRequest::Run) << shown;
    EXPECT_EQ(options.error, L"") << shown;
    EXPECT_EQ(options.overrides.segment_bytes, c.segment_bytes) << shown;
    EXPECT_EQ(options.overrides.parts, c.parts) << shown;
    EXPECT_EQ(options.overrides.target_folder, c.target) << shown;
    EXPECT_EQ(options.operands, c.operands) << shown;
  }
}

TEST(ProgramOptions, AWrongSizePartsOrFolderIsAUsageError) {
  const ScratchFolder folder;
  const std::wstring missing = folder / L"fehlt";
  const std::wstring file = folder / L"datei";
  WriteBytes(file, "x");
  const std::wstring both = L"-b (--size) und -n (--parts) schließen einander aus";
  const std::pair<Args, std::wstring> cases[] = {
      // No value.
      {{L"-b"}, L"die Option \u201E-b\u201C braucht einen Wert"},
      {{L"--size"}, L"die Option \u201E--size\u201C braucht einen Wert"},
      {{L"-n"}, L"die Option \u201E-n\u201C braucht einen Wert"},
      {{L"--parts"}, L"die Option \u201E--parts\u201C braucht einen Wert"},
      {{L"-t"}, L"die Option \u201E-t\u201C braucht einen Wert"},
      {{L"--target"}, L"die Option \u201E--target\u201C braucht einen Wert"},
      // Not a size.
      {{L"--size=", L"f"}, L"ungültige Größe \u201E\u201C"},
      {{L"-b", L"abc", L"f"}, L"ungültige Größe \u201Eabc\u201C"},
      {{L"-b", L"K", L"f"}, L"ungültige Größe \u201EK\u201C"},
      {{L"-b", L"1.5M", L"f"}, L"ungültige Größe \u201E1.5M\u201C"},
      {{L"-b", L"10 M", L"f"}, L"ungültige Größe \u201E10 M\u201C"},
      {{L"-b", L"+5", L"f"}, L"ungültige Größe \u201E+5\u201C"},
      {{L"-b", L"--", L"f"}, L"ungültige Größe \u201E--\u201C"},
      // A unit the window does not have.
      {{L"-b", L"10G", L"f"}, L"unbekannte Einheit \u201EG\u201C in \u201E10G\u201C (möglich sind K, KB, M und MB)"},
      {{L"-b10k", L"f"}, L"unbekannte Einheit \u201Ek\u201C in \u201E10k\u201C (möglich sind K, KB, M und MB)"},
      {{L"--size=1KiB", L"f"}, L"unbekannte Einheit \u201EKiB\u201C in \u201E1KiB\u201C (möglich sind K, KB, M und MB)"},
      {{L"-b", L"1MBB", L"f"}, L"unbekannte Einheit \u201EMBB\u201C in \u201E1MBB\u201C (möglich sind K, KB, M und MB)"},
      // The window's limits, with its texts.
      {{L"-b", L"0", L"f"}, Text(Tx::SizePositive)},
      {{L"-b", L"0M", L"f"}, Text(Tx::SizePositive)},
      {{L"-b", L"-5", L"f"}, Text(Tx::SizePositive)},
      {{L"--size=-1K", L"f"}, Text(Tx::SizePositive)},
      {{L"-b", L"2147483648", L"f"}, Text(Tx::SegmentTooLarge)},
      {{L"-b", L"2097152K", L"f"}, Text(Tx::SegmentTooLarge)},
      {{L"-b", L"2048M", L"f"}, Text(Tx::SegmentTooLarge)},
      {{L"-b", L"99999999999999999999999999", L"f"}, Text(Tx::SegmentTooLarge)},
      {{L"-b", L"99999999999999999999999999M", L"f"}, Text(Tx::SegmentTooLarge)},
      // Not a count of segments.
      {{L"-n", L"abc", L"f"}, L"ungültige Anzahl \u201Eabc\u201C"},
      {{L"-n", L"5K", L"f"}, L"ungültige Anzahl \u201E5K\u201C"},
      {{L"--parts=", L"f"}, L"ungültige Anzahl \u201E\u201C"},
      {{L"-n", L"0", L"f"}, L"Anzahl kann nur positiv sein!"},
      {{L"-n", L"-3", L"f"}, L"Anzahl kann nur positiv sein!"},
      {{L"-n", L"100", L"f"}, Text(Tx::TooManySegments)},
      {{L"-n", L"99999999999999999999999999", L"f"}, Text(Tx::TooManySegments)},
      // Recovery data, for at most as many segments as a set holds.
      {{L"-r", L"100", L"f"}, Text(Tx::TooMuchRecovery)},
      {{L"--recovery=99999999999999999999999999", L"f"}, Text(Tx::TooMuchRecovery)},
      {{L"-r", L"-1", L"f"}, L"ungültige Anzahl \u201E-1\u201C"},
      // A size and a count contradict each other, whatever the order.
      {{L"-b", L"1M", L"-n", L"5", L"f"}, both},
      {{L"--parts=5", L"--size=1M", L"f"}, both},
      {{L"--help", L"-n5", L"-b1M"}, both},
      // The folder.
      {{L"-t", L"", L"f"}, L"kein Zielordner angegeben"},
      {{L"--target=", L"f"}, L"kein Zielordner angegeben"},
      {{L"-t", missing, L"f"}, L"Zielordner \u201E" + missing + L"\u201C gibt es nicht"},
      {{L"-t", file, L"f"}, L"Zielordner \u201E" + file + L"\u201C ist kein Ordner"},
      {{L"-t", file, L"f.001"}, L"Zielordner \u201E" + file + L"\u201C ist kein Ordner"},
      {{L"-t", file + kSeparator, L"f"}, L"Zielordner \u201E" + file + kSeparator + L"\u201C ist kein Ordner"},
      // A segment is restored; a size for it says the caller meant something else.
      {{L"-b", L"1M", L"film.mkv.001"},
       L"\u201Efilm.mkv.001\u201C ist ein Segment; -b (--size) und -n (--parts) gelten nur für eine Teilung"},
      {{L"-n", L"3", L"a", L"b.002"},
       L"\u201Ea b.002\u201C ist ein Segment; -b (--size) und -n (--parts) gelten nur für eine Teilung"},
      // Still no path.
      {{L"-b", L"1M"}, L"keine Datei angegeben"},
      {{L"-t", folder.path()}, L"keine Datei angegeben"},
      // Options the program does not know, or not in this spelling.
      {{L"--sizes=1", L"f"}, L"unbekannte Option \u201E--sizes=1\u201C"},
      {{L"--siz", L"1", L"f"}, L"unbekannte Option \u201E--siz\u201C"},
      {{L"-B", L"1", L"f"}, L"unbekannte Option \u201E-B\u201C"},
  };
  for (const auto& [arguments, error] : cases) {
    std::wstring shown;
    for (const std::wstring& argument : arguments) shown += argument + L" ";
    const ProgramOptions options = ParseProgramOptions(arguments);
    EXPECT_EQ(options.request, ProgramRequest::UsageError) << shown;
    EXPECT_EQ(options.error, error) << shown;
  }
}

// Help and version need nothing of a run: a folder that is missing stops
// neither, but a line that cannot be read does.
TEST(ProgramOptions, HelpNeedsNoFolder) {
  const ScratchFolder folder;
  EXPECT_EQ(ParseProgramOptions({L"--help", L"-t", folder / L"fehlt"}).request, ProgramRequest::Help);
  EXPECT_EQ(ParseProgramOptions({L"--version", L"-b", L"1M"}).request, ProgramRequest::Version);
  EXPECT_EQ(ParseProgramOptions({L"--help", L"-b", L"0"}).request, ProgramRequest::UsageError);
}

// Without options the settings count: nothing is overridden.
TEST(ProgramOptions, WithoutOptionsNothingIsOverridden) {
  for (const Args& arguments : {Args{L"film.mkv"}, Args{L"--", L"film.mkv.001"}, Args{L"-"}}) {
    const RunOverrides overrides = ParseProgramOptions(arguments).overrides;
    EXPECT_FALSE(overrides.SetsSegmentSize()) << arguments.back();
    EXPECT_FALSE(overrides.target_folder) << arguments.back();
  }
}

TEST(ProgramOptions, HelpAndVersionTexts) {
  EXPECT_EQ(UsageLine(), L"Aufruf: parcella [OPTION]... [--] PFAD");
  const std::wstring help = HelpText();
  EXPECT_EQ(help.rfind(UsageLine() + L"\n", 0), 0u);
  for (const wchar_t* part : {L"--help", L"--version", L"parcella.ini", L"Exit-Status", L"-b, --size=GRÖSSE",
                              L"-n, --parts=ANZAHL", L"-t, --target=ORDNER", L"parcella -b 100M film.mkv"}) {
    EXPECT_NE(help.find(part), std::wstring::npos) << part;
  }
  const std::wstring version = ProgramVersionLine();
  ASSERT_EQ(version.rfind(L"parcella ", 0), 0u);
  EXPECT_NE(version.find_first_of(L"0123456789"), std::wstring::npos);
}

// For a user who does not read German: the same refusals in English, the
// values in plain quotes that any terminal shows.
TEST(ProgramOptions, UsageErrorsInEnglish) {
  const InEnglish english;
  const ScratchFolder folder;
  const std::wstring missing = folder / L"missing";
  const std::pair<Args, std::wstring> cases[] = {
      {{L"--bogus"}, L"unrecognized option '--bogus'"},
      {{L"--size"}, L"option '--size' requires a value"},
      {{L"-b", L"1.5M", L"f"}, L"invalid size '1.5M'"},
      {{L"-b", L"10G", L"f"}, L"unknown unit 'G' in '10G' (use K, KB, M or MB)"},
      {{L"-b", L"0", L"f"}, L"The size must be a positive number."},
      {{L"-n", L"0", L"f"}, L"The number of segments must be positive."},
      {{L"-n", L"100", L"f"}, L"A file cannot be split into more than 99 segments."},
      {{L"-r", L"x", L"f"}, L"invalid number 'x'"},
      {{L"-b", L"1M", L"-n", L"5", L"f"}, L"-b (--size) and -n (--parts) cannot be used together"},
      {{L"-t", missing, L"f"}, L"target directory '" + missing + L"' does not exist"},
      {{L"-b", L"1M", L"a", L"b.002"}, L"'a b.002' is a segment; -b (--size) and -n (--parts) apply only to a split"},
      {{L"--"}, L"no file given"},
  };
  for (const auto& [arguments, error] : cases) {
    const ProgramOptions options = ParseProgramOptions(arguments);
    EXPECT_EQ(options.request, ProgramRequest::UsageError) << arguments.front();
    EXPECT_EQ(options.error, error);
  }
}

// The English help is written for an 80-column terminal, and is all
// English: the settings keys keep their German names, nothing else does.
TEST(ProgramOptions, HelpInEnglish) {
  const InEnglish english;
  EXPECT_EQ(UsageLine(), L"Usage: parcella [OPTION]... [--] PATH");
  EXPECT_EQ(HelpHint(), L"Try 'parcella --help' for more information.");
  const std::wstring help = HelpText();
  EXPECT_EQ(help.rfind(UsageLine() + L"\n", 0), 0u);
  for (const wchar_t* part : {L"-b, --size=SIZE", L"-n, --parts=COUNT", L"-t, --target=DIR", L"Exit status",
                              L"[Einstellungen]", L"Groesse=", L"Zielverzeichnis=", L"Wiederherstellung="}) {
    EXPECT_NE(help.find(part), std::wstring::npos) << part;
  }
  std::size_t start = 0;
  for (std::size_t end; (end = help.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    const std::wstring line = help.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](wchar_t c) { return c >= 0x20 && c < 0x7F; }))
        << "not ASCII: " << line;
  }
  EXPECT_EQ(help.back(), L'\n');
}

}  // namespace
}  // namespace parcella
