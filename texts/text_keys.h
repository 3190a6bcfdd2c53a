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
  // end of the Linux program

  // The checksum and recovery files beside a set; the engine's own texts.
  // end of the checksum and engine texts

  // The window: captions, hints, menu.
  CaptionSplit,
  HintSplit,
  CaptionMerge,
  HintMerge,
  CaptionUnit,
  HintUnit,
  CaptionOptions,
  HintOptions,
  CaptionHelp,
  HintHelp,
  CaptionAbout,
  HintAbout,
  CaptionSegmentSize,
  HintSize,
  CaptionTarget,
  HintTarget,
  CaptionExit,
  HintExit,
  CaptionBatch,
  HintBatch,
  CaptionInstall,
  HintInstall,
  HintList,
  MergeCaption,
  RefusedLine,
  PresetMail10,
  PresetMail25,
  PresetCd,
  PresetLargest,
  MenuParts,
  MenuRecovery,
  RecoveryAutomatic,
  RecoveryNone,
  RecoveryFromFile,
  SegmentCountOne,
  SegmentCountMany,
  // end of the window

  // The window's and the unattended mode's boxes.
  OpenSplitTitle,
  OpenMergeTitle,
  PartsCaption,
  PartsPrompt,
  CannotAccess,
  SplitDone,
  AskVerify,
  VerifyDiffers,
  VerifyMatches,
  AskDeleteSource,
  Restored,
  BatchWritten,
  NoneSplit,
  HeadingSplit,
  HeadingNotSplit,
  HeadingNotBegun,
  InstallTitle,
  InstallHeading,
  InstallQuestion,
  InstallCancel,
  InstallOnlyFirst,
  InstallAll,
  SplitCancelled,
  MergeCancelled,
  VerifyCancelled,
  DropOneFile,
  DropNoFolder,
  DropSeveralFolder,
  DropSeveralSegment,
  CancelQuestion,
  // end of the boxes

  // Dialogs, file dialogs, the Explorer entries.
  TitleError,
  TitleConfirm,
  TitleInformation,
  ButtonYes,
  ButtonNo,
  ButtonCancel,
  OpenFilter,
  FolderTitle,
  FolderConfirm,
  OutOfMemory,
  UnknownError,
  NumberRange,
  RegistryWriteFailed,
  AboutCaption,
  AboutOk,
  AboutNewVersion,
  AboutHomepage,
  AboutMail,
  AboutDonate,
  AboutDateFrom,
  AboutHintVersion,
  AboutHintDate,
  AboutHintAuthor,
  AboutHintHomepage,
  AboutHintOk,
  AboutHintDownload,
  AboutHintHomepageButton,
  AboutHintMail,
  AboutHintStatus,
  SystemErrorCode,
  // end of the dialogs

  Count
};

}  // namespace parcella
