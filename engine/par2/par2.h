// Recovery data for a segment set in the PAR2 format (Parity Volume Set
// Specification 2.0), so that any PAR2 tool, and this program, can check
// the segments and rebuild damaged or lost ones.
//
// A split writes two files beside the segments of NAME: the index NAME.par2
// (the description of the set: every segment's length, MD5 and the MD5 and
// CRC-32 of each of its slices) and one volume NAME.vol0+C.par2 with C
// recovery slices (exponents 0 ... C - 1) plus a copy of the description. The input files of the
// PAR2 set are the segments themselves, NAME.001 ..., named without their folder.
//
// Writing: a Par2Writer is fed the segments' bytes as the split produces
// them. Its checksums need each segment's bytes in order, segments on any
// threads (AddChecksums); its recovery data takes the bytes in any order on
// any threads, and can be shared out among threads by recovery slices
// (AddRecovery with disjoint Par2Shares). Write then writes both files.
//
// Repairing: a Par2Repair reads the PAR2 files of a set (damaged packets,
// packets of another set and cut files are passed over), checks every
// segment slice by slice (Verify) and rebuilds damaged or missing segments
// into temporary files of the caller's folder (Rebuild), each checked
// against its MD5 before it is handed over. It never writes to a segment.
//
// Every file access goes through a FileSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/hash/md5.h"

namespace parcella {

inline constexpr wchar_t kPar2Extension[] = L".par2";

// PAR2 identifies a file by, among others, the MD5 of its first 16 KiB.
inline constexpr std::size_t kPar2HeadBytes = 16384;

// How much memory the recovery data may take while it is computed or used,
// unless the caller says otherwise. Recovery data that does not fit is
// computed (or used) a stripe at a time: a byte range of every slice per
// pass over the segments.
inline constexpr std::size_t kDefaultPar2Memory = 48u << 20;

// A PAR2 set that does not fit the segments (the source changed while it
// was split), or a rebuilt segment that does not match its MD5.
class Par2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a set of segments is cut into PAR2 slices.
struct Par2Layout {
  std::int64_t source_size = 0;   // all segments together
  std::int32_t segment_size = 0;  // each segment but the last, which may be shorter
  std::int64_t slice_size = 0;    // a multiple of 64
  std::int32_t recovery_slices = 0;

