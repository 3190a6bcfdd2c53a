// The checksum file at work, as a companion of the set: a split hashes each
// finished segment as the split's workers read it back (SegmentFeed) and
// writes the file last; a merge matches the file against the set before
// anything is written and checks each segment while the segments are
// copied. Only worker threads hash; the thread that runs the copy (the
// window's own) keeps copying, reporting and pumping.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/companion/checksum_file.h"
#include "engine/companion/companion.h"
#include "engine/hash/sha256.h"

namespace parcella {

// The digests of a split's segments, and the checksum file made of them.
class SplitChecksums final : public SplitCompanion {
 public:
  // The file `path` gets the POSIX permission bits `permissions` and
  // records the source's modification time `modified`.
  SplitChecksums(std::wstring path, std::uint32_t permissions, FileSystem& fs,
                 std::optional<FileTime> modified = std::nullopt)
      : path_(std::move(path)), permissions_(permissions), fs_(fs), modified_(modified) {}

  void SegmentDone(const std::wstring& path, const std::wstring& name) override;
  bool TakesBytes() const override { return true; }
  void Take(std::span<const SegmentBlock> blocks) override;
  // Writes the checksum file of the digests through a temporary file beside
  // it. Raises IoError when the file cannot be written; no file is left at
  // its path then.
  // A name at the length limit leaves no room for ".sha256": such a set
  // goes without a checksum file (false) and merges as a set from another
  // tool.
  bool Finish(ProgressView& view, RunOutput& written) override;

 private:
  std::wstring path_;
  std::uint32_t permissions_;
  FileSystem& fs_;
  std::optional<FileTime> modified_;
  std::mutex mutex_;  // names_ and digests_ grow on the split's thread while workers hash
  std::vector<std::wstring> names_;
  std::deque<Sha256> digests_;  // one running digest per segment; a deque keeps them in place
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
    return std::make_unique<SplitChecksums>(path, plan.permissions, fs, plan.modified);
  }
  MergeStart ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked, const std::wstring& path,
                      FileSystem& fs, ProgressView& view) override;
  // The segments the checksum file lists, with those the set lacks: the
  // file is the set's authority in a repair.
  SetListing ListSet(FileSystem& fs, const std::wstring& path, const SegmentSet& set) override;
  // The checksum file has the last word on which segment is whole: `file`
  // is hashed and compared with the digest listed for `segment`.
  std::optional<bool> Confirms(FileSystem& fs, const std::wstring& path, const std::wstring& segment,
                               const std::wstring& file) override;
  // The time its record line gives (ParsedChecksums::modified); nothing
  // from a file out of format.
  std::optional<FileTime> RecordedTime(FileSystem& fs, const std::wstring& path) override;
};

}  // namespace parcella
