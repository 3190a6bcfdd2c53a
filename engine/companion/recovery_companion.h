// The recovery data at work, as a companion of its set: a split feeds the
// bytes of every finished segment to the PAR2 writer as the split's workers
// read them back (SegmentFeed: each worker takes a few whole segments side
// by side, their checksums and their part in every recovery slice) and
// writes the index and the volume before the set is complete; a merge of a set whose
// segments are missing or damaged rebuilds them from it (the verdict's
// SegmentRebuilder).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/par2/par2.h"
#include "engine/companion/companion.h"

namespace parcella {

// The most memory the recovery data of a split may take: it is computed in
// one pass over the segments as they are written, so all of it is held at
// once (11 MiB for a set of 11 MiB segments with one segment's worth).
// More goes in stripes (StripedSplitRecovery) in as much memory. The
// program itself takes about 40 MiB beside it under Wine (232 MiB in all
// at 192 MiB), so that a split stays well below 256 MiB at any size.
inline constexpr std::size_t kSplitRecoveryMemory = 128u << 20;
bool RecoveryFitsInMemory(std::int64_t size, std::int32_t segment_size, int recovery_segments,
                          std::size_t memory = kSplitRecoveryMemory);

// Records the index and the volumes the split of `plan` wrote as this
// run's own, so that a split that fails after them removes them with its
// segments.
void RecordRecoveryFiles(FileSystem& fs, const SplitPlan& plan, const Par2Layout& layout, RunOutput& written);

class SplitRecovery final : public SplitCompanion {
 public:
  SplitRecovery(const SplitPlan& plan, FileSystem& fs);
  ~SplitRecovery() override;
  SplitRecovery(const SplitRecovery&) = delete;
  SplitRecovery& operator=(const SplitRecovery&) = delete;

  void SegmentDone(const std::wstring&, const std::wstring&) override {}
  bool TakesBytes() const override { return true; }
  void Take(std::span<const SegmentBlock> blocks) override;
  bool Finish(ProgressView& view, RunOutput& written) override;

 private:
  SplitPlan plan_;
  FileSystem& fs_;
  Par2Writer writer_;
};

// The PAR2 files of a set as a companion: written at a split when the plan
// asks for recovery data; at a merge they check nothing themselves (the
// checksum file does) but rebuild what is damaged.
class RecoveryCompanion final : public Companion {
 public:
  // A split whose recovery data needs more than `memory` computes it in a
  // second, striped pass (StripedSplitRecovery).
  explicit RecoveryCompanion(std::size_t memory = kSplitRecoveryMemory) : memory_(memory) {}
  std::wstring FileOf(const std::wstring& folder, const std::wstring& file_name) const override {
    return folder + Par2IndexName(file_name);
  }
  // Only those that describe the set's segments (SortPar2Files): a PAR2
  // tool's recovery data for the whole file, which has the same names,
  // stays.
  std::vector<std::wstring> FilesOf(FileSystem& fs, const std::wstring& folder,
                                    const std::wstring& file_name) const override;
  // The index or the volume the split would write, where something lies
  // that is not the set's own recovery data.
  std::wstring InTheWay(const SplitPlan& plan, const std::wstring& path, FileSystem& fs) const override;
  // The index and every volume at most a segment's size (PlanPar2Volumes).
  bool FitsTheSegments(const SplitPlan& plan) const override;
  std::unique_ptr<SplitCompanion> ForSplit(const SplitPlan& plan, const std::wstring& path,
                                           FileSystem& fs) override;
  // Beside a checksum file that checks the copy it checks nothing. Without
  // one (also one that merely could not be seen) it checks every segment
  // against the recovery data before anything is written (Judge), so that
  // a damaged segment is found and, with the verdict, rebuilt. The
  // recovery data cannot judge stand-ins for segments (their copies lie
  // elsewhere): with them it says nothing.
  MergeStart ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked, const std::wstring& path,
                      FileSystem& fs, ProgressView& view) override;
  // Every segment checked against the recovery data: intact, repairable
  // (the rebuilder keeps what the check found, so that the set is not read
  // again), or beyond repair. Unjudged when the recovery data describes no
  // whole set (another set's, or unreadable).
  SetVerdict Judge(FileSystem& fs, ProgressView& view, const std::wstring& folder,
                   const std::wstring& file_name) override;

 private:
  std::size_t memory_;
};

}  // namespace parcella