  std::int32_t segment_count() const;
  std::int64_t segment_length(std::int32_t index) const;  // index from 0
  std::int32_t slices_of(std::int32_t index) const;
  std::int32_t slices_per_segment() const { return slices_of(0); }
  std::int32_t input_slices() const;
};

// Slices per segment: recovery slices of one segment's worth rebuild one
// whole segment, or as many damaged slices anywhere in the set (a bad
// sector on each of several discs). More slices cover finer damage, and
// creation time grows with them: every input byte is multiplied into every
// recovery slice. For 1 GiB in segments of 11 MiB with one segment's worth,
// on two cores, creation took 3.7 s of CPU with 4 slices per segment, 4.3 s
// with 8, 6.0 s with 16, 9.6 s with 32 and 16.4 s with 64 (about 3 s of it
// the checksums and reading); par2cmdline took 27.7 s with the same 16
// slices (bench/RESULTS.md, "Slices per segment"). 16 places of damage per
// segment's worth, at a fifth of the reference tool's time.
inline constexpr std::int32_t kPar2SlicesPerSegment = 16;
// No slice is smaller, so small segments are not cut into crumbs.
inline constexpr std::int64_t kPar2MinSliceSize = 4096;

// The layout of the recovery data for a split of `source_size` bytes
// (at least 1) into segments of `segment_size`: kPar2SlicesPerSegment
// slices per segment, rounded up to a multiple of 64 bytes and at least
// kPar2MinSliceSize, and enough recovery slices to rebuild any
// `recovery_segments` whole segments (0: the index file only, which checks
// the set but repairs nothing).
Par2Layout PlanPar2(std::int64_t source_size, std::int32_t segment_size,
                    std::int32_t recovery_segments);

// NAME.par2, and the volume's name as PAR2 tools give it: NAME.vol0+C.par2
// with the first exponent zero-padded to the digits of C.
std::wstring Par2IndexName(const std::wstring& name);
std::wstring Par2VolumeName(const std::wstring& name, std::int32_t recovery_slices);

// The PAR2 files of NAME in `folder` (empty or ending in a separator):
// NAME.par2 and NAME.vol*.par2, file names only, for a split that replaces
// an old set.
std::vector<std::wstring> FindPar2Files(FileSystem& fs, const std::wstring& folder,
                                        const std::wstring& name);

// The first kPar2HeadBytes (or fewer) bytes of each segment, read from the
// source that is about to be split. PAR2 orders its input slices by values
// that depend on them, so the writer needs them before the first byte.
std::vector<std::string> ReadSegmentHeads(FileSystem& fs, const std::wstring& source,
                                          const Par2Layout& layout);

// A part of the recovery work: the recovery slices [first, end).
struct Par2Share {
  std::int32_t first = 0;
  std::int32_t end = 0;
};

// How Write computes the recovery data that did not fit in memory: a byte
// range (a stripe) of every recovery slice at a time, each from the same
// range of every input slice, read back from the segments. Every byte of
// the segments is read once over all stripes; the arithmetic is shared out
// among `threads` threads by recovery slices, while Write's own thread
// reads the next piece.
struct Par2Pass {
  // Each segment's path now, in order; empty: the segment's own name in
  // Write's `folder` (a split's first segment may still have a temporary
  // name while the recovery data is written).
  std::vector<std::wstring> segments;
  unsigned threads = 1;
  // Called on Write's thread with the bytes of the pass done so far (of
  // pass_bytes()), after each piece and at least every few hundredths of a
  // second while it waits for the threads, so that a window stays
  // responsive. What it raises (a cancel) stops Write, and no file of it
  // stays.
  std::function<void(std::int64_t done)> progress;
};

class Par2Writer {
 public:
  // `name` is the source's file name (the segments are name.001 ...);
  // `heads` as ReadSegmentHeads gives them. At most `memory` bytes of
  // recovery data are kept; what does not fit is computed in Write from
  // the segments on disk.
  Par2Writer(std::wstring name, const Par2Layout& layout, std::vector<std::string> heads,
             std::size_t memory = kDefaultPar2Memory);

  const Par2Layout& layout() const noexcept { return layout_; }
  // True when the recovery data is computed entirely from what is fed.
  bool single_pass() const noexcept { return stripe_ == layout_.slice_size; }
  // The bytes a Write now would read back from the segments: 0 in a single
  // pass.
  std::int64_t pass_bytes() const;

  // Checksums of `block`, which starts `offset` bytes into the source (the
  // segments one after another). Each segment's bytes come in order, from
  // its first to its last; different segments may be fed on different
  // threads at the same time. Raises Par2Error for bytes out of order or
  // beyond the set, or when a segment's first bytes differ from its head.
  void AddChecksums(std::int64_t offset, std::span<const std::byte> block);
  // Recovery data of `block`, which starts `offset` bytes into the source
  // (the segments one after another). Blocks may come in any order, each
  // byte once per share, on any number of threads at once: a region of a
  // recovery slice is locked while a piece is added to it. Threads that
  // feed every byte to disjoint shares never wait for each other; threads
  // that feed different segments to all() do so seldom.
  void AddRecovery(std::int64_t offset, std::span<const std::byte> block, const Par2Share& share);
  // Both, for a caller that feeds every byte in order on one thread.
  void Add(std::span<const std::byte> block);

  // Both for blocks of up to kLanes segments side by side, each at the
  // same place in its segment (a segment that ends gives a shorter block or
  // none): the MD5 digests of the segments and of their slices run in
  // vector lanes (Md5::UpdateLanes), and each piece of a recovery slice
  // takes every block while both are in the processor's cache, several
  // times the speed of the blocks one by one. Each segment's blocks come in
  // order; different threads may feed different segments at once. Blocks
  // that do not lie side by side (or start at an odd place, or are of an
  // odd size short of their segment's end) are taken one by one.
  struct Block {
    std::int32_t segment = 0;  // index from 0
    std::int64_t offset = 0;   // into the segment
    std::span<const std::byte> bytes;
  };
  static constexpr std::size_t kLanes = 8;
  void AddSegments(std::span<const Block> blocks);

