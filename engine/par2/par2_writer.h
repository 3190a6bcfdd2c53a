// Writing the recovery data of a segment set: a Par2Writer is fed the
// segments' bytes as the split produces them. Its checksums need each
// segment's bytes in order, segments on any threads (AddChecksums); its
// recovery data takes the bytes in any order on any threads, and can be
// shared out among threads by recovery slices (AddRecovery with disjoint
// Par2Shares). Write then writes the index and the volumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/hash/md5.h"
#include "engine/io/file_system.h"
#include "engine/io/path.h"
#include "engine/par2/par2_layout.h"
#include "engine/par2/par2_volumes.h"

namespace parcella {

namespace par2 {
struct SetDescription;
}  // namespace par2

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
  bool single_pass() const noexcept { return stripe_size_ == layout_.slice_size; }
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

  // Writes the index and the volumes (as PlanPar2Volumes lays them out,
  // none without recovery slices) into
  // `folder`, each under a temporary name that is renamed when complete,
  // with POSIX `permissions` when not 0. When the recovery data did not fit
  // in memory, the rest is computed here by reading the segments in
  // `segment_folder`, on one thread. Raises Par2Error when not every byte
  // was fed, a segment is not as it was fed or the segments are too small
  // for their recovery data (PlanPar2Volumes), IoError for the disk;
  // either way no file of this call stays behind.
  void Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions = 0,
             const std::wstring& segment_folder = L"");
  // The same, the rest computed as `pass` says.
  void Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions,
             const Par2Pass& pass);

 private:
  // What the PAR2 files say of one segment, and its checksums so far.
  struct SegmentSums {
    std::string name;  // the file system's bytes
    std::int64_t length = 0;
    Md5Digest head_md5{}, id{}, md5{};
    std::vector<std::pair<Md5Digest, std::uint32_t>> slices;  // MD5 and CRC-32 of each
    std::int64_t checksummed = 0;  // bytes from the segment's start
    Md5 md5_so_far, slice_md5_so_far, head_md5_so_far;
    std::uint32_t slice_crc_so_far = 0;
  };
  // The threads of a striped pass (par2_stripes.cpp).
  class StripePass;

  // Feeding (par2_writer.cpp, par2_writer_lanes.cpp).
  // Closes the segment's slice when `bytes` more of it, just added to its
  // checksums, reach the slice's end, and the segment itself at its end.
  void AdvanceChecksums(SegmentSums& segment, std::int64_t bytes);
  // Adds `data`, which lies `at` bytes into the input slice `input_slice`,
  // to the recovery slices of `share`, whose stripe from `stripe_begin` is
  // kept in recovery_stripes_.
  void Accumulate(std::int64_t input_slice, std::int64_t at, std::span<const std::byte> data,
                  const Par2Share& share, std::int64_t stripe_begin);
  bool LieSideBySide(std::span<const Block> blocks) const;
  void LaneChecksums(std::span<const Block> blocks);
  // Blocks side by side into every recovery slice.
  class LaneRecoveryRun;
  std::mutex& LockOf(std::int32_t recovery_slice, std::int64_t in_stripe);

  // Writing the files (par2_writer_files.cpp).
  // A volume being written, under a temporary name until all are.
  struct Volume {
    Par2Volume planned;
    std::wstring path;  // its final name
    std::optional<File> file;
    FileId id;
  };
  par2::SetDescription Describe() const;
  Par2Pass WithSegmentPaths(const Par2Pass& given, const std::wstring& folder) const;
  void WriteVolumes(FileSystem& fs, std::vector<Volume>& volumes, const par2::SetDescription& set,
                    const Par2Pass& pass);
  // Runs `step` on `volume`'s file: an input/output error names the
  // volume's final name.
  template <class Step>
  void InVolume(const Volume& volume, Step&& step) const {
    try {
      step();
    } catch (const IoError& error) {
      RaiseUnderFinalName(error, FolderOf(volume.path), name_, TemporaryKind::Par2, volume.path);
    }
  }

  // The recovery slices a stripe at a time (par2_stripes.cpp).
  void WriteRecoverySlices(FileSystem& fs, std::vector<Volume>& volumes, const par2::SetDescription& set,
                           const Par2Pass& pass);
  void ComputeStripe(FileSystem& fs, const Par2Pass& pass, StripePass& threads,
                     std::int64_t begin, std::int64_t end);
  // The bytes of the segments in [begin, end) of every input slice.
  std::int64_t StripeBytes(std::int64_t begin, std::int64_t end) const;

  std::wstring name_;
  Par2Layout layout_;
  std::vector<SegmentSums> segments_;      // by segment
  std::vector<std::int32_t> first_slice_;  // each segment's first input slice number
  std::int64_t stripe_size_ = 0;           // bytes of each recovery slice kept at once
  // recovery_slices blocks of stripe_size_ bytes: the stripe of each
  // recovery slice being computed.
  std::vector<std::byte> recovery_stripes_;
  // A region of each recovery slice's stripe is locked while a thread adds
  // to it, so that threads that feed different segments seldom meet.
  static constexpr std::int64_t kLockRegion = 64 << 10;
  std::vector<std::mutex> region_locks_;  // regions of each recovery slice, in order
  std::int64_t regions_per_slice_ = 1;
  std::int64_t added_in_order_ = 0;       // bytes given to Add
  bool first_stripe_kept_ = true;         // recovery_stripes_ holds the stripe that was fed
};

}  // namespace parcella
