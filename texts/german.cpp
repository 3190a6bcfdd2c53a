// The German texts. They are the program's first language: a German user
// reads exactly these words, typos included, so change none of them.
#include "texts/texts.h"

namespace parcella {
namespace {

// Pairs each Tx key with its German wording and passes the table on through GermanTexts(), with
// the keys in the same order as the English table, so the two can be compared entry by entry. Line
// breaks and spaces at the ends of texts matter: LeftBehindFiles ends in \r so that whatever is
// appended starts on a new line, and "vom " keeps its space. In RepairReadOnly the sentence after
// {1} follows directly, so a break there has to come with the value. SystemErrorCode filled with
// 2147483392 gives "Fehler 2147483392", the exact string that the SystemErrorText test expects, so
// rewording it breaks that test.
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
    {Tx::UsageLine, L"Aufruf: parcella [OPTION]... [--] PFAD"},
    // What --help shows after the usage line.
    {Tx::HelpBody,
     L"\n"
     L"Teilt die Datei PFAD in die Segmente PFAD.001, PFAD.002, ... (höchstens 99),\n"
     L"mit der gespeicherten Segmentgröße oder der, die -b oder -n angibt. Ist PFAD\n"
     L"ein Segment (seine Endung beginnt mit \u201E.0\u201C), wird die Datei aus ihrem Satz\n"
     L"wiederhergestellt, und die Segmente werden gelöscht.\n"
     L"\n"
     L"  -b, --size=GRÖSSE    Segmente von GRÖSSE Bytes; mit K oder KB in KByte\n"
     L"                       (1024 Bytes), mit M oder MB in MByte (1048576 Bytes);\n"
     L"                       höchstens 2147483647 Bytes\n"
     L"  -n, --parts=ANZAHL   in genau ANZAHL Segmente teilen (1 bis 99), so klein\n"
     L"                       wie möglich; das letzte enthält den Rest\n"
     L"  -t, --target=ORDNER  die Segmente in ORDNER schreiben; bei einem Segment\n"
     L"                       seinen Satz dort suchen\n"
     L"  -r, --recovery=N     Wiederherstellungsdaten (PAR2) für N ganze Segmente\n"
     L"                       schreiben; 0: keine (Vorgabe: 1 ab 10 Segmenten)\n"
     L"  -h, --help           diese Hilfe zeigen\n"
     L"      --version        die Version zeigen\n"
     L"  --                   Ende der Optionen: was folgt, ist der Pfad\n"
     L"\n"
     L"-b, -n, -t und -r gelten nur für diesen Lauf; die Einstellungen bleiben, wie\n"
     L"sie sind. -b und -n schließen einander aus.\n"
     L"\n"
     L"Beispiele:\n"
     L"  parcella -b 100M film.mkv               Segmente von 100 MByte\n"
     L"  parcella -n 5 -t /media/stick film.mkv  5 Segmente, auf den Stick\n"
     L"  parcella -t /media/stick film.mkv.001   aus den Segmenten dort wiederherstellen\n"
     L"\n"
     L"Auf einem Terminal zeigt die Standardfehlerausgabe den Fortschritt.\n"
     L"\n"
     L"Einstellungen: $XDG_CONFIG_HOME/Morvane/parcella/parcella.ini\n"
     L"(ohne XDG_CONFIG_HOME unter ~/.config), Abschnitt [Einstellungen]:\n"
     L"  Groesse=10            die Segmentgröße als ganze Zahl\n"
     L"  MByte=1               ihre Einheit: 0 KByte, 1 MByte\n"
     L"  Zielverzeichnis=/pfad/  Ordner der Segmente; leer: neben der Datei\n"
     L"  Wiederherstellung=1   Wiederherstellungsdaten für so viele Segmente\n"
     L"\n"
     L"Strg+C hält das Kopieren an; was es geschrieben hat, wird wieder gelöscht.\n"
     L"\n"
     L"Exit-Status: 0 erledigt, 1 abgelehnt oder falscher Aufruf (nichts geändert),\n"
     L"2 Lesen oder Schreiben fehlgeschlagen, 4 wiederhergestellt, aber Segmente blieben,\n"
     L"128 + Signal: angehalten (130 nach Strg+C).\n"
     L"Mehr in \u201Eman parcella\u201C.\n"},
    {Tx::HelpHint, L"„parcella --help“ zeigt mehr."},
    {Tx::UnknownOption, L"unbekannte Option „{1}“"},
    {Tx::OptionNeedsValue, L"die Option „{1}“ braucht einen Wert"},
    {Tx::InvalidSize, L"ungültige Größe „{1}“"},
    {Tx::UnknownUnit, L"unbekannte Einheit „{1}“ in „{2}“ (möglich sind K, KB, M und MB)"},
    {Tx::InvalidCount, L"ungültige Anzahl „{1}“"},
    {Tx::CountPositive, L"Anzahl kann nur positiv sein!"},
    {Tx::NoTargetFolder, L"kein Zielordner angegeben"},
    {Tx::TargetMissing, L"Zielordner „{1}“ gibt es nicht"},
    {Tx::TargetNotAFolder, L"Zielordner „{1}“ ist kein Ordner"},
    {Tx::SizeAndPartsTogether, L"-b (--size) und -n (--parts) schließen einander aus"},
    {Tx::NoFileGiven, L"keine Datei angegeben"},
    {Tx::SizeForASegment, L"„{1}“ ist ein Segment; -b (--size) und -n (--parts) gelten nur für eine Teilung"},
    {Tx::RefusedMessage, L"abgelehnt: {1}"},
    {Tx::RunInterrupted, L"abgebrochen"},
    {Tx::OneByte, L"{1} Byte"},
    {Tx::ManyBytes, L"{1} Bytes"},
    {Tx::OneSegment, L"{1} Segment"},
    {Tx::ManySegments, L"{1} Segmente"},
    // {2} is a count of segments: "4 Segmente".
    {Tx::EmptyIntoParts, L"Die Datei {1} ist leer und lässt sich nicht in {2} teilen."},
    // {2} a count of bytes, {3} of segments, {4} a plain number.
    {Tx::TooSmallForParts,
     L"Die Datei {1} ({2}) lässt sich nicht in genau {3} teilen: Selbst Segmente von 1 Byte ergeben nur {4}."},
    // The two sizes next to the count and how many segments each gives.
    {Tx::NoSizeForParts,
     L"Die Datei {1} ({2}) lässt sich nicht in genau {3} teilen: Segmente von {4} ergeben {5}, Segmente von {6} "
     L"ergeben {7}."},
    {Tx::ProgressPercent, L"{1} %"},
    {Tx::ProgressAmount, L"{1} von {2} MiB"},
    {Tx::ProgressTimeLeft, L"noch {1}"},
    {Tx::DecimalMark, L","},
    // end of the Linux program

