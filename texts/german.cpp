// The German texts. They are the program's first language: a German user
// reads exactly these words, typos included, so change none of them.
#include "texts/texts.h"

namespace parcella {
namespace {

constexpr TextEntry kGerman[] = {
    // The about dialog's update check.
    {Tx::UpdateQuestion, L"Version {1}, auf dem Server ist {2}.\rAktualisieren?"},
    {Tx::UpdateInstructions,
     L"Installierte Version {1}\rVersion auf dem Server {2}\rBitte beenden Sie nun zuerst dieses Programm.\r"
     L"Danach entpacken Sie nun die Dateien im Zip Archiv in ihr Programmverzeichnis"},
    {Tx::DownloadProgress, L"Heruntergeladen {1} von {2} Bytes"},
    {Tx::ArchiveCannotBeOpened, L"ZIP Entpacker kann nicht geöffnet werden!"},
    {Tx::ConnectionProblem, L"Problem beim Verbinden mit dem Server"},
    {Tx::ConnectionFailed, L"Verbindung zum Server fehlgeschlagen (Fehler {1})"},
    {Tx::TransferCutShort, L"Die Verbindung wurde nach {1} von {2} Bytes unterbrochen"},
    {Tx::VersionCheckFailed, L"Die Versionsprüfung ist fehlgeschlagen"},
    {Tx::SaveDialogFilter, L"Alles (*.*)|*.*"},
    {Tx::NoFloatingPointValue, L"'{1}' ist kein gültiger Gleitkommawert"},
    // end of the update check

    // Refusals and reports of a split or merge, shared by both programs.
    {Tx::ChooseUnit, L"Wählen Sie Kilobyte oder Megabyte aus!"},
    {Tx::SizePositive, L"Größe kann nur positiv sein!"},
    {Tx::SegmentTooLarge, L"Segmente dürfen höchstens 2047 MByte groß sein!"},
    {Tx::TooManySegments, L"Mehr als 99 Segmente sind nicht möglich!"},
    {Tx::TooMuchRecovery, L"Wiederherstellungsdaten sind für höchstens 99 Segmente möglich!"},
    {Tx::SegmentsMissing, L"Eines oder mehrere Segmente fehlen!"},
    {Tx::SizesDiffer, L"Die Dateigrößen stimmen nicht!"},
    {Tx::RebuiltSegments, L"Diese Segmente wurden aus den Wiederherstellungsdaten neu erstellt:"},
    {Tx::OldSegmentStays, L"Kann das alte Segment\r{1}nicht löschen!"},
    {Tx::SetBusy,
     L"Die Segmente von {1} werden gerade von einem anderen Vorgang bearbeitet.\rVersuchen Sie es noch einmal, wenn "
     L"er beendet ist."},
    {Tx::NotARegularSegment, L"Das Segment {1} ist keine reguläre Datei."},
    {Tx::LockBlocked,
     L"Die Segmente von {1} können nicht gesperrt werden: Wo ihre Sperrdatei\r{2}\rliegen sollte, liegt etwas "
     L"anderes (ein Ordner oder eine Datei mit Inhalt). Es wurde nichts verändert.\rVerschieben oder löschen Sie "
     L"es und versuchen Sie es noch einmal."},
    {Tx::ForeignRecovery,
     L"Die Wiederherstellungsdaten für die Segmente von {1} können nicht geschrieben werden: Unter ihrem Namen "
     L"liegt schon\r{2}\rund gehört nicht zu den alten Segmenten (etwa Wiederherstellungsdaten für die ganze "
     L"Datei). Es wurde nichts verändert.\rVerschieben oder löschen Sie diese Datei, oder teilen Sie ohne "
     L"Wiederherstellungsdaten."},
    {Tx::RecoveryTooLarge,
     L"Für die Segmente von {1} ist die gewählte Menge an Wiederherstellungsdaten nicht möglich: Die Segmente sind "
     L"dafür zu klein, eine Datei der Wiederherstellungsdaten würde größer als ein Segment (oder es würden mehr "
     L"als 99 solche Dateien). Es wurde nichts verändert.\rWählen Sie größere Segmente oder weniger "
     L"Wiederherstellungsdaten."},
    {Tx::LeftBehindReadOnlyFolder,
     L"In den Ordner {1} kann nicht geschrieben werden (ein schreibgeschützter Datenträger oder keine "
     L"Schreibrechte), darum lässt sich dort nichts löschen."},
    {Tx::LeftBehindFirstSegment, L"{1} wurde wiederhergestellt, aber das Segment {2} konnte nicht gelöscht werden.\r"},
    {Tx::LeftBehindFirstSegmentReadOnly, L"\rDie Segmente bleiben erhalten; sie werden nicht mehr gebraucht."},
    {Tx::LeftBehindFirstSegmentInUse,
     L"Darum bleiben alle Segmente erhalten; löschen Sie sie, sobald kein anderes Programm sie mehr benutzt."},
    {Tx::LeftBehindFiles,
     L"{1} wurde wiederhergestellt, aber diese Dateien des Segmentsatzes konnten nicht gelöscht werden:\r"},
    {Tx::LeftBehindFilesInUse, L"Löschen Sie sie, sobald kein anderes Programm sie mehr benutzt."},
    {Tx::Leftovers,
     L"{1} wurde bereits wiederhergestellt. Diese Segmente sind Reste davon und werden nicht mehr gebraucht:\r"},
    {Tx::BeyondRepair,
     L"Der Segmentsatz von {1} ist nicht mehr zu retten: {2} Segment(e) fehlen oder sind beschädigt, die "
     L"Wiederherstellungsdaten reichen für {3}."},
    {Tx::RepairReadOnly,
     L"Diese Segmente ließen sich aus den Wiederherstellungsdaten neu erstellen, aber weder in ihren Ordner noch in "
     L"den Ordner der wiederhergestellten Datei kann geschrieben werden:\r{1}Kopieren Sie die Segmente mit den "
     L".par2-Dateien in einen beschreibbaren Ordner und führen Sie sie dort zusammen."},
    // end of the refusals

    // The Linux program: options, help, usage errors, progress.
    // end of the Linux program

    // The checksum and recovery files beside a set; the engine's own texts.
    // end of the checksum and engine texts

    // The window: captions, hints, menu.
    // end of the window

    // The window's and the unattended mode's boxes.
    // end of the boxes

    // Dialogs, file dialogs, the Explorer entries.
    // end of the dialogs
};

}  // namespace

std::span<const TextEntry> GermanTexts() { return kGerman; }

}  // namespace parcella
