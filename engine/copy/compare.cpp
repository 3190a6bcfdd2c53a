/*
 * Compares two files block by block, and tests a split by merging its segments into a scratch file
 * and comparing that with the source. The set's checks come first because the merge relies on
 * them. Merge and comparison each run the same view from zero.
 */
#include "engine/copy/compare.h"

#include <cstring>
#include <memory>

#include "engine/copy/copy_engine.h"
#include "engine/work/worker_team.h"
#include "engine/io/file_system.h"

namespace parcella {
namespace {

bool BuffersEqual(const std::byte* a, const std::byte* b, std::int32_t n) {
  // A negative count would turn into a huge size_t in the cast.
  return n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
}

}  // namespace

bool CompareFiles(const std::wstring& a, const std::wstring& b, FileSystem& fs, ProgressView* view) {
  SilentProgress silent;  // for callers without a window
  ProgressView& progress = view != nullptr ? *view : silent;
  const auto la = fs.LookUp(a);
  const auto lb = fs.LookUp(b);
  // A file that is not listed falls through to Open, which raises.
  if (la && lb && la->size != lb->size) return false;
  File fa = fs.Open(a, OpenMode::Read);
  File fb = fs.Open(b, OpenMode::Read);
  const std::int64_t size = fa.Facts().size;
  if (size != fb.Facts().size) return false;  // changed since the listing
  const auto buffers = std::make_unique_for_overwrite<std::byte[]>(2 * std::size_t{CompareBlockSize});
  const std::span<std::byte> ba(buffers.get(), CompareBlockSize);
  const std::span<std::byte> bb(buffers.get() + CompareBlockSize, CompareBlockSize);
  progress.SetMax(size);
  std::int64_t done = 0;
  for (;;) {
    const std::int32_t na = fa.Read(ba);
    const std::int32_t nb = fb.Read(bb);
    if (na != nb || !BuffersEqual(ba.data(), bb.data(), na)) return false;
    // Both ended together: equal files of 600000 bytes read 524288, 75712, then 0.
    if (na == 0) break;
    done += na;
    ShowPositionOrCancel(progress, done);
  }
  progress.SetPosition(0);
  return true;
}

VerifyOutcome VerifySplit(const SegmentSet& set, const std::wstring& source,
                          const std::wstring& temp, ProgressView& view, FileSystem& fs) {
  if (!CheckSequence(set)) return VerifyOutcome::SegmentsMissing;
  if (!CheckSizes(set, fs)) return VerifyOutcome::SizesDiffer;
  MergeSegments(temp, set, view, nullptr, fs, MergeTarget::Scratch);
  // The merge stays outside, as it removes its own temporary file when it fails.
  try {
    return CompareFiles(temp, source, fs, &view) ? VerifyOutcome::ContentEqual : VerifyOutcome::ContentDiffers;
  } catch (...) {
    fs.Delete(temp);
    throw;
  }
}

}  // namespace parcella