  // The recovery work cut into `count` shares of nearly equal cost (fewer
  // when there are fewer recovery slices); every slice in exactly one. With
  // `first_with_checksums` the first share goes to the thread that also
  // feeds AddChecksums, and is smaller by their cost: two MD5 digests and a
  // CRC per byte cost about as much as kChecksumsInSlices recovery slices.
  // A share may be empty.
  std::vector<Par2Share> Shares(unsigned count, bool first_with_checksums = false) const;
  static constexpr std::int32_t kChecksumsInSlices = 12;
  Par2Share all() const noexcept { return {0, layout_.recovery_slices}; }

  // Writes the index and the volume (when there are recovery slices) into
  // `folder`, each under a temporary name that is renamed when complete,
  // with POSIX `permissions` when not 0. When the recovery data did not fit
  // in memory, the rest is computed here by reading the segments in
  // `segment_folder`, on one thread. Raises Par2Error when not every byte
  // was fed or a segment is not as it was fed, IoError for the disk;
  // either way no file of this call stays behind.
  void Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions = 0,
             const std::wstring& segment_folder = L"");
  // The same, the rest computed as `pass` says.
  void Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions,
             const Par2Pass& pass);

  // What the PAR2 files say of one segment, and its checksums so far.
  struct FileEntry {
    std::string name;  // the file system's bytes
    std::int64_t length = 0;
    Md5Digest head_md5{}, id{}, md5{};
    std::vector<std::pair<Md5Digest, std::uint32_t>> slices;  // MD5 and CRC-32 of each
    std::int64_t fed = 0;
    Md5 running_md5, slice_md5, running_head;
    std::uint32_t slice_crc = 0;
  };

 private:
  // Closes f's slice when `bytes` more of it, just added to its checksums,
  // reach the slice's end, and f itself at its end.
  void Advance(FileEntry& f, std::int64_t bytes);
  void LaneChecksums(std::span<const Block> blocks);
  void LaneRecovery(std::span<const Block> blocks);
  void Accumulate(std::int64_t slice, std::int64_t at, std::span<const std::byte> data,
                  const Par2Share& share, std::int64_t stripe_begin);
  class StripeTeam;
  void ComputeStripe(FileSystem& fs, const Par2Pass& pass, StripeTeam& team,
                     std::int64_t begin, std::int64_t end);
  // The bytes of the segments in [begin, end) of every input slice.
  std::int64_t StripeBytes(std::int64_t begin, std::int64_t end) const;

  std::wstring name_;
  Par2Layout layout_;
  std::vector<FileEntry> files_;     // by segment
  std::vector<std::int32_t> first_;  // each segment's first input slice number
  std::int64_t stripe_ = 0;          // bytes of each recovery slice kept at once
  std::vector<std::byte> recovery_;  // recovery_slices blocks of stripe_ bytes
  // A region of each recovery slice's stripe is locked while a thread adds
  // to it, so that threads that feed different segments seldom meet.
  static constexpr std::int64_t kLockRegion = 64 << 10;
  std::mutex& LockOf(std::int32_t recovery_slice, std::int64_t in_stripe);
  std::vector<std::mutex> locks_;    // regions of each recovery slice, in order
  std::int64_t regions_ = 1;         // per recovery slice
  std::int64_t fed_ = 0;             // by Add
  bool first_stripe_kept_ = true;    // recovery_ holds the stripe that was fed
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

  // Reads the PAR2 files and checks each file of the set. Raises IoError
  // when a file that is there cannot be read.
  const Par2Verdict& Verify();

  // Rebuilds the files `files` (indices into Verify's files, damaged or
  // missing) in one pass, each into a temporary file in `folder` (empty or
  // ending in a separator), and checks each against its MD5. Returns them
  // open, in the same order, for the caller to rename or delete. Every
  // damaged slice of the set is an unknown of one system of equations, so
  // either all damaged files can be rebuilt or none, save a file whose
  // slices are all intact (it is only too long), which is always copied.
  // Raises Par2Error when the set is not repairable or a result does not
  // match, IoError for the disk; either way no temporary file stays behind.
  std::vector<File> Rebuild(std::span<const std::size_t> files, const std::wstring& folder);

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
