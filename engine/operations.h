// One way through each command that works on a segment set: the checks and
// their order, the set's lock, the copy, what travels with the set, and what
// comes of it. The main window, the unattended mode of the Windows program
// and the Linux program ask here and show what comes back; nothing here
// shows anything or knows a text. Everything runs against the FileSystem it
// is given, so a test can fail any of its calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/companion/companion.h"
#include "engine/copy/compare.h"
#include "engine/io/file_system.h"
#include "engine/set/segment_set.h"
#include "engine/work/progress_view.h"

namespace parcella {

// Why a command did nothing. Nothing was written, merged or deleted.
struct Refusal {
  enum class Kind {
    SetBusy,          // another run works on the set of the file `name`
    LockBlocked,      // `entry`, at the name of the set's lock file, is no lock file
    ForeignRecovery,  // `entry`, at a name the split would write, is not the old set's (a PAR2 tool's recovery data)
    RecoveryTooLarge, // the recovery data asked for would need files larger than a segment
    SegmentTooLarge,  // a segment size above 2147483647 bytes
    TooManySegments,  // the split would need more than 99 segments
    OldFilesStay,     // `segments` or `companion_files`: old ones that could not be deleted
    SegmentsMissing,  // a gap, a stray entry, no .001, or one gone since the listing
    SizesDiffer,      // the segments' sizes do not fit a split
    NotARegularFile,  // `segments`: the entry that is a folder, FIFO, device or socket
    Leftovers,        // `segments`: what stayed of a set whose merge into `name` completed
    Companion,        // the set's companion file refused it: `companion` says why
    BeyondRepair,     // `damaged` segments are missing or damaged, the recovery data rebuilds `repairable`
    RepairReadOnly,   // `segments` could be rebuilt, but neither the set's folder nor the target's takes them
  };
  Kind kind = Kind::SegmentsMissing;
  std::wstring name;
  SegmentSet segments;
  std::vector<std::wstring> companion_files;  // the files beside the segments
  std::optional<SetRefusal> companion;
  int damaged = 0;
  int repairable = 0;
  std::wstring entry;  // LockBlocked, ForeignRecovery: the path in the way
};

// The segment size alone, as the window checks it before it asks for the
// file: a refusal above 2147483647 bytes.
std::optional<Refusal> CheckSegmentSize(std::int64_t segment_size);

struct SplitRequest {
  SplitRequest() = default;
  SplitRequest(std::wstring source_path, std::int64_t bytes, std::wstring folder = {})
      : source(std::move(source_path)), segment_size(bytes), target_folder(std::move(folder)) {}

  std::wstring source;
  std::int64_t segment_size = 0;  // bytes, at least 1
  std::wstring target_folder;     // empty: beside the source
  // How many whole segments the recovery data rebuilds; nothing: the
  // default (DefaultRecoverySegments), 0: no recovery data.
  std::optional<int> recovery_segments;
  std::span<Companion* const> companions = StandardCompanions();
};

struct SplitResult {
  std::optional<Refusal> refusal;
  SegmentSet segments;                       // written, in order
  std::vector<std::wstring> companion_files;  // written beside them
};

// Takes the set's lock, checks the size, opens the source (before its old
// segments go: when it is missing or no regular file, they may be the only
// copy left), removes the temporary files that killed runs left, deletes
// the old segments (lowest first; when one stays, nothing is split) and the
// old companion files, and splits (SplitFile). Input/output failures,
// SourceChanged and OperationCancelled leave as exceptions, after the files
// this run wrote are removed.
SplitResult RunSplit(const SplitRequest& request, ProgressView& view, FileSystem& fs);

enum class AfterMerge { KeepSet, DeleteSet };

struct MergeRequest {
  MergeRequest() = default;
  MergeRequest(std::wstring segment_path, std::wstring folder, AfterMerge then)
      : segment(std::move(segment_path)), target_folder(std::move(folder)), after(then) {}

  std::wstring segment;        // any one segment of the set
  std::wstring target_folder;  // where the set lies; empty: beside `segment`
  AfterMerge after = AfterMerge::KeepSet;
  // Told the set as soon as it is found, before it is checked (the window
  // lists it).
  std::function<void(const SegmentSet&)> found;
  std::span<Companion* const> companions = StandardCompanions();
};

struct MergeResult {
  std::optional<Refusal> refusal;
  std::wstring target;                        // `segment` without its number
  SegmentSet set;                             // the set that was found
  std::vector<std::wstring> companion_files;  // those that vouched for the set
  // With AfterMerge::DeleteSet: the files of the set (segments first, then
  // companion files) that could not be deleted (DeleteMergedSet).
  std::vector<std::wstring> left_behind;
  // The set's folder takes no files (no lock file could be made there): why
  // nothing of the set could be deleted.
  bool set_read_only = false;
  // The segments the recovery data rebuilt before the merge, file names.
  std::vector<std::wstring> rebuilt;
};

// Takes the set's lock, finds and checks the set (a set that lacks only its
// first segments while the restored file holds their bytes is named as
// leftovers), matches it against its companion files, and merges it into
// the target beside `segment` (MergeSegments), checked by the companions
// while it is copied. With AfterMerge::DeleteSet it then deletes exactly
// the files it merged, first segment first and companion files last.
// A set with segments missing or damaged is first repaired from its
// recovery data: each rebuilt segment is checked against the checksum file
// and put in place; where the set's folder cannot take it (a CD, a
// read-only share, a read-only segment), it goes to a temporary file beside
// the target that the merge reads instead, removed again whatever comes of
// the merge, and nothing is written where the set lies (RepairSet).
MergeResult RunMerge(const MergeRequest& request, ProgressView& view, FileSystem& fs);

struct VerifyRequest {
  std::wstring source;         // the file just split
  std::wstring target_folder;  // where its segments lie; empty: beside it
  std::wstring temp;           // the scratch file it is restored into
};

struct VerifyResult {
  std::optional<Refusal> refusal;  // only SetBusy or LockBlocked
  VerifyOutcome outcome = VerifyOutcome::SegmentsMissing;
};

// Takes the set's lock and runs VerifySplit on the set of `source`. The
// scratch file is removed after ContentEqual and after a cancel or error;
// after ContentDiffers it stays for inspection.
VerifyResult RunVerify(const VerifyRequest& request, ProgressView& view, FileSystem& fs);

}  // namespace parcella
