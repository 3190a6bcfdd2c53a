// What travels with a segment set beside its segments: the checksum file
// and the recovery data. Every kind plugs into the split and the merge the same way. The
// split feeds it each finished segment and has it write its file before the
// set looks complete; the merge asks it first whether the set fits, then
// lets it watch the bytes while they are copied. The copy engines know only
// these interfaces, never a kind of companion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/work/progress_view.h"
#include "engine/io/run_output.h"
#include "engine/set/segment_set.h"

namespace parcella {

// Why a companion refused a set. Nothing was replaced or deleted, and no
// temporary file remains.
struct SetRefusal {
  enum class Kind {
    Damaged,        // `segment`'s bytes do not give its digest
    Changed,        // `segment` changed while the merge ran (its identity differs)
    ListedMissing,  // `segment` is listed but not in the set
    NotListed,      // the set's `segment` is not listed
    Malformed,      // `line` of the companion's file is not in its format
    Foreign,        // `line` names `segment`, which is no segment of this set
    WrongRecovery,  // the recovery data `file` rebuilds `segment` into bytes it does not record itself
    Unrepairable,   // the recovery data `file` cannot rebuild `segment` after all (too large a system,
                    // a file changed since it was checked)
  };
  Kind kind = Kind::Damaged;
  std::wstring segment;  // a file name
  std::wstring file;     // the companion's file name
  std::size_t line = 0;
};

// Raised by a MergeCheck to stop the merge; the merge removes its temporary
// file and leaves the target as it was, and the caller reports `refusal`.
struct SetRefused {
  SetRefusal refusal;
};

// Bytes of a finished segment, for a companion that takes them.
struct SegmentBlock {
  std::size_t index = 0;    // the segment: 0 for the first, in the order of SegmentDone
  std::int64_t offset = 0;  // where the bytes lie in it
  std::span<const std::byte> bytes;
};

// The split's side: fed every finished segment, writes the companion's file.
class SplitCompanion {
 public:
  virtual ~SplitCompanion() = default;
  // The segment at `path` is complete; once the split completes it is
  // called `name`.
  virtual void SegmentDone(const std::wstring& path, const std::wstring& name) = 0;
  // Whether it needs the segments' bytes. The split then reads each
  // finished segment back once, on worker threads while it copies the next,
  // and hands every block to each companion that does (Take), so that no
  // companion reads on its own.
  virtual bool TakesBytes() const { return false; }
  // Blocks of one or more segments, read side by side: each lies at the
  // same offset in its segment, save that a segment that has ended gives
  // none. Called on a worker thread, after SegmentDone for those segments:
  // each segment's blocks in order, different segments on different
  // threads at once. What it raises stops the split.
  virtual void Take(std::span<const SegmentBlock> /*blocks*/) {}
  // Every segment is written (and, for a companion that takes bytes,
  // handed over whole): writes the companion's file, recorded in
  // `written`, and keeps `view` responsive while it waits for its work.
  // True when the file vouches for the segments' bytes, so that a segment
  // a power cut damaged fails the merge's check; false when it wrote nothing
  // (a name that leaves no room for the file).
  virtual bool Finish(ProgressView& view, RunOutput& written) = 0;
};

// The merge's side: watches the copy and may stop it by raising SetRefused.
class MergeCheck {
 public:
  virtual ~MergeCheck() = default;
  // After every block.
  virtual void AfterBlock() = 0;
  // After the last block, before the target is replaced; waits for what
  // the check still needs and keeps `view` responsive meanwhile.
  virtual void BeforeReplace(ProgressView& view) = 0;
};

// What a split is about to write, as its companions need to know it.
struct SplitPlan {
  std::wstring source;         // the file being split
  std::wstring folder;         // where the segments go, ending in a separator
  std::int64_t size = 0;       // the source's size
  std::int32_t segment_size = 0;
  std::uint32_t permissions = 0;  // the segments' POSIX permission bits
  int recovery_segments = 0;   // how many whole segments the recovery data rebuilds
  FileTime modified;           // the source's modification time, which the merge gives back
};

// Rebuilds `segments` (file names, some or all of those a companion found
// missing or damaged, in the verdict's order), each into a temporary file
// in `folder` (ending in a separator), checked against what the companion
// knows of them; returns them open, in the same order, for the caller to
// put in place or delete. Raises SetRefused when what it rebuilt does not
// match what its own data records (the data is wrong). Keeps
// `view` responsive and leaves with OperationCancelled when it asks to
// stop. Raises IoError for the disk; no temporary file stays behind then.
class SegmentRebuilder {
 public:
  virtual ~SegmentRebuilder() = default;
  virtual std::vector<File> Rebuild(std::span<const std::wstring> segments, const std::wstring& folder,
                                    ProgressView& view) = 0;
};

// What a companion found of a set's bytes before anything is copied.
struct SetVerdict {
  enum class State {
    Unjudged,     // it did not look: it checks the bytes while they are copied, or not at all
    Intact,       // every segment is whole
    Repairable,   // `broken` are missing or damaged, and `rebuilder` rebuilds them
    BeyondRepair, // `broken` are missing or damaged, more than it can rebuild
  };
  struct Broken {
    std::wstring name;  // the segment's file name
    bool missing = false;
  };
  State state = State::Unjudged;
  std::vector<Broken> broken;  // in the set's order
  // BeyondRepair: how many whole segments it could rebuild.
  int rebuildable = 0;
  std::shared_ptr<SegmentRebuilder> rebuilder;

