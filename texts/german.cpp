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
    {Tx::CaptionSplit, L"Splitten"},
    {Tx::HintSplit, L"Splitten|Teilt eine Datei in mehrere Segmente auf"},
    {Tx::CaptionMerge, L"Zusammenführen"},
    {Tx::HintMerge, L"Zusaammenführen|Führt eine Datei aus mehreren Segmenten zusammen"},
    {Tx::CaptionUnit, L"Einheit"},
    {Tx::HintUnit, L"Angabe der Segmentgröße in KBytes (1024 Bytes) oder MegaBytes (1048576 Bytes)"},
    {Tx::CaptionOptions, L"Optionen"},
    {Tx::HintOptions, L"Optionen|Größen für E-Mail und CD, Teilen in N Segmente und Wiederherstellungsdaten"},
    {Tx::CaptionHelp, L"&Hilfe"},
    {Tx::HintHelp, L"Hilf|Ruft die Hilfe auf"},
    {Tx::CaptionAbout, L"&Info"},
    {Tx::HintAbout, L"Info|Ruft einen Dialog mit Programminformationen auf"},
    {Tx::CaptionSegmentSize, L"Größe eines Segements"},
    {Tx::HintSize, L"Segmentgröße|Größe einer Datei in Kbyte oder Mbyte"},
    {Tx::CaptionTarget, L"Zielverzeichnis"},
    {Tx::HintTarget, L"Zielverzeichnis|Setzt das Verzeichnis in dem die Segmente abgelegt werden"},
    {Tx::CaptionExit, L"Beenden"},
    {Tx::HintExit, L"Beenden|Beendet das Programm"},
    {Tx::CaptionBatch, L"Batch Datei"},
    {Tx::HintBatch, L"Batch Datei|Erzeugt eine Batchdatei die die Segmente zusammenführt"},
    {Tx::CaptionInstall, L"&Installieren"},
    {Tx::HintInstall, L"Installieren|Intsallieren als Explorer-Erweiterung"},
    {Tx::HintList, L"Erstellte Segmente"},
    {Tx::MergeCaption, L"Warten... Führe zusammen!"},
    {Tx::RefusedLine, L"Parcella: abgelehnt: {1}"},
    {Tx::PresetMail10, L"E-Mail-Anhang bis 10 MB"},
    {Tx::PresetMail25, L"E-Mail-Anhang bis 25 MB"},
    {Tx::PresetCd, L"CD (700 MB)"},
    {Tx::PresetLargest, L"Größtes Segment (USB-Stick, Upload)"},
    {Tx::MenuParts, L"In N Segmente teilen …"},
    {Tx::MenuRecovery, L"Wiederherstellung: {1}"},
    {Tx::RecoveryAutomatic, L"automatisch (ab 10 Segmenten)"},
    {Tx::RecoveryNone, L"keine"},
    {Tx::RecoveryFromFile, L"{1} (aus der Einstellungsdatei)"},
    {Tx::SegmentCountOne, L"{1} Segment"},
    {Tx::SegmentCountMany, L"{1} Segmente"},
    // end of the window

    // The window's and the unattended mode's boxes.
    {Tx::OpenSplitTitle, L"Zu teilende Datei angeben"},
    {Tx::OpenMergeTitle, L"Geben Sie ein Segment an"},
    {Tx::PartsCaption, L"In N Segmente teilen"},
    {Tx::PartsPrompt, L"In wie viele Segmente (1 bis 99) soll die Datei geteilt werden?"},
    {Tx::CannotAccess, L"Kann auf Datei {1}\rnicht zugreifen!"},
    {Tx::SplitDone, L"{1} wurde in \r{2} Segmente aufgeteilt"},
    {Tx::AskVerify, L"Soll das Zusammensetzen simuliert\rund das Ergebnis verglichen werden?"},
    {Tx::VerifyDiffers, L"Vergleich von Quelldatei und Sgementen ergab Unterschiede!"},
    {Tx::VerifyMatches, L"Vergleich von Quelldatei und Segmenten war erfolgreich!"},
    {Tx::AskDeleteSource, L"Soll die Quelldatei \r{1}\rgelöscht werden?"},
    {Tx::Restored, L"{1} wurde erfolgreich wiederhergestellt!"},
    {Tx::BatchWritten, L"Kopieren sie auf dem Zielrechner die Datei Rekonstruieren.bat in das gleiche Verzeichnis wie die Segmente (*.000 .. *.099) und starten sie sie unter einem CMD-Prompt\rHinweis: Die Batchdatei funktioniert nur wenn sie in Dateinamen nur Zeichen des ANSI-Zeichensatzes haben (keine umlaute etc)"},
    {Tx::NoneSplit, L"Keine der Dateien wurde gesplittet."},
    {Tx::HeadingSplit, L"Gesplittet:"},
    {Tx::HeadingNotSplit, L"Nicht gesplittet:"},
    {Tx::HeadingNotBegun, L"Nach dem Abbruch nicht begonnen:"},
    {Tx::InstallTitle, L"Verknüpfungen bvestätigen"},
    {Tx::InstallHeading, L"Dateiendungen verknüpfen"},
    {Tx::InstallQuestion, L"Wollen sie nur ie Erweiterung .000 oder alle 100 (.000 bis .099) verknüpfen?"},
    {Tx::InstallCancel, L"Abbrechen"},
    {Tx::InstallOnlyFirst, L"Nur .000"},
    {Tx::InstallAll, L"Alle"},
    {Tx::SplitCancelled, L"Das Splitten wurde abgebrochen."},
    {Tx::MergeCancelled, L"Das Zusammenführen wurde abgebrochen."},
    {Tx::VerifyCancelled, L"Der Vergleich wurde abgebrochen."},
    {Tx::DropOneFile, L"Bitte ziehen Sie genau eine Datei auf das Fenster:\reine Datei zum Splitten oder ein Segment zum Zusammenführen."},
    {Tx::DropNoFolder, L"Ein Ordner kann nicht gesplittet werden.\rBitte ziehen Sie eine Datei auf das Fenster."},
    {Tx::DropSeveralFolder, L"Ein Ordner kann nicht gesplittet werden."},
    {Tx::DropSeveralSegment, L"Ein Segment wird nicht gesplittet. Allein auf das Fenster gezogen, stellt es seine Datei wieder her."},
    {Tx::CancelQuestion, L"Soll der Vorgang abgebrochen werden?"},
    // end of the boxes

    // Dialogs, file dialogs, the Explorer entries.
    {Tx::TitleError, L"Fehler"},
    {Tx::TitleConfirm, L"Bestätigen"},
    {Tx::TitleInformation, L"Informationen"},
    {Tx::ButtonYes, L"&Ja"},
    {Tx::ButtonNo, L"&Nein"},
    {Tx::ButtonCancel, L"Abbrechen"},
    {Tx::OpenFilter, L"Alles|*.*|Segemente|*.0??"},
    {Tx::FolderTitle, L"Zielverzeichnis wählen"},
    {Tx::FolderConfirm, L"Übernehmen"},
    {Tx::OutOfMemory, L"Nicht genügend Arbeitsspeicher."},
    {Tx::UnknownError, L"Unbekannter Fehler."},
    {Tx::NumberRange, L"Bitte geben Sie eine Zahl von {1} bis {2} ein."},
    {Tx::RegistryWriteFailed, L"Fehler beim Setzen der Daten für ''"},
    {Tx::AboutCaption, L"Info über {1}"},
    {Tx::AboutOk, L"&OK"},
    {Tx::AboutNewVersion, L"&Neue Version"},
    {Tx::AboutHomepage, L"&Homepage"},
    {Tx::AboutMail, L"&Mail"},
    {Tx::AboutDonate, L"Spenden"},
    {Tx::AboutDateFrom, L"vom "},
    {Tx::AboutHintVersion, L"Version|Geben Sie diese Informationen bei Kontaktaufnahme an"},
    {Tx::AboutHintDate, L"Erstelldatum|Speicherdatum dieser Version"},
    {Tx::AboutHintAuthor, L"Urheber|Der Programmierer dieses Programmes"},
    {Tx::AboutHintHomepage, L"Homepage|Die Homepage mit interessanten Themen"},
    {Tx::AboutHintOk, L"Ok|Schließt diesen Dialog"},
    {Tx::AboutHintDownload, L"Download|Holt eine neue Version dieses Programmes über das Internet"},
    {Tx::AboutHintHomepageButton, L"Homepage|Ruft den Webbrowser mit der Homepage des Autors auf"},
    {Tx::AboutHintMail, L"E-Mail|Startet ihr Mailprogramm zum schreiben einer Mail an den Autor"},
    {Tx::AboutHintStatus, L"Status|Fortschritt des Downloads"},
    {Tx::SystemErrorCode, L"Fehler {1}"},
    // end of the dialogs
};

}  // namespace

std::span<const TextEntry> GermanTexts() { return kGerman; }

}  // namespace parcella
