// The repair of a damaged set, a step of its own in a merge: what is
// missing or damaged (the companions' verdict), rebuilding it, checking
// what was rebuilt against the other companions, and putting it in place,
// or, where the set's folder takes nothing, beside the target as stand-ins
// that the merge reads instead. It knows the companions only through their
// interface (Companion), never a kind of companion file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/companion/companion.h"
#include "engine/io/file_system.h"
#include "engine/io/run_output.h"
#include "engine/set/segment_set.h"

namespace parcella {

// The segments the repair rebuilt, open under temporary names as the
// rebuilder hands them over. Each either takes its segment's place in the
// set's folder, or, where that folder cannot take it, stays beside the
// target and stands in for its segment while the merge reads the set: then
// nothing is written where the set lies. Whatever is still under its
// temporary name when this goes is removed (RunOutput), whatever the
// merge's outcome; until then the files are held open, so that another
// run's clean-up (RemoveLeftovers) leaves them alone.
class RebuiltSegments {
 public:
  explicit RebuiltSegments(FileSystem& fs) : fs_(fs), output_(fs) {}

  // `files` as the rebuilder returned them, rebuilt for `segments` (full
  // paths in the set's folder), in the same order.
  void Take(std::vector<File> files, SegmentSet segments);
  // Gives each its segment's name, replacing a damaged one, and the
  // permission bits of the set's other segments (0: the temporary file's).
  void PutInPlace(std::uint32_t permissions);

  // `set` (a set's listing) completed with the segments that have a
  // stand-in, in their places.
  void Complete(SegmentSet& set) const;
  // Where each entry of `set` is read from: the entry itself, or its
  // stand-in.
  SegmentSet FilesOf(const SegmentSet& set) const;
  // The segment that the stand-in `path` stands in for; nothing for any
  // other path.
  std::optional<std::wstring> SegmentOf(const std::wstring& path) const;

 private:
  FileSystem& fs_;
  RunOutput output_;  // before the files: they are closed before it deletes
  std::vector<File> files_;
  SegmentSet segments_;
};

// Where a repair may write.
struct RepairPlaces {
  std::wstring set_folder;              // where the set lies
  bool set_folder_takes_files = false;  // a file could be made there (the set's lock)
  std::wstring target_folder;           // where the merge writes the restored file
  // A segment (file name) a check of the merge found damaged: a repair that
  // would leave it as it is does not begin.
  std::wstring damaged;
};

// What a companion whose file lies beside the set found of it at the merge.
struct CompanionVerdict {
  Companion* companion = nullptr;
  std::wstring path;  // its file
  SetVerdict verdict;
};

struct RepairOutcome {
  enum class Kind {
    NotTried,      // no companion says what to rebuild, or the set is whole by its verdict, or
                   // another companion vouches for a segment it calls damaged (it is another set's)
    Repaired,      // `rebuilt` are whole again, in place or as stand-ins
    BeyondRepair,  // `damaged` segments are missing or damaged, `rebuildable` could be rebuilt
    ReadOnly,      // `segments` could be rebuilt, but neither the set's folder nor the target's takes them
    Mismatch,      // `mismatch`: a companion file does not fit the set, the recovery data is wrong, or a
                   // rebuilt segment does not give what another companion records
  };
  Kind kind = Kind::NotTried;
  std::vector<std::wstring> rebuilt;  // file names, in the set's order
  int damaged = 0;
  int rebuildable = 0;
  SegmentSet segments;
  std::optional<SetRefusal> mismatch;
  // The companion file whose verdict the repair acted on: it judged the
  // set and checked what it rebuilt, so the merge that follows need not
  // ask it again.
  std::wstring judged_by;
};

// Repairs the set of `name` (the whole file's name; `set` is its listing)
// in places.set_folder with `companions`, and writes nothing but the set's
// own segments: those a companion file lists where one lists the set (it
// is judged first, and must vouch for every rebuilt segment), else those
// of an unbroken run from .001; whatever else the recovery data describes
// is never written. Every check comes before the first rebuilt segment
// takes its name, so a refusal changes nothing. It acts on the first judged
// verdict of `found` (what the merge's companions said of the set), else
// asks each companion whose file lies beside the set to judge it. A
// segment the verdict calls damaged that another companion vouches for
// means the verdict is another set's of the same name: nothing is tried.
// Each rebuilt segment is checked by the other companions. Where the set's
// folder takes them, the rebuilt segments are put in place, so that the
// set is whole again; where it does not (a CD, a read-only share, a
// read-only segment), they go into `stand_ins` beside the target, and
// nothing is written where the set lies. Nothing is replaced when the
// damage is beyond repair or a rebuilt segment does not match. Keeps
// `view` responsive and leaves with OperationCancelled when it asks to
// stop. Raises IoError when a file cannot be read or written.
RepairOutcome RepairSet(const RepairPlaces& places, const std::wstring& name, const SegmentSet& set,
                        std::span<Companion* const> companions, std::span<const CompanionVerdict> found,
                        FileSystem& fs, ProgressView& view, RebuiltSegments& stand_ins);

}  // namespace parcella
