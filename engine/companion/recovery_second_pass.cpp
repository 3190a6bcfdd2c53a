#include "engine/companion/recovery_second_pass.h"

#include <algorithm>
#include <optional>

#include "engine/companion/recovery_companion.h"
#include "engine/work/worker_team.h"

namespace parcella {
namespace {

constexpr std::size_t kReadBlock = 1048576;

Par2Layout LayoutOf(const SplitPlan& plan) {
  return PlanPar2(plan.size, plan.segment_size, plan.recovery_segments);
}

}  // namespace

StripedSplitRecovery::StripedSplitRecovery(const SplitPlan& plan, FileSystem& fs,
                                           std::size_t memory)
    : plan_(plan),
      fs_(fs),
      writer_(FileNameOf(plan.source), LayoutOf(plan),
              ReadSegmentHeads(fs, plan.source, LayoutOf(plan)), memory),
      // A job takes a whole segment: its checksums need its bytes in
      // order, and different segments go on at once.
      team_(static_cast<unsigned>(std::min<std::int64_t>(WorkerCount(), writer_.layout().segment_count()))) {}

void StripedSplitRecovery::SegmentDone(const std::wstring& path, const std::wstring&) {
  const std::size_t index = segments_.size();
  segments_.push_back(path);
  team_.Post([this, index, path] { Feed(index, path); });
}

// Reads the segment back, from the cache where the copy just put it, for
// its checksums and the recovery data's first stripe (the writer keeps no
// more of it).
void StripedSplitRecovery::Feed(std::size_t index, const std::wstring& path) {
  std::vector<std::byte> block(kReadBlock);
  std::int64_t offset = static_cast<std::int64_t>(index) * plan_.segment_size;
  File in = fs_.Open(path, OpenMode::Read);
  for (;;) {
    if (team_.stopping()) return;
    const std::int32_t got = in.Read(block);
    if (got == 0) break;
    const std::span<const std::byte> bytes(block.data(), static_cast<std::size_t>(got));
    writer_.AddChecksums(offset, bytes);
    writer_.AddRecovery(offset, bytes, writer_.all());
    offset += got;
    fed_ += got;
  }
  in.Close();
}

bool StripedSplitRecovery::Finish(ProgressView& view, RunOutput& written) {
  // A cancel asked for until now still counts: the view forgets it when
  // the bar starts again.
  ShowPositionOrCancel(view, plan_.size);
  const std::int64_t fed_before = fed_;
  const std::int64_t tail = plan_.size - fed_before;
  view.SetMax(tail + writer_.pass_bytes());
  team_.Wait(view, [&] { return fed_ - fed_before; });
  ShowPositionOrCancel(view, tail);
  Par2Pass pass;
  pass.segments = segments_;
  pass.threads = WorkerCount();
  pass.progress = [&](std::int64_t done) { ShowPositionOrCancel(view, tail + done); };
  writer_.Write(fs_, plan_.folder, plan_.permissions, pass);
  RecordRecoveryFiles(fs_, plan_, writer_.layout(), written);
  return true;
}

}  // namespace parcella
