// The keys of the program's texts, grouped by where the user meets them.
// A new text gets a key here and an entry in both language tables.
#pragma once

namespace parcella {

enum class Tx : unsigned short {
  // The about dialog's update check.
  UpdateQuestion,
  UpdateInstructions,
  DownloadProgress,
  ArchiveCannotBeOpened,
  ConnectionProblem,
  ConnectionFailed,
  TransferCutShort,
  VersionCheckFailed,
  SaveDialogFilter,
  NoFloatingPointValue,
  // end of the update check

  // Refusals and reports of a split or merge, shared by both programs.
  ChooseUnit,
  SizePositive,
  SegmentTooLarge,
  TooManySegments,
  TooMuchRecovery,
  SegmentsMissing,
  SizesDiffer,
  RebuiltSegments,
  OldSegmentStays,
  SetBusy,
  NotARegularSegment,
  LockBlocked,
  ForeignRecovery,
  RecoveryTooLarge,
  LeftBehindReadOnlyFolder,
  LeftBehindFirstSegment,
  LeftBehindFirstSegmentReadOnly,
  LeftBehindFirstSegmentInUse,
  LeftBehindFiles,
  LeftBehindFilesInUse,
  Leftovers,
  BeyondRepair,
  RepairReadOnly,
  // end of the refusals

  // The Linux program: options, help, usage errors, progress.
  UsageLine,
  HelpBody,
  HelpHint,
  UnknownOption,
  OptionNeedsValue,
  InvalidSize,
  UnknownUnit,
  InvalidCount,
  CountPositive,
  NoTargetFolder,
  TargetMissing,
  TargetNotAFolder,
  SizeAndPartsTogether,
  NoFileGiven,
  SizeForASegment,
  RefusedMessage,
  RunInterrupted,
  OneByte,
  ManyBytes,
  OneSegment,
  ManySegments,
  EmptyIntoParts,
  TooSmallForParts,
  NoSizeForParts,
  ProgressPercent,
  ProgressAmount,
  ProgressTimeLeft,
  DecimalMark,
  // end of the Linux program

  // The checksum and recovery files beside a set; the engine's own texts.
  SegmentDamaged,
  SegmentChangedDuringMerge,
  ListedSegmentMissing,
  SegmentNotListed,
  ChecksumLineForeign,
  ChecksumLineMalformed,
  RecoveryContradicts,
  RecoveryCannotRebuild,
  SourceChangedDuringSplit,
  NotARegularFilePosix,
  NotARegularFileWindows,
  // end of the checksum and engine texts

  // The window: captions, hints, menu.
  // end of the window

  // The window's and the unattended mode's boxes.
  // end of the boxes

  // Dialogs, file dialogs, the Explorer entries.
  // end of the dialogs

  Count
};

}  // namespace parcella
