// The English texts, for every user who does not read German. The about
// dialog's update texts stand as the program has always shown them.
#include "texts/texts.h"

namespace parcella {
namespace {

// Pairs each Tx key with its English wording, and EnglishTexts() below hands the whole table out
// as a read-only view. Numbered placeholders stand for run-time values, and a number means the
// same value here as in the German table even where the word order differs: ChecksumLineForeign
// opens with {2}, the line, while the German text opens with {1}, the checksum file. Renumbering
// one table alone would therefore swap values. TooSmallForParts, filled with a name, "3 bytes", "5
// segments" and 3, reads "(3 bytes) cannot be split into exactly 5 segments: even segments of 1
// byte make only 3".
constexpr TextEntry kEnglish[] = {
    // The about dialog's update check.
    {Tx::UpdateQuestion, L"Version {1}, on the Server you find {2}.\rdo you want to upgrade?"},
    {Tx::UpdateInstructions,
     L"Installed version {1}\rVersion on the Server {2}\rPlease close now this program.\rafter that pleas unzip the "
     L"files of the zip archive in the installation folder"},
    {Tx::DownloadProgress, L"{1} of {2} Bytes downloaded"},
    {Tx::ArchiveCannotBeOpened, L"ZIP Decompressor can not be started!"},
    {Tx::ConnectionProblem, L"Error when connecting the server!"},
    {Tx::ConnectionFailed, L"Connection to the server failed (error {1})"},
    {Tx::TransferCutShort, L"The connection was broken off after {1} of {2} bytes"},
    {Tx::VersionCheckFailed, L"The version check failed"},
    {Tx::SaveDialogFilter, L"Anything (*.*)|*.*"},
    {Tx::NoFloatingPointValue, L"'{1}' is not a valid floating point value"},
    // end of the update check

    // Refusals and reports of a split or merge, shared by both programs.
    {Tx::ChooseUnit, L"Choose KByte or MByte as the unit."},
    {Tx::SizePositive, L"The size must be a positive number."},
    {Tx::SegmentTooLarge, L"A segment can be at most 2047 MByte."},
    {Tx::TooManySegments, L"A file cannot be split into more than 99 segments."},
    {Tx::TooMuchRecovery, L"Recovery data can cover at most 99 segments."},
    {Tx::SegmentsMissing, L"One or more segments are missing."},
    {Tx::SizesDiffer, L"The file sizes do not match."},
    {Tx::RebuiltSegments, L"These segments were rebuilt from the recovery data:"},
    {Tx::OldSegmentStays, L"The old segment\r{1}cannot be deleted."},
    {Tx::SetBusy,
     L"The segments of {1} are in use by another operation right now.\rTry again when it has finished."},
    {Tx::NotARegularSegment, L"The segment {1} is not a regular file."},
    {Tx::LockBlocked,
     L"The segments of {1} cannot be locked: where their lock file\r{2}\rshould be, there is something else (a "
     L"folder, or a file with content). Nothing was changed.\rMove or delete it and try again."},
    {Tx::ForeignRecovery,
     L"The recovery data for the segments of {1} cannot be written: its name is already taken by\r{2}\rwhich does "
     L"not belong to the old segments (it may be recovery data for the whole file). Nothing was changed.\rMove or "
     L"delete that file, or split without recovery data."},
    {Tx::RecoveryTooLarge,
     L"The chosen amount of recovery data is not possible for the segments of {1}: the segments are too small for "
     L"it, and a recovery file would be larger than a segment (or there would be more than 99 of them). Nothing "
     L"was changed.\rChoose larger segments or less recovery data."},
    {Tx::LeftBehindReadOnlyFolder,
     L"The folder {1} cannot be written to (a write-protected medium, or no permission to write), so nothing can "
     L"be deleted there."},
    {Tx::LeftBehindFirstSegment, L"{1} was restored, but the segment {2} could not be deleted.\r"},
    {Tx::LeftBehindFirstSegmentReadOnly, L"\rThe segments are kept; they are no longer needed."},
    {Tx::LeftBehindFirstSegmentInUse,
     L"So all segments are kept; delete them once no other program is using them."},
    {Tx::LeftBehindFiles, L"{1} was restored, but these files of the segment set could not be deleted:\r"},
    {Tx::LeftBehindFilesInUse, L"Delete them once no other program is using them."},
    {Tx::Leftovers, L"{1} has already been restored. These segments are left over and are no longer needed:\r"},
    {Tx::BeyondRepair,
     L"The segment set of {1} cannot be rescued: {2} segment(s) are missing or damaged, and the recovery data "
     L"covers {3}."},
    {Tx::RepairReadOnly,
     L"These segments could be rebuilt from the recovery data, but neither their folder nor the folder of the "
     L"restored file can be written to:\r{1}Copy the segments together with the .par2 files to a writable folder "
     L"and merge them there."},
    // end of the refusals

    // The Linux program: options, help, usage errors, progress.
    {Tx::UsageLine, L"Usage: parcella [OPTION]... [--] PATH"},
    {Tx::HelpBody,
     L"\n"
     L"Split the file PATH into the segments PATH.001, PATH.002, ... (at most 99),\n"
     L"using the stored segment size or the size that -b or -n gives. If PATH is a\n"
     L"segment (its extension begins with \".0\"), restore the file from its set and\n"
     L"delete the segments.\n"
     L"\n"
     L"  -b, --size=SIZE      segments of SIZE bytes; with K or KB in KByte\n"
     L"                       (1024 bytes), with M or MB in MByte (1048576 bytes);\n"
     L"                       at most 2147483647 bytes\n"
     L"  -n, --parts=COUNT    split into exactly COUNT segments (1 to 99), as small\n"
     L"                       as possible; the last one holds the rest\n"
     L"  -t, --target=DIR     write the segments into DIR; for a segment, look for\n"
     L"                       its set there\n"
     L"  -r, --recovery=N     write recovery data (PAR2) for N whole segments;\n"
     L"                       0: none (default: 1 from 10 segments on)\n"
     L"  -h, --help           display this help and exit\n"
     L"      --version        display the version and exit\n"
     L"  --                   end of the options: what follows is the path\n"
     L"\n"
     L"-b, -n, -t and -r apply to this run only; the settings stay as they are.\n"
     L"-b and -n cannot be used together.\n"
     L"\n"
     L"Examples:\n"
     L"  parcella -b 100M film.mkv               segments of 100 MByte\n"
     L"  parcella -n 5 -t /media/stick film.mkv  5 segments, onto the stick\n"
     L"  parcella -t /media/stick film.mkv.001   restore from the segments there\n"
     L"\n"
     L"On a terminal, standard error shows the progress.\n"
     L"\n"
     L"Settings: $XDG_CONFIG_HOME/Morvane/parcella/parcella.ini\n"
     L"(~/.config if XDG_CONFIG_HOME is not set), section [Einstellungen]:\n"
     L"  Groesse=10            the segment size as a whole number\n"
     L"  MByte=1               its unit: 0 KByte, 1 MByte\n"
     L"  Zielverzeichnis=/path/  directory of the segments; empty: beside the file\n"
     L"  Wiederherstellung=1   recovery data for this many segments\n"
     L"\n"
     L"Ctrl+C stops the copy and deletes what it has written.\n"
     L"\n"
     L"Exit status: 0 done, 1 refused or wrong usage (nothing changed),\n"
     L"2 reading or writing failed, 4 restored, but segments were left behind,\n"
     L"128 + signal: stopped by a signal (130 after Ctrl+C).\n"
     L"See 'man parcella' for more.\n"},
    {Tx::HelpHint, L"Try 'parcella --help' for more information."},
    {Tx::UnknownOption, L"unrecognized option '{1}'"},
    {Tx::OptionNeedsValue, L"option '{1}' requires a value"},
    {Tx::InvalidSize, L"invalid size '{1}'"},
    {Tx::UnknownUnit, L"unknown unit '{1}' in '{2}' (use K, KB, M or MB)"},
    {Tx::InvalidCount, L"invalid number '{1}'"},
    {Tx::CountPositive, L"The number of segments must be positive."},
    {Tx::NoTargetFolder, L"no target directory given"},
    {Tx::TargetMissing, L"target directory '{1}' does not exist"},
    {Tx::TargetNotAFolder, L"target directory '{1}' is not a directory"},
    {Tx::SizeAndPartsTogether, L"-b (--size) and -n (--parts) cannot be used together"},
    {Tx::NoFileGiven, L"no file given"},
    {Tx::SizeForASegment, L"'{1}' is a segment; -b (--size) and -n (--parts) apply only to a split"},
    {Tx::RefusedMessage, L"refused: {1}"},
    {Tx::RunInterrupted, L"interrupted"},
    {Tx::OneByte, L"{1} byte"},
    {Tx::ManyBytes, L"{1} bytes"},
    {Tx::OneSegment, L"{1} segment"},
    {Tx::ManySegments, L"{1} segments"},
    {Tx::EmptyIntoParts, L"The file {1} is empty and cannot be split into {2}."},
    {Tx::TooSmallForParts,
     L"The file {1} ({2}) cannot be split into exactly {3}: even segments of 1 byte make only {4}."},
    {Tx::NoSizeForParts,
     L"The file {1} ({2}) cannot be split into exactly {3}: segments of {4} make {5}, segments of {6} make {7}."},
    {Tx::ProgressPercent, L"{1}%"},
    {Tx::ProgressAmount, L"{1} of {2} MiB"},
    {Tx::ProgressTimeLeft, L"{1} left"},
    {Tx::DecimalMark, L"."},
    // end of the Linux program

    // The checksum and recovery files beside a set; the engine's own texts.
    {Tx::SegmentDamaged, L"The segment {1} is damaged (its checksum does not match)."},
    {Tx::SegmentChangedDuringMerge, L"The segment {1} was changed while the set was being merged."},
    {Tx::ListedSegmentMissing, L"The segment {1} is missing; the checksum file {2} lists it."},
    {Tx::SegmentNotListed, L"The segment {1} is not listed in the checksum file {2}."},
    {Tx::ChecksumLineForeign, L"Line {2} of the checksum file {1} names {3}, which is no segment of this set."},
    {Tx::ChecksumLineMalformed, L"Line {2} of the checksum file {1} is not in the format of sha256sum."},
    {Tx::RecoveryContradicts,
     L"The recovery data {1} rebuilds the segment {2} into data that does not match its own checksum for it. "
     L"Nothing was replaced."},
    {Tx::RecoveryCannotRebuild,
     L"The segment {2} cannot be rebuilt from the recovery data {1}. Nothing was replaced."},
    {Tx::SourceChangedDuringSplit, L"The file {1} was changed while it was being split."},
    {Tx::NotARegularFilePosix, L"{1}: not a regular file (a directory, device, FIFO or socket)"},
    {Tx::NotARegularFileWindows, L"{1}:\rThis is not a regular file but a folder, a device or a pipe."},
    // Written into a batch file inside "( ... )": no ( ) & | < > ^ % in it.
    {Tx::BatchNotUnique, L"The segments cannot be found unambiguously, nothing was copied."},
    // end of the checksum and engine texts

    // The window: captions, hints, menu.
    {Tx::CaptionSplit, L"Split"},
    {Tx::HintSplit, L"Split|Cuts a file into numbered segments"},
    {Tx::CaptionMerge, L"Merge"},
    {Tx::HintMerge, L"Merge|Puts a file back together from its segments"},
    {Tx::CaptionUnit, L"Unit"},
    {Tx::HintUnit, L"The segment size in KBytes (1024 bytes) or MBytes (1048576 bytes)"},
    {Tx::CaptionOptions, L"Options"},
    {Tx::HintOptions, L"Options|Sizes for mail and CD, a split into N segments, and recovery data"},
    {Tx::CaptionHelp, L"&Help"},
    {Tx::HintHelp, L"Help|Opens the help"},
    {Tx::CaptionAbout, L"&About"},
    {Tx::HintAbout, L"About|Shows information about the program"},
    {Tx::CaptionSegmentSize, L"Segment size"},
    {Tx::HintSize, L"Segment size|The size of one segment file in KByte or MByte"},
    {Tx::CaptionTarget, L"Target folder"},
    {Tx::HintTarget, L"Target folder|Sets the folder the segments are written to"},
    {Tx::CaptionExit, L"Exit"},
    {Tx::HintExit, L"Exit|Closes the program"},
    {Tx::CaptionBatch, L"Batch file"},
    {Tx::HintBatch, L"Batch file|Writes a batch file that joins the segments without this program"},
    {Tx::CaptionInstall, L"&Install"},
    {Tx::HintInstall, L"Install|Adds the program to the Explorer"},
    {Tx::HintList, L"Segments written"},
    {Tx::MergeCaption, L"Please wait... merging"},
    {Tx::RefusedLine, L"Parcella: refused: {1}"},
    {Tx::PresetMail10, L"E-mail attachment up to 10 MB"},
    {Tx::PresetMail25, L"E-mail attachment up to 25 MB"},
    {Tx::PresetCd, L"CD (700 MB)"},
    {Tx::PresetLargest, L"Largest segment (USB stick, upload)"},
    {Tx::MenuParts, L"Split into N segments…"},
    {Tx::MenuRecovery, L"Recovery: {1}"},
    {Tx::RecoveryAutomatic, L"automatic (from 10 segments)"},
    {Tx::RecoveryNone, L"none"},
    {Tx::RecoveryFromFile, L"{1} (from the settings file)"},
    {Tx::SegmentCountOne, L"{1} segment"},
    {Tx::SegmentCountMany, L"{1} segments"},
    // end of the window

    // The window's and the unattended mode's boxes.
    {Tx::OpenSplitTitle, L"Choose the file to split"},
    {Tx::OpenMergeTitle, L"Choose a segment"},
    {Tx::PartsCaption, L"Split into N segments"},
    {Tx::PartsPrompt, L"Into how many segments (1 to 99) should the file be split?"},
    {Tx::CannotAccess, L"The file {1}\rcannot be accessed."},
    {Tx::SplitDone, L"{1} was split into\r{2} segments."},
    {Tx::AskVerify, L"Simulate joining the segments\rand compare the result with the file?"},
    {Tx::VerifyDiffers, L"The segments differ from the source file!"},
    {Tx::VerifyMatches, L"The segments match the source file."},
    {Tx::AskDeleteSource, L"Delete the source file\r{1}\rnow?"},
    {Tx::Restored, L"{1} was restored successfully."},
    {Tx::BatchWritten, L"On the other computer, copy the file Rekonstruieren.bat into the folder of the segments (*.000 .. *.099) and run it from a command prompt.\rNote: the batch file works only when the file names use nothing but characters of the ANSI character set (no accented letters and the like)."},
    {Tx::NoneSplit, L"None of the files was split."},
    {Tx::HeadingSplit, L"Split:"},
    {Tx::HeadingNotSplit, L"Not split:"},
    {Tx::HeadingNotBegun, L"Not begun after the cancel:"},
    {Tx::InstallTitle, L"Confirm associations"},
    {Tx::InstallHeading, L"Associate file extensions"},
    {Tx::InstallQuestion, L"Associate only the extension .000, or all 100 (.000 to .099)?"},
    {Tx::InstallCancel, L"Cancel"},
    {Tx::InstallOnlyFirst, L"Only .000"},
    {Tx::InstallAll, L"All"},
    {Tx::SplitCancelled, L"The split was cancelled."},
    {Tx::MergeCancelled, L"The merge was cancelled."},
    {Tx::VerifyCancelled, L"The comparison was cancelled."},
    {Tx::DropOneFile, L"Please drag exactly one file onto the window:\ra file to split, or a segment to merge."},
    {Tx::DropNoFolder, L"A folder cannot be split.\rPlease drag a file onto the window."},
    {Tx::DropSeveralFolder, L"A folder cannot be split."},
    {Tx::DropSeveralSegment, L"A segment is not split. Dragged onto the window on its own, it restores its file."},
    {Tx::CancelQuestion, L"Cancel the operation?"},
    // end of the boxes

    // Dialogs, file dialogs, the Explorer entries.
    {Tx::TitleError, L"Error"},
    {Tx::TitleConfirm, L"Confirm"},
    {Tx::TitleInformation, L"Information"},
    {Tx::ButtonYes, L"&Yes"},
    {Tx::ButtonNo, L"&No"},
    {Tx::ButtonCancel, L"Cancel"},
    {Tx::OpenFilter, L"All files|*.*|Segments|*.0??"},
    {Tx::FolderTitle, L"Choose the target folder"},
    {Tx::FolderConfirm, L"Select"},
    {Tx::OutOfMemory, L"Not enough memory."},
    {Tx::UnknownError, L"Unknown error."},
    {Tx::NumberRange, L"Please enter a number from {1} to {2}."},
    {Tx::RegistryWriteFailed, L"Failed to set data for ''"},
    {Tx::AboutCaption, L"Info about {1}"},
    {Tx::AboutOk, L"&OK"},
    {Tx::AboutNewVersion, L"&Get new Version"},
    {Tx::AboutHomepage, L"&Homepage"},
    {Tx::AboutMail, L"&Email"},
    {Tx::AboutDonate, L"&Donate"},
    {Tx::AboutDateFrom, L"from : "},
    {Tx::AboutHintVersion, L"Version|Please quote this when you contact the author"},
    {Tx::AboutHintDate, L"Build date|When this version was made"},
    {Tx::AboutHintAuthor, L"Author|The programmer of this program"},
    {Tx::AboutHintHomepage, L"Homepage|The homepage, with more to read"},
    {Tx::AboutHintOk, L"OK|Closes this dialog"},
    {Tx::AboutHintDownload, L"Download|Gets a new version of this program from the internet"},
    {Tx::AboutHintHomepageButton, L"Homepage|Opens the author's homepage in the web browser"},
    {Tx::AboutHintMail, L"Email|Starts your mail program to write to the author"},
    {Tx::AboutHintStatus, L"Status|Progress of the download"},
    {Tx::SystemErrorCode, L"Error {1}"},
    // end of the dialogs
};

}  // namespace

// The span takes its length from the array type, so an entry added to or removed from the table
// needs no count changed here. Nothing is copied: the view points into kEnglish, which has static
// storage duration, so it stays valid for as long as the program runs and the caller has nothing
// to free. The table itself has internal linkage through the unnamed namespace, which makes this
// function its way out to other source files, and the const element type keeps callers from
// altering a text through the view.
std::span<const TextEntry> EnglishTexts() { return kEnglish; }

}  // namespace parcella
