/*
 * Checks how the update's version file is read and how the texts around the update are worded in
 * German and English. Reading takes the leading run of digits and commas and yields either a
 * number or a finished error message. Formatting is separate from it and puts the user's separator
 * between the whole part and two decimals, so the comma in the file does not decide how the
 * version is shown.
 */
#include "about/update_texts.h"

#include <gtest/gtest.h>

namespace parcella {
namespace {

TEST(ServerVersion, OnlyTheLeadingRunOfDigitsAndCommasCounts) {
  struct Case {
    std::string_view file;
    // Decides which alternative of the result is expected: with a value the double is compared,
    // without one the error text.
    std::optional<double> version;  // nothing: the conversion error
    std::wstring error;
  };
  const Case cases[] = {
      {"2,15\r\n", 2.15, L""},
      {"1,1", 1.1, L""},
      {"1.2", 1.0, L""},  // "." ends the run
      {"3\nneue Version", 3.0, L""},
      {",5", 0.5, L""},
      {"", std::nullopt, L"'' ist kein gültiger Gleitkommawert"},
      {" 2", std::nullopt, L"'' ist kein gültiger Gleitkommawert"},
      {"\xEF\xBB\xBF" "2,15", std::nullopt, L"'' ist kein gültiger Gleitkommawert"},  // a BOM
      {"1,2,3", std::nullopt, L"'1,2,3' ist kein gültiger Gleitkommawert"},
      {",", std::nullopt, L"',' ist kein gültiger Gleitkommawert"},
  };
  for (const Case& c : cases) {
    // The error quotes the run and not the file. " 2" starts with a blank, so its run is empty and
    // the quotes have nothing between them, while "1,2,3" is taken whole and fails only in the
    // conversion.
    const auto result = ParseServerVersion(c.file);
    if (c.version) {
      ASSERT_TRUE(std::holds_alternative<double>(result)) << c.file;
      EXPECT_DOUBLE_EQ(std::get<double>(result), *c.version) << c.file;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::wstring>(result)) << c.file;
      EXPECT_EQ(std::get<std::wstring>(result), c.error) << c.file;
    }
  }
  // The run is returned as text, before any conversion.
  EXPECT_EQ(LeadingVersionRun("12,34abc"), "12,34");
}

TEST(UpdateTexts, NumbersWithTwoDecimalsAndTheUsersSeparator) {
  EXPECT_EQ(FormatVersion(1.1, L","), L"1,10");
  EXPECT_EQ(FormatVersion(2.15, L"."), L"2.15");
  EXPECT_EQ(FormatVersion(0, L","), L"0,00");
  // Rounded and not cut off: 1.65535 becomes 1,66. Missing decimals are filled up, as with 1.1
  // above.
  EXPECT_EQ(FormatVersion(1.65535, L","), L"1,66");
  EXPECT_EQ(FormatVersion(12.5, L"'"), L"12'50");

  EXPECT_EQ(UpdateQuestion(TextLanguage::German, 1.1, 2.15, L","),
            L"Version 1,10, auf dem Server ist 2,15.\rAktualisieren?");
  EXPECT_EQ(UpdateQuestion(TextLanguage::English, 1.1, 2.15, L"."),
            L"Version 1.10, on the Server you find 2.15.\rdo you want to upgrade?");
  EXPECT_EQ(UpdateInstructions(TextLanguage::German, 1.1, 2.15, L","),
            L"Installierte Version 1,10\rVersion auf dem Server 2,15\rBitte beenden Sie nun zuerst "
            L"dieses Programm.\rDanach entpacken Sie nun die Dateien im Zip Archiv in ihr "
            L"Programmverzeichnis");
  EXPECT_EQ(DownloadProgress(TextLanguage::German, 2048, 4096), L"Heruntergeladen 2048 von 4096 Bytes");
  // An unknown length of -1 is printed as it is. The byte counts have no thousands separators.
  EXPECT_EQ(DownloadProgress(TextLanguage::English, 2048, -1), L"2048 of -1 Bytes downloaded");
}

TEST(UpdateTexts, GermanOnlyForGermanUsers) {
  EXPECT_EQ(TextLanguageFor(0), TextLanguage::German);
  EXPECT_EQ(TextLanguageFor(1), TextLanguage::English);
  // English is the answer for both other languages tested, not just for 1.
  EXPECT_EQ(TextLanguageFor(2), TextLanguage::English);
  EXPECT_EQ(ConnectionProblem(TextLanguage::German), L"Problem beim Verbinden mit dem Server");
  EXPECT_EQ(ArchiveCannotBeOpened(TextLanguage::English), L"ZIP Decompressor can not be started!");
  EXPECT_EQ(SaveDialogFilter(TextLanguage::German), L"Alles (*.*)|*.*");
}

TEST(UpdateTexts, TheHttpClientsOwnTextsInBothLanguages) {
  // The error number is put into the text unchanged, in either language.
  EXPECT_EQ(ConnectionFailed(TextLanguage::German, 12029), L"Verbindung zum Server fehlgeschlagen (Fehler 12029)");
  EXPECT_EQ(ConnectionFailed(TextLanguage::English, 12029), L"Connection to the server failed (error 12029)");
  EXPECT_EQ(TransferCutShort(TextLanguage::German, 100, 1000),
            L"Die Verbindung wurde nach 100 von 1000 Bytes unterbrochen");
  EXPECT_EQ(TransferCutShort(TextLanguage::English, 100, 1000),
            L"The connection was broken off after 100 of 1000 bytes");
}

}  // namespace
}  // namespace parcella
