/*
 * Builds the German messages for a run that was refused, or that restored its file but has more to
 * tell. RefusalText picks the message by the refusal's kind, taking it from a text function, from
 * a constant or composing it on the spot, and each kind reads just the fields its message needs.
 * Lines within a message are separated by "\r". Nothing here keeps state or touches the disk;
 * names and lists come from the caller.
 */
#include "app/run_texts.h"

#include "app/checksum_texts.h"

namespace parcella {
namespace {

// File names (or whole paths), one per line.
std::wstring NameLines(const SegmentSet& paths, bool whole_paths = false) {
  // Each name ends in "\r", the last one included, so text appended after the list starts on a
  // line of its own: two names give "a\rb\r".
  std::wstring names;
  for (const std::wstring& path : paths) names += (whole_paths ? path : FileNameOf(path)) + L"\r";
  return names;
}

}  // namespace

std::wstring RebuiltText(const std::vector<std::wstring>& names) {
  std::wstring text = L"Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt:";
  // The break stands before each name here, unlike in NameLines, so the message ends without one.
  for (const std::wstring& name : names) text += L"\r" + name;
  return text;
}

std::wstring OldSegmentText(const SegmentSet& left) {
  // The list's closing break is what puts the end of the sentence on its own line, so no "\r" is
  // written after it.
  return L"Kann das alte Segment\r" + NameLines(left, true) + L"nicht löschen!";
}

std::wstring SetBusyText(const std::wstring& file_name) {
  return L"Die Segmente von " + file_name +
         L" werden gerade von einem anderen Vorgang bearbeitet.\rVersuchen Sie es noch einmal, wenn er beendet ist.";
}

std::wstring NotARegularSegmentText(const std::wstring& path) {
  return L"Das Segment " + FileNameOf(path) + L" ist keine reguläre Datei.";
}

std::wstring LockBlockedText(const std::wstring& file_name, const std::wstring& entry) {
  return L"Die Segmente von " + file_name + L" können nicht gesperrt werden: Wo ihre Sperrdatei\r" + entry +
         L"\rliegen sollte, liegt etwas anderes (ein Ordner oder eine Datei mit Inhalt). Es wurde nichts "
         L"verändert.\rVerschieben oder löschen Sie es und versuchen Sie es noch einmal.";
}

std::wstring ForeignRecoveryText(const std::wstring& file_name, const std::wstring& entry) {
  return L"Die Wiederherstellungsdaten für die Segmente von " + file_name + L" können nicht geschrieben werden: " +
         L"Unter ihrem Namen liegt schon\r" + entry +
         L"\rund gehört nicht zu den alten Segmenten (etwa Wiederherstellungsdaten für die ganze Datei). Es wurde "
         L"nichts verändert.\rVerschieben oder löschen Sie diese Datei, oder teilen Sie ohne "
         L"Wiederherstellungsdaten.";
}

std::wstring RecoveryTooLargeText(const std::wstring& file_name) {
  return L"Für die Segmente von " + file_name + L" ist die gewählte Menge an Wiederherstellungsdaten nicht möglich: "
         L"Die Segmente sind dafür zu klein, eine Datei der Wiederherstellungsdaten würde größer als ein Segment "
         L"(oder es würden mehr als 99 solche Dateien). Es wurde nichts verändert.\rWählen Sie größere Segmente "
         L"oder weniger Wiederherstellungsdaten.";
}

std::wstring LeftBehindText(const std::wstring& target, const SegmentSet& set, const std::vector<std::wstring>& left,
                            bool read_only) {
  // front() on an empty set would be undefined, so the folder stays empty then; it is used in the
  // read-only wording alone.
  const std::wstring folder = set.empty() ? std::wstring() : FolderOf(set.front());
  const std::wstring why =
      read_only ? L"In den Ordner " + folder + L" kann nicht geschrieben werden (ein schreibgeschützter Datenträger "
                  L"oder keine Schreibrechte), darum lässt sich dort nichts löschen."
                : std::wstring();
  // Only the first entry of `left` is compared, so a first segment that stayed must also lead
  // `left`. For a set x.001 to x.003, `left` starting with x.001 gives the message that all
  // segments were kept, while `left` holding just x.002 gives the list below.
  if (!set.empty() && !left.empty() && left.front() == set.front()) {
    return target + L" wurde wiederhergestellt, aber das Segment " + FileNameOf(left.front()) +
           L" konnte nicht gelöscht werden.\r" +
           (read_only ? why + L"\rDie Segmente bleiben erhalten; sie werden nicht mehr gebraucht."
                      : std::wstring(L"Darum bleiben alle Segmente erhalten; löschen Sie sie, sobald kein "
                                     L"anderes Programm sie mehr benutzt."));
  }
  return target + L" wurde wiederhergestellt, aber diese Dateien des Segmentsatzes konnten nicht gelöscht werden:\r" +
         NameLines(left) +
         (read_only ? why : std::wstring(L"Löschen Sie sie, sobald kein anderes Programm sie mehr benutzt."));
}

std::wstring LeftoversText(const std::wstring& target, const SegmentSet& rest) {
  return target + L" wurde bereits wiederhergestellt. Diese Segmente sind Reste davon und werden nicht mehr gebraucht:\r" +
         NameLines(rest);
}

std::wstring RefusalText(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  // There is no default label, so a compiler that checks enum switches can report a new kind that
  // has no case here.
  switch (refusal.kind) {
    case Kind::SetBusy: return SetBusyText(refusal.name);
    case Kind::LockBlocked: return LockBlockedText(refusal.name, refusal.entry);
    case Kind::ForeignRecovery: return ForeignRecoveryText(refusal.name, refusal.entry);
    case Kind::RecoveryTooLarge: return RecoveryTooLargeText(refusal.name);
    case Kind::SegmentTooLarge: return kSegmentTooLarge;
    case Kind::TooManySegments: return kTooManySegments;
    case Kind::OldFilesStay:
      // With no segment recorded, the companion files are the ones that stayed, and they are
      // listed in the same wording.
      return OldSegmentText(refusal.segments.empty() ? refusal.companion_files : refusal.segments);
    case Kind::SegmentsMissing: return kSegmentsMissing;
    case Kind::SizesDiffer: return kSizesDiffer;
    // at() throws std::out_of_range on an empty list, so a refusal of this kind must carry its
    // segment.
    case Kind::NotARegularFile: return NotARegularSegmentText(refusal.segments.at(0));
    case Kind::Leftovers: return LeftoversText(refusal.name, refusal.segments);
    // `companion` is dereferenced without a test: whoever sets this kind must fill it in as well.
    case Kind::Companion: return ChecksumRefusalText(*refusal.companion);
    case Kind::BeyondRepair:
      return L"Der Segmentsatz von " + refusal.name + L" ist nicht mehr zu retten: " +
             std::to_wstring(refusal.damaged) + L" Segment(e) fehlen oder sind beschädigt, die "
             L"Wiederherstellungsdaten reichen für " + std::to_wstring(refusal.repairable) + L".";
    case Kind::RepairReadOnly:
      return L"Diese Segmente ließen sich aus den Wiederherstellungsdaten neu erstellen, aber weder in ihren "
             L"Ordner noch in den Ordner der wiederhergestellten Datei kann geschrieben werden:\r" +
             NameLines(refusal.segments) +
             L"Kopieren Sie die Segmente mit den .par2-Dateien in einen beschreibbaren Ordner und führen Sie sie "
             L"dort zusammen.";
  }
  // Reached just by a value that matches no case; the function must still return a text.
  return kSegmentsMissing;
}

// A kind missing from this list counts as not explained, without any hint from the compiler, so a
// new kind has to be decided here as well as in RefusalText. Of the kinds handled there,
// SegmentTooLarge, TooManySegments, OldFilesStay, SegmentsMissing, SizesDiffer and NotARegularFile
// give false.
bool Explained(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  return refusal.kind == Kind::SetBusy || refusal.kind == Kind::LockBlocked ||
         refusal.kind == Kind::ForeignRecovery || refusal.kind == Kind::RecoveryTooLarge ||
         refusal.kind == Kind::Leftovers || refusal.kind == Kind::Companion ||
         refusal.kind == Kind::BeyondRepair || refusal.kind == Kind::RepairReadOnly;
}

}  // namespace parcella
