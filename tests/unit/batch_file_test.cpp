/*
 * Checks the batch file that rejoins a split file's segments, from its text to its effect. The
 * first tests compare the generated line byte for byte, including percent signs, OEM characters
 * and write failures. On Windows the last test splits a real file, deletes it and lets cmd.exe
 * rebuild it from the segments.
 */
#include "engine/batch_file.h"

#include <gtest/gtest.h>

#include "engine/copy_engine.h"
#include "engine/file_system.h"
#include "support/test_files.h"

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
  WriteBatchFile(dir.path(), Native(L"C:\\Daten\\bericht.pdf"));
  const std::string expected = "Copy /b \"bericht.pdf.0??\" \"bericht.pdf\"\r\n";
  // Eight characters for the command and its space, 17 and 13 for the quoted names, one space
  // between them and two for CR LF.
  EXPECT_EQ(expected.size(), 41u);
  EXPECT_EQ(ReadBytes(dir / L"Rekonstruieren.bat"), expected);

  // Written again for another file: replaced, never appended.
  WriteBatchFile(dir.path(), Native(L"E:\\x\\mein film.mkv"));
  EXPECT_EQ(ReadBytes(dir / L"Rekonstruieren.bat"), "Copy /b \"mein film.mkv.0??\" \"mein film.mkv\"\r\n");
}

TEST(BatchFile, LinesForSpecialNames) {
  const std::pair<std::wstring, std::string> cases[] = {
      {L"data", "Copy /b \"data.0??\" \"data\"\r\n"},
      // cmd expands %...% inside a batch file; %% is one literal percent sign.
      {L"100% echt.txt", "Copy /b \"100%% echt.txt.0??\" \"100%% echt.txt\"\r\n"},
      {L"%PATH%.bin", "Copy /b \"%%PATH%%.bin.0??\" \"%%PATH%%.bin\"\r\n"},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(BatchFileLine(name), line);
}

TEST(BatchFile, NamesAreWrittenInTheOemCodePage) {
#ifdef _WIN32
  if (::GetOEMCP() != 850) GTEST_SKIP() << "OEM code page is " << ::GetOEMCP() << ", not 850";
#endif
  EXPECT_EQ(BatchFileLine(L"Bär.txt"), "Copy /b \"B\x84r.txt.0??\" \"B\x84r.txt\"\r\n");
  // Ø tells code page 850 from 437, which has no such letter and uses 0x9D for the yen sign.
  EXPECT_EQ(ToOemCodePage(L"äöüÄÖÜß Ø"), "\x84\x94\x81\x8E\x99\x9A\xE1 \x9D");
}

TEST(BatchFile, FailuresAreIoErrors) {
  ScratchFolder dir;
  EXPECT_THROW(WriteBatchFile(dir / Native(L"missing\\"), Native(L"C:\\a.bin")), IoError);
  // The scratch path must not exceed 260 characters, or the unsigned subtraction wraps round.
  const std::wstring deep = dir.path() + std::wstring(260 - dir.path().size(), L'x') + kSeparator;
  EXPECT_THROW(WriteBatchFile(deep, Native(L"C:\\a.bin")), IoError);
}

#ifdef _WIN32
// Runs the batch file with the command processor in the segments' folder.
DWORD RunBatch(const std::wstring& folder) {
  // CreateProcessW may write to its command line, so this has to be a modifiable buffer.
  std::wstring command = L"cmd.exe /c Rekonstruieren.bat";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.c_str(), &startup, &process)) {
    // The high bit keeps a failed launch from ever reading as exit code 0.
    return ::GetLastError() | 0x80000000u;
  }
  ::WaitForSingleObject(process.hProcess, 60000);
  // After a timed-out wait the code read is STILL_ACTIVE (259), so a hung run also fails the
  // caller's check for 0.
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

TEST(BatchFile, TheCommandProcessorRestoresTheSource) {
  const bool oem850 = ::GetOEMCP() == 850;
  for (const std::wstring name : {L"plain.bin", L"mein film.mkv", L"Größe ändern.txt", L"100% echt.txt"}) {
    if (name.find(L'ö') != std::wstring::npos && !oem850) continue;
    SCOPED_TRACE(testing::Native(name).size());
    ScratchFolder dir;
    // 25017 bytes give 25 full segments and one of 17 bytes, hence the count of 26.
    const std::string data = testing::Pattern(25 * 1000 + 17);
    testing::WriteBytes(dir / name, data);
    std::int64_t count = 0;
    SegmentSet list;
    testing::RecordingView view;
    ASSERT_TRUE(SplitFile(dir / name, 1000, count, SplitPlace{L"", list}, view));
    ASSERT_EQ(count, 26);
    // The source is deleted before the batch runs, so a restored file can only come from the
    // segments.
    WriteBatchFile(dir.path(), dir / name);
    ::DeleteFileW((dir / name).c_str());
    EXPECT_EQ(RunBatch(dir.path()), 0u);
    ASSERT_TRUE(testing::Exists(dir / name)) << "not restored";
    EXPECT_EQ(ReadBytes(dir / name), data);
  }
}
#endif

}  // namespace
}  // namespace parcella
