#include "engine/companion/checksum_companion.h"

#include <algorithm>
#include <chrono>

#include "engine/io/file_system.h"
#include "engine/work/file_digests.h"
#include "engine/work/worker_team.h"

namespace parcella {
namespace {

// Waits for job `job`. The progress bar stays where the copy left it: the
// hashing trails the copy by about the last segment.
Sha256Digest Await(FileDigests& workers, std::size_t job, ProgressView& view) {
  std::optional<Sha256Digest> digest;
  WaitResponsively(view, [&](std::chrono::milliseconds limit) {
    digest = workers.WaitFor(job, limit);
    return digest.has_value();
  });
  return *digest;
}

// Hashes every segment of the set from the start and compares the digests
// in the set's order as they come in. The workers read the segments apart
// from the copy, so a segment that changed meanwhile could give its old
// digest while the copy took its new bytes: each segment must still be the
// very file it was when the merge began. One that is not is refused as
// changed, not as damaged: its digest may well match (a `touch` or a
// `chmod` alters no byte), but which bytes the copy took is not known.
class SegmentCheck final : public MergeCheck {
 public:
  // Segment set[i] is read from files[i].
  SegmentCheck(const SegmentSet& set, const SegmentSet& files, std::vector<Sha256Digest> expected,
               std::wstring file, FileSystem& fs)
      : set_(set), files_(files), expected_(std::move(expected)), file_(std::move(file)), fs_(fs) {
    for (const std::wstring& entry : files) {
      ids_.push_back(fs_.Identify(entry));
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
    for (std::size_t i = 0; i < set_.size(); ++i) {
      if (!ids_[i] || fs_.Identify(files_[i]) != ids_[i]) Refuse(i, SetRefusal::Kind::Changed);
    }
  }

 private:
  void Compare(const Sha256Digest& digest) {
    if (digest != expected_[next_]) Refuse(next_, SetRefusal::Kind::Damaged);
    ++next_;
  }

  [[noreturn]] void Refuse(std::size_t index, SetRefusal::Kind kind) const {
    throw SetRefused{SetRefusal{kind, FileNameOf(set_[index]), file_, 0}};
  }

  const SegmentSet& set_;
  const SegmentSet& files_;
  std::vector<std::optional<FileId>> ids_;  // file i as the merge found it
  std::vector<Sha256Digest> expected_;
  std::wstring file_;  // the checksum file's name
  FileSystem& fs_;
  // One processor fewer than a split uses: a merge waits for the device,
  // and its copy slows down when the workers take every processor, more
  // than the extra worker gains (on two processors the merge of 1 GiB took
  // 1.3 s with one worker and 1.8 s with two).
  FileDigests workers_{fs_, std::max(1u, WorkerCount() - 1)};
  std::size_t next_ = 0;  // the first entry not compared yet
};

SetRefusal::Kind KindOf(ChecksumMatch::Problem problem) {
  switch (problem) {
    case ChecksumMatch::Problem::ListedMissing: return SetRefusal::Kind::ListedMissing;
    case ChecksumMatch::Problem::NotListed: return SetRefusal::Kind::NotListed;
    case ChecksumMatch::Problem::Foreign: return SetRefusal::Kind::Foreign;
    default: return SetRefusal::Kind::Malformed;
  }
}

}  // namespace

void SplitChecksums::SegmentDone(const std::wstring&, const std::wstring& name) {
  const std::lock_guard lock(mutex_);
  names_.push_back(name);
  digests_.emplace_back();
}

void SplitChecksums::Take(std::span<const SegmentBlock> blocks) {
  for (const SegmentBlock& block : blocks) {
    Sha256* digest = nullptr;
    {
      const std::lock_guard lock(mutex_);
      digest = &digests_.at(block.index);
    }
    digest->Update(block.bytes);
  }
}

bool SplitChecksums::Finish(ProgressView&, RunOutput& written) {
  if (names_.empty()) return false;  // an empty file has no set to check
  std::vector<ChecksumEntry> entries;
  entries.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) entries.push_back({names_[i], digests_[i].Finish()});
  try {
    WriteChecksumFile(path_, entries, permissions_, fs_, &written, modified_);
  } catch (const IoError& error) {
    if (!error.too_long() || error.path() != path_) throw;
    return false;
  }
  return true;
}

Companion::MergeStart ChecksumCompanion::ForMerge(const SegmentSet& set, const SegmentSet& files, bool /*checked*/,
                                                  const std::wstring& path, FileSystem& fs, ProgressView&) {
  const std::wstring name = FileNameOf(path);
  ChecksumMatch match = MatchChecksums(set, ReadChecksumFile(path, fs));
  if (match.problem != ChecksumMatch::Problem::None) {
    return {SetRefusal{KindOf(match.problem), match.name, name, match.line}, nullptr, {}};
  }
  return {std::nullopt, std::make_unique<SegmentCheck>(set, files, std::move(match.expected), name, fs), {}};
}

Companion::SetListing ChecksumCompanion::ListSet(FileSystem& fs, const std::wstring& path, const SegmentSet& set) {
  const ParsedChecksums parsed = ReadChecksumFile(path, fs);
  const std::wstring folder = FolderOf(path);
  const std::wstring base = FileNameOf(StripExtension(path));
  // The set completed with what it lacks, so that only a line that does not
  // fit the set refuses; a file naming no other file is matched as well
  // (the names it gives are reported by the match).
  SegmentSet all = set;
  for (const ChecksumEntry& entry : parsed.entries) {
    if (!IsSegmentOf(entry.name, base)) continue;
    const bool there = std::any_of(all.begin(), all.end(),
                                   [&](const std::wstring& p) { return SameFileName(FileNameOf(p), entry.name); });
    if (!there) all.push_back(folder + entry.name);
  }
  std::sort(all.begin(), all.end(),
            [](const std::wstring& a, const std::wstring& b) { return ExtensionOf(a) < ExtensionOf(b); });
  SetListing listing;
  listing.segments.emplace();
  if (all.empty()) return listing;
  const ChecksumMatch match = MatchChecksums(all, parsed);
  if (match.problem != ChecksumMatch::Problem::None) {
    listing.refusal = SetRefusal{KindOf(match.problem), match.name, FileNameOf(path), match.line};
    return listing;
  }
  for (const std::wstring& segment : all) listing.segments->push_back(FileNameOf(segment));
  return listing;
}

std::optional<bool> ChecksumCompanion::Confirms(FileSystem& fs, const std::wstring& path, const std::wstring& segment,
                                                const std::wstring& file) {
  const ParsedChecksums parsed = ReadChecksumFile(path, fs);
  const auto listed = std::find_if(parsed.entries.begin(), parsed.entries.end(),
                                   [&](const ChecksumEntry& entry) { return SameFileName(entry.name, segment); });
  if (listed == parsed.entries.end()) return std::nullopt;
  std::vector<std::byte> buffer(1 << 20);
  return HashFile(fs, file, buffer) == listed->digest;
}

std::optional<FileTime> ChecksumCompanion::RecordedTime(FileSystem& fs, const std::wstring& path) {
  const ParsedChecksums parsed = ReadChecksumFile(path, fs);
  if (!parsed.ok()) return std::nullopt;
  return parsed.modified;
}

}  // namespace parcella
