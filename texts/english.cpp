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

std::span<const TextEntry> EnglishTexts() { return kEnglish; }

}  // namespace parcella
