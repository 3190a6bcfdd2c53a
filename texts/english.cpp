// The English texts, for every user who does not read German. The about
// dialog's update texts stand as the program has always shown them.
#include "texts/texts.h"

namespace parcella {
namespace {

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
    // end of the checksum and engine texts

    // The window: captions, hints, menu.
    // end of the window

    // The window's and the unattended mode's boxes.
    // end of the boxes

    // Dialogs, file dialogs, the Explorer entries.
    // end of the dialogs
};

}  // namespace

std::span<const TextEntry> EnglishTexts() { return kEnglish; }

}  // namespace parcella
