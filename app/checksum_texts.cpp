/*
 * Builds the German sentence for a refused merge from the refusal's kind, filling in the segment,
 * file and line that this kind needs.
 */
#include "app/checksum_texts.h"

namespace parcella {

std::wstring ChecksumRefusalText(const SetRefusal& refusal) {
  using Kind = SetRefusal::Kind;
  switch (refusal.kind) {
    case Kind::Damaged:
      return L"Das Segment " + refusal.segment + L" ist beschädigt (Prüfsumme stimmt nicht).";
    case Kind::Changed:
      return L"Das Segment " + refusal.segment + L" wurde während des Zusammenführens verändert.";
    case Kind::ListedMissing:
      return L"Das Segment " + refusal.segment + L" fehlt; die Prüfsummendatei " + refusal.file +
             L" führt es auf.";
    case Kind::NotListed:
      return L"Das Segment " + refusal.segment + L" steht nicht in der Prüfsummendatei " +
             refusal.file + L".";
    // Here the segment field carries the name found in that line of the checksum file, which
    // belongs to no segment of the set.
    case Kind::Foreign:
      return L"Die Prüfsummendatei " + refusal.file + L" nennt in Zeile " +
             std::to_wstring(refusal.line) + L" mit " + refusal.segment + L" kein Segment dieses Satzes.";
    // In this case and the next, the file field names the recovery data, not the checksum file.
    case Kind::WrongRecovery:
      return L"Die Wiederherstellungsdaten " + refusal.file + L" ergeben für das Segment " + refusal.segment +
             L" nicht die Daten, die sie selbst dafür angeben. Es wurde nichts ersetzt.";
    case Kind::Unrepairable:
      return L"Mit den Wiederherstellungsdaten " + refusal.file + L" lässt sich das Segment " + refusal.segment +
             L" nicht neu erstellen. Es wurde nichts ersetzt.";
    // Leaves the switch for the return below it, which also ensures that a value outside the
    // listed kinds still yields a text.
    case Kind::Malformed:
      break;
  }
  return L"Die Prüfsummendatei " + refusal.file + L" ist in Zeile " + std::to_wstring(refusal.line) +
         L" nicht im Format von sha256sum.";
}

}  // namespace parcella
