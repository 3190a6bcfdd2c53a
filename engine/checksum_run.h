// The checksum file at work, as a companion of the set: a split hashes each
// finished segment on worker threads and writes the file last; a merge
// matches the file against the set before anything is written and checks
// each segment while the segments are copied. Only the workers hash; the
// thread that runs the copy (the window's own) keeps copying, reporting and
// pumping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/checksum_file.h"
#include "engine/hash_workers.h"
#include "engine/set_companion.h"

namespace parcella {

// The digests of a split's segments, and the checksum file made of them.
class SplitChecksums final : public SplitCompanion {
 public:
  // The file `path` gets the POSIX permission bits `permissions`.
  SplitChecksums(std::wstring path, std::uint32_t permissions, FileSystem& fs)
      : path_(std::move(path)), permissions_(permissions), fs_(fs) {}

  void SegmentDone(const std::wstring& path, const std::wstring& name) override;
  // Waits for every digest and writes the checksum file through a
  // temporary file beside it. Raises IoError when a segment cannot be read
  // back or the file cannot be written; no file is left at its path then.
  // A name at the length limit leaves no room for ".sha256": such a set
  // goes without a checksum file (false) and merges as a set from another
  // tool.
  bool Finish(ProgressView& view, RunOutput& written) override;

 private:
  std::wstring path_;
  std::uint32_t permissions_;
  FileSystem& fs_;
  HashWorkers workers_;
  std::vector<std::wstring> names_;
};

// The checksum file "<name>.sha256" as a companion of its set. At a merge,
// every line must name a segment of the set and every segment must be
// listed (MatchChecksums); every segment is hashed from the start while
// the copy runs, and the first one whose digest differs, in the set's
// order, stops the merge before the target is replaced. A segment that is
// no longer the very file the merge began with is refused as changed.
class ChecksumCompanion final : public Companion {
 public:
  std::wstring FileOf(const std::wstring& folder, const std::wstring& file_name) const override {
    return folder + file_name + kChecksumExtension;
  }
  std::unique_ptr<SplitCompanion> ForSplit(const SplitPlan& plan, const std::wstring& path,
                                           FileSystem& fs) override {
    return std::make_unique<SplitChecksums>(path, plan.permissions, fs);
  }
  MergeStart ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked, const std::wstring& path,
                      FileSystem& fs) override;
};

}  // namespace parcella