  bool judged() const noexcept { return state != State::Unjudged; }
};

// One kind of companion.
class Companion {
 public:
  virtual ~Companion() = default;
  // Its (main) file for the set of `file_name` (the whole file's name) in
  // `folder`.
  virtual std::wstring FileOf(const std::wstring& folder, const std::wstring& file_name) const = 0;
  // Every file of it that lies there, for a split that replaces the set
  // and a merge that deletes it.
  virtual std::vector<std::wstring> FilesOf(FileSystem& /*fs*/, const std::wstring& folder,
                                            const std::wstring& file_name) const {
    return {FileOf(folder, file_name)};
  }
  // A file at a name the split by `plan` would write (its companion file
  // being `path`) that is not the set's own and so may be neither deleted
  // nor replaced: the split is refused. Empty when there is none.
  virtual std::wstring InTheWay(const SplitPlan& /*plan*/, const std::wstring& /*path*/, FileSystem& /*fs*/) const {
    return {};
  }
  // Whether every file the split by `plan` would write for it is at most
  // a segment's size: the segment size is chosen for a limit (an
  // attachment, a disc), which every file of the set must pass. A split
  // whose plan does not fit writes no such files when the user left the
  // choice to the program, and is refused when the user asked for them.
  virtual bool FitsTheSegments(const SplitPlan& /*plan*/) const { return true; }
  // The writer for a split whose companion file is `path`; nothing when
  // this split writes none.
  virtual std::unique_ptr<SplitCompanion> ForSplit(const SplitPlan& plan, const std::wstring& path,
                                                   FileSystem& fs) = 0;
  // For a merge of `set`, whose companion file `path` lies beside it: a
  // refusal when the file does not fit the set, else the check that
  // watches the copy. The bytes of segment set[i] are read from files[i]:
  // the segment itself, or a copy rebuilt from the set's recovery data
  // that stands in for it (its own folder could not take it). `checked`
  // says that a companion asked before has a check that watches every
  // byte. A companion that judges the set before the copy says what it
  // found (`verdict`, also with its refusal), so that a repair need not
  // read the set again; `view` is kept responsive meanwhile. Raises
  // IoError when the file cannot be read.
  struct MergeStart {
    std::optional<SetRefusal> refusal;
    std::unique_ptr<MergeCheck> check;
    SetVerdict verdict;
  };
  virtual MergeStart ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked,
                              const std::wstring& path, FileSystem& fs, ProgressView& view) = 0;
  // The verdict alone on the set of `file_name` in `folder`, whose
  // companion file lies there: for a set that failed before its companions
  // were asked (a segment missing or cut short), or whose damage another
  // companion's check found while it was copied. Unjudged for a kind that
  // cannot say what is missing or rebuild it.
  // Keeps `view` responsive while it reads, and leaves with
  // OperationCancelled when it asks to stop.
  virtual SetVerdict Judge(FileSystem& /*fs*/, ProgressView& /*view*/, const std::wstring& /*folder*/,
                           const std::wstring& /*file_name*/) {
    return {};
  }
  // For a repair, what the companion file `path` says the set is, judged
  // before anything is rebuilt: the file names of all its segments, those
  // missing included, in the set's order, when it lists them; nothing when
  // it does not. A file that does not fit `set` (not in its format, naming
  // a file that is no segment of the set, leaving out one of the set's
  // segments) is a refusal: then it can vouch for nothing rebuilt. Raises
  // IoError when the file cannot be read.
  struct SetListing {
    std::optional<SetRefusal> refusal;
    std::optional<std::vector<std::wstring>> segments;
  };
  virtual SetListing ListSet(FileSystem& /*fs*/, const std::wstring& /*path*/, const SegmentSet& /*set*/) {
    return {};
  }
  // Whether `file`, read for the set's segment `segment` (a file name),
  // holds the bytes the companion file `path` records for it; nothing when
  // it records nothing of that segment. Raises IoError when a file cannot
  // be read.
  virtual std::optional<bool> Confirms(FileSystem& /*fs*/, const std::wstring& /*path*/,
                                       const std::wstring& /*segment*/, const std::wstring& /*file*/) {
    return std::nullopt;
  }
  // The modification time of the split file that the companion file `path`
  // records, for the restored file to take; nothing when it records none
  // or none that holds. Asked only of a file that vouches for the set.
  // Raises IoError when the file cannot be read.
  virtual std::optional<FileTime> RecordedTime(FileSystem& /*fs*/, const std::wstring& /*path*/) {
    return std::nullopt;
  }
};

// How many whole segments the recovery data rebuilds unless the settings
// say otherwise: one when a segment is at most a tenth of the file (ten or
// more segments), else none. With fewer segments one more segment's worth
// of data could need one more disc or stick than the set itself.
int DefaultRecoverySegments(std::int64_t size, std::int64_t segment_size) noexcept;

// What every split writes beside the segments and every merge checks the
// set with: the checksum file and the recovery data.
std::span<Companion* const> StandardCompanions();

// Whether `companion` has a file for the set of `file_name` in `folder`:
// its main file, or, where that was lost, another of its files (the
// recovery data's volumes carry the index's description too).
bool LiesBeside(Companion& companion, FileSystem& fs, const std::wstring& folder, const std::wstring& file_name);

}  // namespace parcella
