// Repairing a segment set from its PAR2 files: a Par2Repair reads the PAR2
// files of a set (damaged packets, packets of another set and cut files
// are passed over), checks every segment slice by slice (Verify) and
// rebuilds damaged or missing segments into temporary files of the
// caller's folder (Rebuild), each checked against its MD5 before it is
// handed over. It never writes to a segment.
//
// The PAR2 files are outside input: their numbers (slice size, counts,
// lengths) are judged before anything is read or computed for them, and
// what they make the repair hold stays bounded (par2_packets.h) whatever
// they claim. A set whose numbers no honest set has is not found; a damage
// whose system of equations would not fit in kMaxPar2SystemMemory is not
// repairable. Verify and Rebuild keep the caller's view responsive at every
// stage and leave with OperationCancelled when it asks to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/par2/par2_layout.h"
#include "engine/work/progress_view.h"

namespace parcella {

// The most memory the system of equations of a rebuild may take while it is
// solved: its matrix and the inverse, two bytes for each pair of damaged
// slices each, for up to 5792 damaged slices. Beside the stripes of the
// rebuild (kDefaultPar2Memory) the repair stays far below 256 MiB; every
// damage of a set that Parcella makes (at most 99 x 16 slices) fits.
inline constexpr std::size_t kMaxPar2SystemMemory = 128u << 20;

// The recovery data cannot rebuild what the verification found damaged, for
// a reason of the data, not of the disk: too much damage for the recovery
// slices at hand, a system of equations that has no solution or would not
// fit in kMaxPar2SystemMemory, or a recovery file or a segment that changed
// since it was checked. Nothing was handed over.
class Par2Unrepairable : public Par2Error {
 public:
  using Par2Error::Par2Error;
};

// A rebuilt file did not give the MD5 its description lists: the recovery
// slices agree with their own checksums but not with the set (made from
// other bytes, or made to mislead). `file` is its name as the set names it,
// without a folder. Nothing was handed over.
class Par2Mismatch : public Par2Error {
 public:
  explicit Par2Mismatch(std::wstring file)
      : Par2Error("a rebuilt file does not match its MD5"), file_(std::move(file)) {}
  const std::wstring& file() const noexcept { return file_; }

 private:
  std::wstring file_;
};

enum class Par2FileState {
  Intact,
  Damaged,  // present, but some bytes differ, are missing or are too many
  Missing,
};

struct Par2FileReport {
  std::wstring name;  // as the set names it, without a folder
  Par2FileState state = Par2FileState::Intact;
  std::int64_t length = 0;  // as it should be
  std::int32_t slices = 0;
  std::int32_t damaged_slices = 0;  // to rebuild; all of them for a missing file
};

struct Par2Verdict {
  // The PAR2 files describe a whole set: its main packet and every file's
  // description were read intact. Without it nothing can be said.
  bool found = false;
  std::vector<Par2FileReport> files;  // by name: the segment order
  std::int64_t damaged_slices = 0;
  std::int64_t recovery_slices = 0;  // intact recovery slices at hand

  std::int32_t damaged_files() const;  // damaged or missing
  // Of those, how many Rebuild can restore: all when the set is
  // repairable, otherwise only those that are just too long.
  std::int32_t restorable_files() const;
  bool complete() const { return found && damaged_files() == 0; }
  bool repairable() const { return found && damaged_slices <= recovery_slices; }
};

class Par2Repair {
 public:
  // The set of NAME: its PAR2 files in `par2_folder`, its files in
  // `segment_folder` (both empty or ending in a separator). Files are
  // checked, and recovery data computed, on `threads` threads; the
  // FileSystem must allow calls from several threads then (the system's
  // own does).
  Par2Repair(FileSystem& fs, std::wstring par2_folder, std::wstring name,
             std::wstring segment_folder, unsigned threads = 1,
             std::size_t memory = kDefaultPar2Memory);
  ~Par2Repair();
  Par2Repair(const Par2Repair&) = delete;
  Par2Repair& operator=(const Par2Repair&) = delete;

  // Reads the PAR2 files and checks each file of the set, keeping `view`
  // responsive. Raises IoError when a file that is there cannot be read,
  // OperationCancelled when the view asks to stop (the verdict is then
  // empty).
  const Par2Verdict& Verify(ProgressView& view);

  // Rebuilds the files `files` (indices into Verify's files, damaged or
  // missing) in one pass, each into a temporary file in `folder` (empty or
  // ending in a separator), and checks each against its MD5. Returns them
  // open, in the same order, for the caller to rename or delete. Every
  // damaged slice of the set is an unknown of one system of equations, so
  // either all damaged files can be rebuilt or none, save a file whose
  // slices are all intact (it is only too long), which is always copied.
  // Keeps `view` responsive throughout (the inversion of the matrix, the
  // sums, the MD5 of every result). Raises Par2Unrepairable when the
  // recovery data cannot rebuild the damage, Par2Mismatch when a result
  // does not give its MD5 (both Par2Error, never an input/output error),
  // IoError for the disk, OperationCancelled when the view asks to stop;
  // whichever it is, no temporary file stays behind.
  std::vector<File> Rebuild(std::span<const std::size_t> files, const std::wstring& folder, ProgressView& view);

  // The set as its PAR2 files describe it (par2_set.h).
  struct Set;

 private:
  FileSystem& fs_;
  std::wstring par2_folder_, name_, segment_folder_;
  unsigned threads_;
  std::size_t memory_;
  std::unique_ptr<Set> set_;
  Par2Verdict verdict_;
};

}  // namespace parcella
