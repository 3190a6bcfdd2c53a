#include "engine/checksum_run.h"

#include <algorithm>
#include <chrono>

#include "engine/file_system.h"

namespace parcella {
namespace {

// How long the window's thread waits for a digest before it repaints and
// handles pending events again.
constexpr std::chrono::milliseconds kPumpInterval(50);

// Waits for job `job`. The progress bar stays where the copy left it: the
// hashing trails the copy by about the last segment.
Sha256Digest Await(HashWorkers& workers, std::size_t job, ProgressView& view) {
  for (;;) {
    if (const std::optional<Sha256Digest> digest = workers.WaitFor(job, kPumpInterval)) return *digest;
    view.Update();
    view.ProcessMessages();
    if (view.CancelRequested()) throw OperationCancelled();
  }
}

// Raised inside the merge to stop it; the merge removes its temporary file.
struct RefusedSegment {
  std::size_t index;
  ChecksumRefusal::Kind kind;  // Damaged or Changed
};

// Hashes every segment of the set from the start and compares the digests
// in the set's order as they come in. The workers read the segments apart
// from the copy, so a segment that changed meanwhile could give its old
// digest while the copy took its new bytes: each segment must still be the
// very file it was when the merge began. One that is not is refused as
// changed, not as damaged: its digest may well match (a `touch` or a
// `chmod` alters no byte), but which bytes the copy took is not known.
class SegmentCheck final : public MergeCheck {
 public:
  SegmentCheck(const SegmentSet& set, std::vector<Sha256Digest> expected)
      : set_(set), expected_(std::move(expected)) {
    FileSystem& fs = SystemFileSystem();
    for (const std::wstring& entry : set) {
      ids_.push_back(fs.Identify(entry));
      workers_.Add(entry);  // job i is entry i
    }
  }

  void AfterBlock() override {
    while (next_ < expected_.size()) {
      const std::optional<Sha256Digest> digest = workers_.TryGet(next_);
      if (!digest) break;
      Compare(*digest);
    }
  }

  void BeforeReplace(ProgressView& view) override {
    while (next_ < expected_.size()) Compare(Await(workers_, next_, view));
    FileSystem& fs = SystemFileSystem();
    for (std::size_t i = 0; i < set_.size(); ++i) {
      if (!ids_[i] || fs.Identify(set_[i]) != ids_[i]) {
        throw RefusedSegment{i, ChecksumRefusal::Kind::Changed};
      }
    }
  }

 private:
  void Compare(const Sha256Digest& digest) {
    if (digest != expected_[next_]) throw RefusedSegment{next_, ChecksumRefusal::Kind::Damaged};
    ++next_;
  }

  const SegmentSet& set_;
  std::vector<std::optional<FileId>> ids_;  // entry i as the merge found it
  // One processor fewer than a split uses: a merge waits for the device,
  // and its copy slows down when the workers take every processor, more
  // than the extra worker gains (on two processors the merge of 1 GiB took
  // 1.3 s with one worker and 1.8 s with two).
  HashWorkers workers_{std::max(1u, HashWorkers::DefaultCount() - 1)};
  std::vector<Sha256Digest> expected_;
  std::size_t next_ = 0;  // the first entry not compared yet
};

ChecksumRefusal::Kind KindOf(ChecksumMatch::Problem problem) {
  switch (problem) {
    case ChecksumMatch::Problem::ListedMissing: return ChecksumRefusal::Kind::ListedMissing;
    case ChecksumMatch::Problem::NotListed: return ChecksumRefusal::Kind::NotListed;
    case ChecksumMatch::Problem::Foreign: return ChecksumRefusal::Kind::Foreign;
    default: return ChecksumRefusal::Kind::Malformed;
  }
}

}  // namespace

void SplitChecksums::Add(const std::wstring& path, std::wstring name) {
  workers_.Add(path);
  names_.push_back(std::move(name));
}

void SplitChecksums::Write(const std::wstring& path, std::uint32_t permissions, ProgressView& view,
                           FileSystem& fs, RunOutput* written) {
  std::vector<ChecksumEntry> entries;
  entries.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    entries.push_back({names_[i], Await(workers_, i, view)});
  }
  WriteChecksumFile(path, entries, permissions, fs, written);
}

CheckedMerge MergeCheckedSegments(const std::wstring& target, const SegmentSet& set,
                                  ProgressView& view) {
  CheckedMerge result;
  const std::wstring sums = ChecksumFileOf(set);
  bool has_sums = false;
  try {
    has_sums = LookUp(sums).has_value();
  } catch (const IoError& error) {
    if (!error.too_long()) throw;  // a name at the limit can have no checksum file
  }
  if (!has_sums) {
    MergeSegments(target, set, view);
    return result;
  }
  const std::wstring sums_name = FileNameOf(sums);
  ChecksumMatch match = MatchChecksums(set, ReadChecksumFile(sums));
  if (match.problem != ChecksumMatch::Problem::None) {
    result.refusal = ChecksumRefusal{KindOf(match.problem), match.name, sums_name, match.line};
    return result;
  }
  SegmentCheck check(set, std::move(match.expected));
  try {
    MergeSegments(target, set, view, &check);
  } catch (const RefusedSegment& refused) {
    result.refusal = ChecksumRefusal{refused.kind, FileNameOf(set[refused.index]), sums_name, 0};
    return result;
  }
  result.checksum_file = sums;
  return result;
}

}  // namespace parcella
