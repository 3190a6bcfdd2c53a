/*
 * Checks how the settings are read from and written to an INI file, and the small number helpers
 * beside them. Reading is driven by a table: each row is written to a fresh scratch folder, read
 * back over a preset and compared field by field. Writing is checked both on the raw text and by
 * reading the file back.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include "engine/file_system.h"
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
  // A number that cannot be read or does not fit 32 bits leaves the preset: 99999999999 gives size
  // 0. A unit that can be read is clamped instead, so 7 becomes 1 and -3 becomes -1. The last
  // literal is split before the e, which would otherwise be taken as part of the hex escape.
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
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    const std::wstring ini = dir / L"Parcella.ini";
    if (c.file != nullptr) WriteBytes(ini, c.file);
    const Settings s = ReadSettings(ini, preset);
    EXPECT_EQ(s.size, c.expected.size) << (c.file ? c.file : "(none)");
    EXPECT_EQ(s.unit, c.expected.unit) << (c.file ? c.file : "(none)");
    EXPECT_EQ(s.target, c.expected.target) << (c.file ? c.file : "(none)");
  }
}

TEST(Settings, WritesTheThreeKeysInOrderAndKeepsTheRest) {
  ScratchFolder dir;
  const std::wstring ini = dir / L"Parcella.ini";
  WriteSettings(ini, Settings{0, 1, L""});
  std::string text = ReadBytes(ini);
  // Carriage returns are dropped so that the comparison holds for either kind of line end.
  std::erase(text, '\r');
  EXPECT_EQ(text, "[Einstellungen]\nGroesse=0\nMByte=1\nZielverzeichnis=\n");

  WriteBytes(ini, "[Einstellungen]\nGroesse=3\nFremd=bleibt\n[Andere]\nx=y\n");
  WriteSettings(ini, Settings{-5, -1, L"D:\\Zielordner ä\\"});
  const Settings back = ReadSettings(ini, Settings{});
  EXPECT_EQ(back.size, -5);
  EXPECT_EQ(back.unit, -1);
  EXPECT_EQ(back.target, L"D:\\Zielordner ä\\");
  text = ReadBytes(ini);
  EXPECT_NE(text.find("Fremd=bleibt"), std::string::npos);
  EXPECT_NE(text.find("x=y"), std::string::npos);
}

// The folder is absent, and writing must report that instead of creating it.
TEST(Settings, AFileThatCannotBeWrittenIsAnIoError) {
  ScratchFolder dir;
  EXPECT_THROW(WriteSettings(dir / testing::Native(L"missing\\Parcella.ini"), Settings{}), IoError);
}

// The whole text must be a number in ASCII digits, apart from spaces around it and one sign. The
// byte counts need 64 bits: 2048 MB is 2048 * 1048576 = 2147483648, one more than a 32-bit integer
// holds.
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
