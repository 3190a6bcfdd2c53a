#include "app/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/io/file_system.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"
#include "support/test_files.h"

namespace parcella {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;
using testing::WriteBytes;

TEST(Settings, ReadsWhatTheFileHoldsAndDefaultsTheRest) {
  const Settings preset{0, 1, L""};
  struct Case {
    const char* file;  // nullptr: no file at all
    Settings expected;
  };
  const Case cases[] = {
      {nullptr, {0, 1, L""}},
      {"", {0, 1, L""}},
      {"[Andere]\nGroesse=5\n", {0, 1, L""}},
      {"[Einstellungen]\nGroesse=10\nMByte=0\nZielverzeichnis=E:\\Teile\\\n", {10, 0, L"E:\\Teile\\"}},
      {"[Einstellungen]\r\nGroesse=650\r\nMByte=1\r\n", {650, 1, L""}},
      {"[Einstellungen]\nMByte=7\n", {0, 1, L""}},
      {"[Einstellungen]\nMByte=-3\n", {0, -1, L""}},
      {"[Einstellungen]\nMByte=-1\n", {0, -1, L""}},
      {"[Einstellungen]\nGroesse=-5\n", {-5, 1, L""}},
      {"[Einstellungen]\nGroesse=abc\nMByte=x\n", {0, 1, L""}},
      {"[Einstellungen]\nGroesse=99999999999\n", {0, 1, L""}},
      {"[Einstellungen]\nGroesse=2147483647\n", {2147483647, 1, L""}},
      {"[einstellungen]\ngroesse = 12 \nmbyte=0\n", {12, 0, L""}},
      {"\xEF\xBB\xBF[Einstellungen]\nZielverzeichnis=C:\\Gr\xC3\xB6\xC3\x9F" "e\\\n", {0, 1, L"C:\\Größe\\"}},
      // Not UTF-8: written in Windows-1252 by an older version or an editor.
      {"[Einstellungen]\r\nZielverzeichnis=D:\\\xDC" "bung \x80\\\r\n", {0, 1, L"D:\\Übung €\\"}},
      // Set by hand without the final separator.
      {"[Einstellungen]\nZielverzeichnis=E:\\Teile\n", {0, 1, L"E:\\Teile\\"}},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    const std::wstring ini = dir / L"Parcella.ini";
    // The folders in this platform's form.
    std::string file = c.file != nullptr ? c.file : "(none)";
    if (kSeparator != L'\\') std::replace(file.begin(), file.end(), '\\', static_cast<char>(kSeparator));
    if (c.file != nullptr) WriteBytes(ini, file);
    const Settings s = ReadSettings(ini, preset, SystemFileSystem());
    EXPECT_EQ(s.size, c.expected.size) << file;
    EXPECT_EQ(s.unit, c.expected.unit) << file;
    EXPECT_EQ(s.target, testing::Native(c.expected.target)) << file;
  }
}

// Written back, such a file is UTF-8 and keeps its umlauts, also in keys
// the program does not know.
TEST(Settings, AFileInTheAnsiCodePageIsWrittenBackAsUtf8) {
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  WriteBytes(ini, "[Einstellungen]\r\nGroesse=3\r\nNotiz=Gr\xF6\xDF" "e\r\n");
  WriteSettings(ini, Settings{3, 0, testing::Native(L"D:\\Übung\\")}, SystemFileSystem());
  std::string text = ReadBytes(ini);
  std::erase(text, '\r');
  EXPECT_EQ(text, "[Einstellungen]\nGroesse=3\nNotiz=Gr\xC3\xB6\xC3\x9F" "e\nMByte=0\nZielverzeichnis=" +
                      ToUtf8(testing::Native(L"D:\\Übung\\")) + "\n");
}

TEST(Settings, WritesTheThreeKeysInOrderAndKeepsTheRest) {
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  WriteSettings(ini, Settings{0, 1, L""}, SystemFileSystem());
  std::string text = ReadBytes(ini);
  std::erase(text, '\r');
  EXPECT_EQ(text, "[Einstellungen]\nGroesse=0\nMByte=1\nZielverzeichnis=\n");

  WriteBytes(ini, "[Einstellungen]\nGroesse=3\nFremd=bleibt\n[Andere]\nx=y\n");
  WriteSettings(ini, Settings{-5, -1, testing::Native(L"D:\\Zielordner ä\\")}, SystemFileSystem());
  const Settings back = ReadSettings(ini, Settings{}, SystemFileSystem());
  EXPECT_EQ(back.size, -5);
  EXPECT_EQ(back.unit, -1);
  EXPECT_EQ(back.target, testing::Native(L"D:\\Zielordner ä\\"));
  text = ReadBytes(ini);
  EXPECT_NE(text.find("Fremd=bleibt"), std::string::npos);
  EXPECT_NE(text.find("x=y"), std::string::npos);
}

// Written again with what it holds, the file is left alone (no new file,
// no flush), also one in the ANSI code page; a changed value still gets the
// file replaced, and a leftover of a killed write is removed.
TEST(Settings, AFileThatAlreadyHoldsTheSettingsIsNotWrittenAgain) {
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  FileSystem& fs = SystemFileSystem();
  WriteSettings(ini, Settings{3, 0, L""}, SystemFileSystem());
  const auto first = fs.Identify(ini);
  ASSERT_TRUE(first);
  const std::wstring leftover = dir / TemporaryName(L"Parcella.ini", TemporaryKind::Settings, 0);
  WriteBytes(leftover, "torn");  // what a killed write leaves
  WriteSettings(ini, Settings{3, 0, L""}, SystemFileSystem());
  EXPECT_EQ(fs.Identify(ini), first);
  EXPECT_FALSE(fs.LookUp(leftover));

  WriteSettings(ini, Settings{4, 0, L""}, SystemFileSystem());
  EXPECT_NE(fs.Identify(ini), first);
  EXPECT_EQ(ReadSettings(ini, Settings{}, SystemFileSystem()).size, 4);

  const std::string ansi = "[Einstellungen]\nGroesse=4\nMByte=0\nZielverzeichnis=\nNotiz=Gr\xF6\xDF" "e\n";
  WriteBytes(ini, ansi);
  WriteSettings(ini, Settings{4, 0, L""}, SystemFileSystem());
  EXPECT_EQ(ReadBytes(ini), ansi);
}

// The file is the user's too: writing back changes only the values of the
// program's own keys that changed, adds an own key that is missing to its
// section, and keeps every other line, the line ends, a byte-order mark and
// a missing final line end as they were.
TEST(Settings, WritingBackKeepsEverythingTheProgramDoesNotOwn) {
  const std::string user =
      "; Parcella\r\n"
      "[Andere]\r\n"
      "Groesse=77\r\n"
      "\r\n"
      "[Einstellungen]\r\n"
      "# von Hand\r\n"
      "Groesse = 10\r\n"
      "Fremd=bleibt\r\n"
      "MByte=0\r\n"
      "Zielverzeichnis=\r\n"
      "\r\n"
      "[Zuletzt]\r\n"
      "x=y";
  struct Case {
    const char* what;
    std::string file;
    Settings written;
    std::string expected;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const Case cases[] = {
      {"nothing changed", user, Settings{10, 0, L""}, user},
      {"nothing changed, with a byte-order mark", bom + user, Settings{10, 0, L""}, bom + user},
      {"a value the reader takes as it is written", replaced(user, "MByte=0", "MByte=5"), Settings{10, 1, L""},
       replaced(user, "MByte=0", "MByte=5")},
      {"the size changed", user, Settings{650, 0, L""}, replaced(user, "Groesse = 10", "Groesse = 650")},
      {"the size changed, with a byte-order mark", bom + user, Settings{650, 0, L""},
       bom + replaced(user, "Groesse = 10", "Groesse = 650")},
      {"two values changed", user, Settings{10, 1, L"\\ziel\\"},
       replaced(replaced(user, "MByte=0", "MByte=1"), "Zielverzeichnis=", "Zielverzeichnis=\\ziel\\")},
      {"a missing key goes to its section", replaced(user, "MByte=0\r\n", ""), Settings{10, 1, L""},
       replaced(user, "MByte=0\r\nZielverzeichnis=\r\n", "Zielverzeichnis=\r\nMByte=1\r\n")},
      {"no section of its own, no final line end", "[Zuletzt]\nx=y", Settings{3, 0, L""},
       "[Zuletzt]\nx=y\n[Einstellungen]\nGroesse=3\nMByte=0\nZielverzeichnis=\n"},
      {"its section last, without a final line end", "[Einstellungen]\r\nGroesse=3", Settings{3, 1, L""},
       "[Einstellungen]\r\nGroesse=3\r\nMByte=1\r\nZielverzeichnis=\r\n"},
      {"a changed value on the last line", "[Einstellungen]\nGroesse=3\nMByte=1\nZielverzeichnis=", Settings{4, 1, L""},
       "[Einstellungen]\nGroesse=4\nMByte=1\nZielverzeichnis="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    const std::wstring ini = dir / L"Parcella.ini";
    WriteBytes(ini, c.file);
    const Settings written{c.written.size, c.written.unit, testing::Native(c.written.target)};
    WriteSettings(ini, written, SystemFileSystem());
    std::string expected = c.expected;
    if (kSeparator != L'\\') std::replace(expected.begin(), expected.end(), '\\', static_cast<char>(kSeparator));
    EXPECT_EQ(ReadBytes(ini), expected);
    const Settings back = ReadSettings(ini, Settings{}, SystemFileSystem());
    EXPECT_EQ(back.size, written.size);
    EXPECT_EQ(back.unit, written.unit);
    EXPECT_EQ(back.target, written.target);
  }
}

// A file at the settings' name that the program cannot read as its
// settings (one longer than a settings file) is not replaced.
// The recovery amount the window chose is stored; the default rule has no
// line, and a line that says something else goes. A line that already
// means the choice (a number above 99, a value that is no number for the
// default rule) stays as the user wrote it.
TEST(Settings, TheRecoveryAmountIsWrittenOnlyWhenChosen) {
  struct Case {
    const char* before;
    std::optional<std::int32_t> recovery;
    const char* after;
  };
  const char* head = "[Einstellungen]\nGroesse=10\nMByte=0\nZielverzeichnis=\n";
  const Case cases[] = {
      {"", 2, "Wiederherstellung=2\n"},
      {"", std::nullopt, ""},
      {"Wiederherstellung=2\n", 0, "Wiederherstellung=0\n"},
      {"Wiederherstellung=2\n", std::nullopt, ""},
      {"Wiederherstellung=2\nNotiz=x\n", std::nullopt, "Notiz=x\n"},
      {"Wiederherstellung=150\n", 99, "Wiederherstellung=150\n"},
      {"Wiederherstellung=abc\n", std::nullopt, "Wiederherstellung=abc\n"},
      {"Wiederherstellung=abc\n", 3, "Wiederherstellung=3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    ScratchFolder dir;
    const std::wstring ini = dir / L"Parcella.ini";
    WriteBytes(ini, std::string(head) + c.before);
    WriteSettings(ini, Settings{10, 0, L"", c.recovery}, SystemFileSystem());
    EXPECT_EQ(ReadBytes(ini), std::string(head) + c.after);
    EXPECT_EQ(ReadSettings(ini, Settings{}, SystemFileSystem()).recovery, c.recovery);
  }
}

TEST(Settings, AFileThatIsNoSettingsFileIsLeftAlone) {
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  const std::string large = "[Einstellungen]\nGroesse=1\n" + std::string(70 * 1024, ';');
  WriteBytes(ini, large);
  WriteSettings(ini, Settings{5, 0, L""}, SystemFileSystem());
  EXPECT_EQ(ReadBytes(ini), large);
}

TEST(Settings, AFileThatCannotBeWrittenIsAnIoError) {
  ScratchFolder dir;
  EXPECT_THROW(WriteSettings(dir / testing::Native(L"missing\\Parcella.ini"), Settings{}, SystemFileSystem()), IoError);
}

TEST(Settings, Numbers) {
  const std::pair<std::wstring, std::optional<std::int32_t>> cases[] = {
      {L"0", 0}, {L"42", 42}, {L" -5 ", -5}, {L"+7", 7}, {L"", std::nullopt}, {L"-", std::nullopt},
      {L"+-1", std::nullopt}, {L"1.5", std::nullopt}, {L"12a", std::nullopt},
      {L"2147483647", 2147483647}, {L"-2147483648", -2147483647 - 1}, {L"2147483648", std::nullopt},
      {L"١", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseInt32(text), value) << text.size();
  EXPECT_EQ(ClampUnit(-7), -1);
  EXPECT_EQ(ClampUnit(0), 0);
  EXPECT_EQ(ClampUnit(9), 1);
  EXPECT_EQ(SegmentBytes(10, 0), 10240);
  EXPECT_EQ(SegmentBytes(10, 1), 10485760);
  EXPECT_EQ(SegmentBytes(2048, 1), 2147483648LL);
  EXPECT_EQ(SegmentBytes(2147483647, 1), 2147483647LL * 1048576);
}

}  // namespace
}  // namespace parcella
