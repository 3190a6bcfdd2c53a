#include "engine/recovery_run.h"

#include <algorithm>
#include <chrono>

#include "engine/checksum_file.h"
#include "engine/hash_workers.h"
#include "engine/recovery_stripes.h"

namespace parcella {
namespace {

constexpr std::int32_t kReadBlock = 1048576;

// How long the window's thread waits for the workers before it repaints
// and handles pending events again.
constexpr std::chrono::milliseconds kPumpInterval(50);

}  // namespace

bool RecoveryFitsInMemory(std::int64_t size, std::int32_t segment_size, int recovery_segments,
                          std::size_t memory) {
  const Par2Layout layout = PlanPar2(size, segment_size, recovery_segments);
  return static_cast<std::uint64_t>(layout.recovery_slices) * static_cast<std::uint64_t>(layout.slice_size) <=
         memory;
}

int DefaultRecoverySegments(std::int64_t size, std::int64_t segment_size) noexcept {
  return segment_size > 0 && segment_size * 10 <= size ? 1 : 0;
}

SplitRecovery::SplitRecovery(const SplitPlan& plan, FileSystem& fs)
    : plan_(plan),
      fs_(fs),
      writer_(FileNameOf(plan.source), PlanPar2(plan.size, plan.segment_size, plan.recovery_segments),
              ReadSegmentHeads(fs, plan.source, PlanPar2(plan.size, plan.segment_size, plan.recovery_segments)),
              kSplitRecoveryMemory) {
  shares_ = writer_.Shares(std::max(1u, HashWorkers::DefaultCount()));
  if (shares_.empty()) shares_.push_back(writer_.all());
  for (std::size_t i = 0; i < shares_.size(); ++i) threads_.emplace_back([this, i] { Work(i); });
}

SplitRecovery::~SplitRecovery() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void SplitRecovery::SegmentDone(const std::wstring& path, const std::wstring&) {
  {
    const std::lock_guard lock(mutex_);
    segments_.push_back(path);
  }
  changed_.notify_all();
}

// Each worker reads every segment as it is finished, from the cache where
// the copy just put it, and adds it to its share of the recovery slices;
// the first one also takes the checksums, which need each segment's bytes
// in order.
void SplitRecovery::Work(std::size_t worker) {
  std::vector<std::byte> block(kReadBlock);
  std::int64_t offset = 0;
  try {
    for (std::size_t next = 0;; ++next) {
      std::wstring path;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next < segments_.size() || last_; });
        if (stop_ || next >= segments_.size()) break;
        path = segments_[next];
      }
      File in = fs_.Open(path, OpenMode::Read);
      bool stopped = false;
      for (;;) {
        {
          const std::lock_guard lock(mutex_);
          stopped = stop_;
        }
        if (stopped) break;
        const std::int32_t got = in.Read(block);
        if (got == 0) break;
        const std::span<const std::byte> bytes(block.data(), static_cast<std::size_t>(got));
        if (worker == 0) writer_.AddChecksums(offset, bytes);
        writer_.AddRecovery(offset, bytes, shares_[worker]);
        offset += got;
      }
      // Finish waits for every worker to say it is done, also after a
      // failure of another one.
      if (stopped) break;
      in.Close();
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
    stop_ = true;
  }
  {
    const std::lock_guard lock(mutex_);
    ++done_workers_;
  }
  changed_.notify_all();
}

bool SplitRecovery::Finish(ProgressView& view, RunOutput& written) {
  {
    const std::lock_guard lock(mutex_);
    last_ = true;
  }
  changed_.notify_all();
  for (;;) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, kPumpInterval, [&] { return done_workers_ == threads_.size() || stop_; })) break;
    lock.unlock();
    view.Update();
    view.ProcessMessages();
    if (view.CancelRequested()) throw OperationCancelled();
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_workers_ == threads_.size(); });
    if (error_) std::rethrow_exception(error_);
  }
  writer_.Write(fs_, plan_.folder, plan_.permissions, plan_.folder);
  // Recorded as this run's own, so that a split that fails after this
  // point removes them with its segments.
  const std::wstring name = FileNameOf(plan_.source);
  for (const std::wstring& file :
       {Par2IndexName(name), Par2VolumeName(name, writer_.layout().recovery_slices)}) {
    if (const std::optional<FileId> id = fs_.Identify(plan_.folder + file)) written.Add(plan_.folder + file, *id);
  }
  return true;
}

std::vector<std::wstring> RecoveryCompanion::FilesOf(FileSystem& fs, const std::wstring& folder,
                                                     const std::wstring& file_name) const {
  std::vector<std::wstring> files;
  for (const std::wstring& name : FindPar2Files(fs, folder, file_name)) files.push_back(folder + name);
  return files;
}

std::unique_ptr<SplitCompanion> RecoveryCompanion::ForSplit(const SplitPlan& plan, const std::wstring&,
                                                            FileSystem& fs) {
  if (plan.recovery_segments <= 0 || plan.size == 0) return nullptr;
  // The split computes the recovery data in one pass over what it writes;
  // a set whose recovery data does not fit in memory gets a second pass.
  if (!RecoveryFitsInMemory(plan.size, plan.segment_size, plan.recovery_segments, memory_)) {
    return std::make_unique<StripedSplitRecovery>(plan, fs, std::min(memory_, kStripedRecoveryMemory));
  }
  return std::make_unique<SplitRecovery>(plan, fs);
}

Companion::MergeStart RecoveryCompanion::ForMerge(const SegmentSet& set, const SegmentSet& files, bool checked,
                                                  const std::wstring& path, FileSystem& fs) {
  if (checked || files != set) return {};
  const std::wstring folder = FolderOf(path);
  const std::wstring name = FileNameOf(StripExtension(set.front()));
  Par2Repair par2(fs, folder, name, folder, std::max(1u, HashWorkers::DefaultCount()));
  const Par2Verdict& verdict = par2.Verify();
  if (!verdict.found) return {};  // another set's, or unreadable: it vouches for nothing
  for (const Par2FileReport& file : verdict.files) {
    if (file.state != Par2FileState::Intact) {
      return {SetRefusal{SetRefusal::Kind::Damaged, file.name, FileNameOf(path), 0}, nullptr};
    }
  }
  return {};
}

}  // namespace parcella
