/*
 * Holds ChecksumRefusalText to its exact wording for eight kinds of SetRefusal, in German and in
 * English. Every row of one table pairs a kind with its two sentences, and the loop fills a
 * refusal with the same names and line number each time. The text language is state shared by the
 * whole process, so the German comparison comes first and a guard object brings German back before
 * the next row.
 */
#include "app/checksum_texts.h"

#include <gtest/gtest.h>

#include "support/in_english.h"

namespace parcella {
namespace {

// Each refusal names the segment, the file and the line in the places its
// sentence has for them, which the two languages order differently.
TEST(ChecksumTexts, EachRefusalNamesItsValuesInBothLanguages) {
  using Kind = SetRefusal::Kind;
  struct Case {
    Kind kind;
    const wchar_t* german;
    const wchar_t* english;
  };
  // The order of the values is what a mix-up would change: for Foreign the German sentence names
  // file, line, segment, the English one line, file, segment.
  const Case cases[] = {
      {Kind::Damaged, L"Das Segment a.bin.002 ist beschädigt (Prüfsumme stimmt nicht).",
       L"The segment a.bin.002 is damaged (its checksum does not match)."},
      {Kind::Changed, L"Das Segment a.bin.002 wurde während des Zusammenführens verändert.",
       L"The segment a.bin.002 was changed while the set was being merged."},
      {Kind::ListedMissing, L"Das Segment a.bin.002 fehlt; die Prüfsummendatei a.bin.sha256 führt es auf.",
       L"The segment a.bin.002 is missing; the checksum file a.bin.sha256 lists it."},
      {Kind::NotListed, L"Das Segment a.bin.002 steht nicht in der Prüfsummendatei a.bin.sha256.",
       L"The segment a.bin.002 is not listed in the checksum file a.bin.sha256."},
      {Kind::Malformed, L"Die Prüfsummendatei a.bin.sha256 ist in Zeile 7 nicht im Format von sha256sum.",
       L"Line 7 of the checksum file a.bin.sha256 is not in the format of sha256sum."},
      {Kind::Foreign, L"Die Prüfsummendatei a.bin.sha256 nennt in Zeile 7 mit a.bin.002 kein Segment dieses Satzes.",
       L"Line 7 of the checksum file a.bin.sha256 names a.bin.002, which is no segment of this set."},
      {Kind::WrongRecovery,
       L"Die Wiederherstellungsdaten a.bin.sha256 ergeben für das Segment a.bin.002 nicht die Daten, die sie selbst "
       L"dafür angeben. Es wurde nichts ersetzt.",
       L"The recovery data a.bin.sha256 rebuilds the segment a.bin.002 into data that does not match its own "
       L"checksum for it. Nothing was replaced."},
      {Kind::Unrepairable,
       L"Mit den Wiederherstellungsdaten a.bin.sha256 lässt sich das Segment a.bin.002 nicht neu erstellen. Es wurde "
       L"nichts ersetzt.",
       L"The segment a.bin.002 cannot be rebuilt from the recovery data a.bin.sha256. Nothing was replaced."},
  };
  for (const Case& c : cases) {
    // All four members are set for each kind, also where a sentence has no place for them: Damaged
    // shows just a.bin.002 and must drop the 7.
    const SetRefusal refusal{c.kind, L"a.bin.002", L"a.bin.sha256", 7};
    EXPECT_EQ(ChecksumRefusalText(refusal), c.german);
    // Lives to the end of this pass; declared above the German comparison, it would make that one
    // read English.
    const testing::InEnglish english;
    EXPECT_EQ(ChecksumRefusalText(refusal), c.english);
  }
}

}  // namespace
}  // namespace parcella
