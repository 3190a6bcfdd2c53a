#include "app/run_texts.h"

#include "app/checksum_texts.h"

namespace parcella {
namespace {

// File names (or whole paths), one per line.
std::wstring NameLines(const SegmentSet& paths, bool whole_paths = false) {
  std::wstring names;
  for (const std::wstring& path : paths) names += (whole_paths ? path : FileNameOf(path)) + L"\r";
  return names;
}

}  // namespace

std::wstring RebuiltText(const std::vector<std::wstring>& names) {
  std::wstring text = L"Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt:";
  for (const std::wstring& name : names) text += L"\r" + name;
  return text;
}

std::wstring OldSegmentText(const SegmentSet& left) {
  return L"Kann das alte Segment\r" + NameLines(left, true) + L"nicht löschen!";
}

std::wstring SetBusyText(const std::wstring& file_name) {
  return L"Die Segmente von " + file_name +
         L" werden gerade von einem anderen Vorgang bearbeitet.\rVersuchen Sie es noch einmal, wenn er beendet ist.";
}

std::wstring NotARegularSegmentText(const std::wstring& path) {
  return L"Das Segment " + FileNameOf(path) + L" ist keine reguläre Datei.";
}

std::wstring LeftBehindText(const std::wstring& target, const SegmentSet& set, const std::vector<std::wstring>& left) {
  if (!set.empty() && !left.empty() && left.front() == set.front()) {
    return target + L" wurde wiederhergestellt, aber das Segment " + FileNameOf(left.front()) +
           L" konnte nicht gelöscht werden.\rDarum bleiben alle Segmente erhalten; löschen Sie sie, sobald kein "
           L"anderes Programm sie mehr benutzt.";
  }
  return target + L" wurde wiederhergestellt, aber diese Dateien des Segmentsatzes konnten nicht gelöscht werden:\r" +
         NameLines(left) + L"Löschen Sie sie, sobald kein anderes Programm sie mehr benutzt.";
}

std::wstring LeftoversText(const std::wstring& target, const SegmentSet& rest) {
  return target + L" wurde bereits wiederhergestellt. Diese Segmente sind Reste davon und werden nicht mehr gebraucht:\r" +
         NameLines(rest);
}

std::wstring RefusalText(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  switch (refusal.kind) {
    case Kind::SetBusy: return SetBusyText(refusal.name);
    case Kind::SegmentTooLarge: return kSegmentTooLarge;
    case Kind::TooManySegments: return kTooManySegments;
    case Kind::OldFilesStay:
      return OldSegmentText(refusal.segments.empty() ? refusal.companion_files : refusal.segments);
    case Kind::SegmentsMissing: return kSegmentsMissing;
    case Kind::SizesDiffer: return kSizesDiffer;
    case Kind::NotARegularFile: return NotARegularSegmentText(refusal.segments.at(0));
    case Kind::Leftovers: return LeftoversText(refusal.name, refusal.segments);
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
  return kSegmentsMissing;
}

bool Explained(const Refusal& refusal) {
  using Kind = Refusal::Kind;
  return refusal.kind == Kind::SetBusy || refusal.kind == Kind::Leftovers || refusal.kind == Kind::Companion ||
         refusal.kind == Kind::BeyondRepair || refusal.kind == Kind::RepairReadOnly;
}

}  // namespace parcella
