#include "engine/companion/recovery_second_pass.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/work/hash_workers.h"
#include "engine/work/worker_team.h"

namespace parcella {
namespace {

constexpr std::size_t kReadBlock = 1048576;

// How long the window's thread waits for the workers before it repaints
// and handles pending events again.
Par2Layout LayoutOf(const SplitPlan& plan) {
  return PlanPar2(plan.size, plan.segment_size, plan.recovery_segments);
}

}  // namespace

StripedSplitRecovery::StripedSplitRecovery(const SplitPlan& plan, FileSystem& fs,
                                           std::size_t memory)
    : plan_(plan),
      fs_(fs),
      writer_(FileNameOf(plan.source), LayoutOf(plan),
              ReadSegmentHeads(fs, plan.source, LayoutOf(plan)), memory) {
  // A worker takes a whole segment: its checksums need its bytes in order,
  // and different segments go on at once.
  const auto count = std::min<std::size_t>(
      HashWorkers::DefaultCount(), static_cast<std::size_t>(writer_.layout().segment_count()));
  try {
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
      threads_.emplace_back([this] { Work(); });
  } catch (...) {
    if (threads_.empty()) throw;
  }
}

StripedSplitRecovery::~StripedSplitRecovery() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void StripedSplitRecovery::SegmentDone(const std::wstring& path, const std::wstring&) {
  {
    const std::lock_guard lock(mutex_);
    segments_.push_back(path);
  }
  changed_.notify_all();
}

// Each worker reads the next finished segment back, from the cache where
// the copy just put it, for its checksums and the recovery data's first
// stripe (the writer keeps no more of it).
void StripedSplitRecovery::Work() {
  std::vector<std::byte> block(kReadBlock);
  try {
    for (;;) {
      std::wstring path;
      std::int64_t offset = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || taken_ < segments_.size() || last_; });
        if (stop_ || taken_ >= segments_.size()) break;
        offset = static_cast<std::int64_t>(taken_) * plan_.segment_size;
        path = segments_[taken_++];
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
        writer_.AddChecksums(offset, bytes);
        writer_.AddRecovery(offset, bytes, writer_.all());
        offset += got;
        fed_ += got;
      }
      // Finish waits for every worker to say it is done.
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

bool StripedSplitRecovery::Finish(ProgressView& view, RunOutput& written) {
  {
    const std::lock_guard lock(mutex_);
    last_ = true;
  }
  changed_.notify_all();
  // A cancel asked for until now still counts: the view forgets it when
  // the bar starts again.
  ShowPositionOrCancel(view, plan_.size);
  const std::int64_t fed_before = fed_;
  const std::int64_t tail = plan_.size - fed_before;
  view.SetMax(tail + writer_.pass_bytes());
  for (;;) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, kPumpInterval,
                          [&] { return done_workers_ == threads_.size() || stop_; }))
      break;
    lock.unlock();
    ShowPositionOrCancel(view, fed_ - fed_before);
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_workers_ == threads_.size(); });
    if (error_) std::rethrow_exception(error_);
  }
  ShowPositionOrCancel(view, tail);
  Par2Pass pass;
  pass.segments = segments_;
  pass.threads = HashWorkers::DefaultCount();
  pass.progress = [&](std::int64_t done) { ShowPositionOrCancel(view, tail + done); };
  writer_.Write(fs_, plan_.folder, plan_.permissions, pass);
  // Recorded as this run's own, so that a split that fails after this
  // point removes them with its segments.
  const std::wstring name = FileNameOf(plan_.source);
  for (const std::wstring& file :
       {Par2IndexName(name), Par2VolumeName(name, writer_.layout().recovery_slices)}) {
    if (const std::optional<FileId> id = fs_.Identify(plan_.folder + file))
      written.Add(plan_.folder + file, *id);
  }
  return true;
}

}  // namespace parcella