    // The checksum and recovery files beside a set; the engine's own texts.
    {Tx::SegmentDamaged, L"Das Segment {1} ist beschädigt (Prüfsumme stimmt nicht)."},
    {Tx::SegmentChangedDuringMerge, L"Das Segment {1} wurde während des Zusammenführens verändert."},
    {Tx::ListedSegmentMissing, L"Das Segment {1} fehlt; die Prüfsummendatei {2} führt es auf."},
    {Tx::SegmentNotListed, L"Das Segment {1} steht nicht in der Prüfsummendatei {2}."},
    {Tx::ChecksumLineForeign, L"Die Prüfsummendatei {1} nennt in Zeile {2} mit {3} kein Segment dieses Satzes."},
    {Tx::ChecksumLineMalformed, L"Die Prüfsummendatei {1} ist in Zeile {2} nicht im Format von sha256sum."},
    {Tx::RecoveryContradicts,
     L"Die Wiederherstellungsdaten {1} ergeben für das Segment {2} nicht die Daten, die sie selbst dafür angeben. "
     L"Es wurde nichts ersetzt."},
    {Tx::RecoveryCannotRebuild,
     L"Mit den Wiederherstellungsdaten {1} lässt sich das Segment {2} nicht neu erstellen. Es wurde nichts ersetzt."},
    {Tx::SourceChangedDuringSplit, L"Die Datei {1} wurde während des Splittens geändert."},
    {Tx::NotARegularFilePosix, L"{1}: keine reguläre Datei (ein Ordner, ein Gerät, eine FIFO oder ein Socket)"},
    {Tx::NotARegularFileWindows, L"{1}:\rDas ist keine reguläre Datei, sondern ein Ordner, ein Gerät oder eine Pipe."},
    // Written into a batch file inside "( ... )": no ( ) & | < > ^ % in it.
    {Tx::BatchNotUnique, L"Die Segmente sind nicht eindeutig zu finden, es wurde nichts kopiert."},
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

// Same contract as EnglishTexts(): a view of the whole static table, without a copy, valid for the
// life of the program and sized by the compiler from the array. Both functions return the same
// span type, so code that looks up a key can work on either language without knowing which one it
// holds. The tables may differ in length as far as the type is concerned, because the span carries
// its length at run time; a key added to only one of them is therefore not caught by these two
// functions.
std::span<const TextEntry> GermanTexts() { return kGerman; }

}  // namespace parcella
