#include "engine/set/batch_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/copy/copy_engine.h"
#include "engine/io/file_system.h"
#include "support/split_with.h"
#include "engine/io/text.h"
#include "support/test_files.h"
#include "support/in_english.h"
#include "texts/texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace parcella {
namespace {

using testing::Native;
using testing::ReadBytes;
using testing::ScratchFolder;

TEST(BatchFile, HoldsOneCopyLineForTheSourcesName) {
  ScratchFolder dir;
  WriteBatchFile(dir.path(), Native(L"C:\\Daten\\bericht.pdf"), SystemFileSystem());
  const std::string expected = "Copy /b \"bericht.pdf.0??\" \"bericht.pdf\"\r\n";
  EXPECT_EQ(expected.size(), 41u);
  EXPECT_EQ(ReadBytes(dir / L"Rekonstruieren.bat"), expected);

  // Written again for another file: replaced, never appended.
  WriteBatchFile(dir.path(), Native(L"E:\\x\\mein film.mkv"), SystemFileSystem());
  EXPECT_EQ(ReadBytes(dir / L"Rekonstruieren.bat"), "Copy /b \"mein film.mkv.0??\" \"mein film.mkv\"\r\n");
}

TEST(BatchFile, LinesForSpecialNames) {
  const std::pair<std::wstring, std::string> cases[] = {
      {L"data", "Copy /b \"data.0??\" \"data\"\r\n"},
      // cmd expands %...% inside a batch file; %% is one literal percent sign.
      {L"100% echt.txt", "Copy /b \"100%% echt.txt.0??\" \"100%% echt.txt\"\r\n"},
      {L"%PATH%.bin", "Copy /b \"%%PATH%%.bin.0??\" \"%%PATH%%.bin\"\r\n"},
      // Within the quotes & ( ) ^ ! are plain characters.
      {L"Tom & Jerry (1)^!.avi", "Copy /b \"Tom & Jerry (1)^!.avi.0??\" \"Tom & Jerry (1)^!.avi\"\r\n"},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(BatchFileText(name), line);
}

TEST(BatchFile, NamesAreWrittenInTheOemCodePage) {
#ifdef _WIN32
  if (::GetOEMCP() != 850) GTEST_SKIP() << "OEM code page is " << ::GetOEMCP() << ", not 850";
#endif
  EXPECT_EQ(BatchFileText(L"Bär.txt"), "Copy /b \"B\x84r.txt.0??\" \"B\x84r.txt\"\r\n");
  EXPECT_EQ(ToOemCodePage(L"äöüÄÖÜß Ø"), "\x84\x94\x81\x8E\x99\x9A\xE1 \x9D");
}

// A best fit would turn these into '"', '%' and '&'.
TEST(BatchFile, NoLookAlikeStandsInForAMissingCharacter) {
#ifdef _WIN32
  if (::GetOEMCP() != 850) GTEST_SKIP() << "OEM code page is " << ::GetOEMCP() << ", not 850";
#endif
  for (const std::wstring text : {L"\u201C", L"\u201D", L"\u201E", L"\uFF02", L"\uFF05", L"\uFF06",
                                  L"\u5831", L"Vertrag \u201EM\u00FCller\u201C.pdf"}) {
    EXPECT_EQ(ToOemCodePage(text), std::nullopt) << testing::Native(text).size();
  }
}

// Names beyond the OEM code page: the pattern keeps what cmd reads plainly and
// the OEM code page holds, every other character is a "?".
TEST(BatchFile, NamesBeyondTheOemCodePageAreFoundByAPattern) {
#ifdef _WIN32
  if (::GetOEMCP() != 850) GTEST_SKIP() << "OEM code page is " << ::GetOEMCP() << ", not 850";
#endif
  const std::string whole = BatchFileText(L"a\u201C & mkdir pwned & \u201C.txt");
  EXPECT_EQ(whole,
            "@echo off\r\n"
            "setlocal DisableDelayedExpansion\r\n"
            "set n=0\r\n"
            "for %%f in (a????mkdir?pwned????.txt.001) do set /a n+=1\r\n"
            "if not %n%==1 (echo Die Segmente sind nicht eindeutig zu finden, es wurde nichts kopiert.& exit /b 1)\r\n"
            "for %%f in (a????mkdir?pwned????.txt.001) do copy /b \"%%~nf.0??\" \"%%~nf\"\r\n");

  const std::pair<std::wstring, std::string> patterns[] = {
      {L"Vertrag \u201EM\u00FCller\u201C.pdf", "(Vertrag??M\x81ller?.pdf.001)"},
      {L"\u201CZitat\u201D.txt", "(?Zitat?.txt.001)"},
      {L"50\uFF05 & 100%.bin", "(50????100?.bin.001)"},
      {L"A\uFF06B.bin", "(A?B.bin.001)"},
      {L"\u5831\u544A\u66F8.txt", "(???.txt.001)"},
      {L"Foto \U0001F600.jpg", "(Foto???.jpg.001)"},  // two UTF-16 units
      {L"a\u00A0b\u2013c.txt", "(a?b?c.txt.001)"},
      // Other systems allow a quote in a name; it never reaches a quoted text.
      {L"say \"hi\".txt", "(say??hi?.txt.001)"},
  };
  // An English user's file says so in English, in words cmd reads plainly
  // inside its parentheses.
  {
    const testing::InEnglish english;
    const std::string text = BatchFileText(L"a\u201C.txt");
    const std::string says = "(echo The segments cannot be found unambiguously, nothing was copied.& exit /b 1)";
    EXPECT_NE(text.find(says), std::string::npos) << text;
  }
  for (const TextLanguage language : {TextLanguage::German, TextLanguage::English}) {
    EXPECT_EQ(TextIn(language, Tx::BatchNotUnique).find_first_of(L"()&|<>^%!\"\r\n"), std::wstring_view::npos);
  }
  for (const auto& [name, pattern] : patterns) {
    const std::string text = BatchFileText(name);
    EXPECT_NE(text.find("for %%f in " + pattern + " do set /a n+=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("for %%f in " + pattern + " do copy /b \"%%~nf.0??\" \"%%~nf\"\r\n"),
              std::string::npos)
        << text;
  }
}

TEST(BatchFile, FailuresAreIoErrors) {
  ScratchFolder dir;
  EXPECT_THROW(WriteBatchFile(dir / Native(L"missing\\"), Native(L"C:\\a.bin"), SystemFileSystem()), IoError);
  const std::wstring deep = dir.path() + std::wstring(260 - dir.path().size(), L'x') + kSeparator;
  EXPECT_THROW(WriteBatchFile(deep, Native(L"C:\\a.bin"), SystemFileSystem()), IoError);
}

#ifdef _WIN32
// Runs the batch file with the command processor in the segments' folder.
DWORD RunBatch(const std::wstring& folder) {
  std::wstring command = L"cmd.exe /c Rekonstruieren.bat";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Wine now and then fails to start cmd with ERROR_INTERNAL_ERROR (seen on
  // the first start in a run); that says nothing about the batch file, so
  // the start is tried again a few times. Any other failure counts at once.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                         folder.c_str(), &startup, &process)) {
      break;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 5) return error | 0x80000000u;
    ::Sleep(200);
  }
  ::WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

// Splits `name` in `dir` into 26 segments and deletes it; returns its bytes.
std::string SplitAway(const ScratchFolder& dir, const std::wstring& name, unsigned seed) {
  const std::string data = testing::Pattern(25 * 1000 + 17, seed);
  testing::WriteBytes(dir / name, data);
  std::int64_t count = 0;
  SegmentSet list;
  testing::RecordingView view;
  EXPECT_TRUE(testing::SplitWith(dir / name, 1000, count, list, view));
  EXPECT_EQ(count, 26);
  ::DeleteFileW((dir / name).c_str());
  return data;
}

// Every name is restored byte for byte, and nothing but the copy runs: the
// folder ends up holding the segments, the batch file and the file, and no
// other entry (the "mkdir pwned" in a name never runs).
TEST(BatchFile, TheCommandProcessorRestoresEveryName) {
  const std::wstring names[] = {
      L"plain.bin",
      L"mein film.mkv",
      L"Größe ändern.txt",
      L"100% echt.txt",
      L"%PATH%.bin",
      L"Tom & Jerry (1)^!.avi",
      L"Vertrag \u201EM\u00FCller\u201C.pdf",
      L"\u201CZitat\u201D & mehr.txt",
      L"50\uFF05 & 100%.bin",
      L"A\uFF06B & C.bin",
      L"\u5831\u544A\u66F8.txt",
      L"Foto \U0001F600.jpg",
      L"a\u201C & mkdir pwned & \u201C.txt",
      L"\uFF02 & mkdir pwned & \uFF02.txt",
  };
  for (const std::wstring& name : names) {
    SCOPED_TRACE(testing::Native(name).size());
    ScratchFolder dir;
    const std::string data = SplitAway(dir, name, 7);
    WriteBatchFile(dir.path(), dir / name, SystemFileSystem());
    std::vector<std::wstring> expected = testing::Names(dir.path());
    expected.push_back(name);
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(RunBatch(dir.path()), 0u);
    EXPECT_EQ(testing::Names(dir.path()), expected);
    ASSERT_TRUE(testing::Exists(dir / name)) << "not restored";
    EXPECT_EQ(ReadBytes(dir / name), data);
  }
}

// Where the pattern fits two sets, the batch file restores neither, says so
// and ends with a failure.
TEST(BatchFile, APatternThatFitsTwoSetsCopiesNothing) {
  ScratchFolder dir;
  const std::wstring name = L"Vertrag \u201EM\u00FCller\u201C.pdf";
  SplitAway(dir, name, 3);
  SplitAway(dir, L"Vertrag 'M\u00FCller'.pdf", 4);
  WriteBatchFile(dir.path(), dir / name, SystemFileSystem());
  const std::vector<std::wstring> before = testing::Names(dir.path());
  EXPECT_EQ(RunBatch(dir.path()), 1u);
  EXPECT_EQ(testing::Names(dir.path()), before);
}
#endif

}  // namespace
}  // namespace parcella
