#include "engine/copy_engine.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/checksum_run.h"
#include "engine/file_system.h"

namespace parcella {
namespace {

std::unique_ptr<std::byte[]> CopyBuffer() {
  return std::make_unique_for_overwrite<std::byte[]>(CopyBlockSize);
}

void Report(ProgressView& view, std::int64_t done) {
  view.SetPosition(done);
  view.Update();
  view.ProcessMessages();
  if (view.CancelRequested()) throw OperationCancelled();
}

// A name beside `target` that no other file has; the file is created here.
File CreateTemporaryBeside(const std::wstring& target, std::wstring& name) {
  for (int attempt = 0;; ++attempt) {
    name = target + L".~parcella" + std::to_wstring(attempt);
    try {
      return File::CreateNew(name);
    } catch (const IoError&) {
      if (attempt >= 99 || !LookUp(name)) throw;  // fails for another reason than a taken name
    }
  }
}

}  // namespace

bool SplitFile(const std::wstring& source, std::int32_t segment_size, std::int64_t& count,
               const SplitPlace& place, ProgressView& view) {
  if (segment_size < 1) throw std::invalid_argument("segment size out of range");
  const std::wstring folder =
      place.target_folder.empty() ? FolderOf(source) : place.target_folder;
  const std::wstring name = FileNameOf(source);

  // Open the source before its old segments go: when the source is missing
  // or cannot be read, those segments may be the only copy left.
  File in = File::OpenExisting(source);
  const std::int64_t size = FileSize64(source);
  if (SegmentCount(size, segment_size) > kMaxSegments) {
    throw std::invalid_argument("more than 99 segments");
  }
  if (!DeleteSegments(source, place.target_folder, place.file_list).empty()) return false;
  const std::wstring sums_path = folder + name + kChecksumExtension;
  if (LookUp(sums_path) && !DeleteFileAt(sums_path)) return false;
  std::optional<SplitChecksums> sums;
  if (place.checksums) sums.emplace();

  count = SegmentCount(size, segment_size);
  view.ClearList();
  view.SetMax(size);
  const auto buffer = CopyBuffer();
  const std::span<std::byte> block(buffer.get(), CopyBlockSize);
  std::int64_t done = 0;
  std::int64_t created = 0;
  try {
    for (std::int64_t i = 1; i <= count; ++i) {
      const std::wstring segment_name = name + SegmentExtension(static_cast<std::int32_t>(i));
      File out = File::Create(folder + segment_name);
      created = i;
      for (std::int32_t left = segment_size; left > 0;) {
        const std::int32_t ask = std::min(left, CopyBlockSize);
        const std::int32_t got = in.CopyTo(out, block, ask);
        done += got;
        Report(view, done);
        if (got < ask) break;  // end of the source
        left -= got;
      }
      out.Close();
      if (sums) sums->Add(folder + segment_name, segment_name);
      view.AddToList(segment_name);
    }
    // Written last: a split that fails or is cancelled before here has none.
    if (sums && count > 0) sums->Write(sums_path, view);  // an empty file has no set to check
  } catch (const OperationCancelled&) {
    // The user stopped it: the segments of this run go again, so that no
    // shorter set is left that would restore a shorter file. The hashing
    // workers let go of them first (Windows keeps an open file).
    sums.reset();
    for (std::int64_t i = created; i >= 1; --i) {
      DeleteFileAt(folder + name + SegmentExtension(static_cast<std::int32_t>(i)));
    }
    throw;
  }
  in.Close();
  view.SetPosition(0);
  return true;
}

bool MergeSegments(const std::wstring& target, const SegmentSet& set, ProgressView& view,
                   MergeCheck* check) {
  if (LookUp(target)) File::OpenExisting(target).Close();  // read-only, locked or a folder: fail now

  view.SetMax(TotalSize(set));
  std::int64_t done = 0;
  std::wstring temporary;
  File out = CreateTemporaryBeside(target, temporary);
  try {
    const auto buffer = CopyBuffer();
    const std::span<std::byte> block(buffer.get(), CopyBlockSize);
    for (const std::wstring& entry : set) {
      File in = File::OpenExisting(entry);
      std::int32_t got = 0;
      do {
        got = in.CopyTo(out, block, CopyBlockSize);
        done += got;
        if (check != nullptr) check->AfterBlock();
        Report(view, done);
      } while (got == CopyBlockSize);
      in.Close();
    }
    if (check != nullptr) check->BeforeReplace(view);
    out.Close();
    MoveReplacing(temporary, target);
  } catch (...) {
    out.Abandon();
    DeleteFileAt(temporary);
    throw;
  }
  view.SetPosition(0);
  return true;
}

}  // namespace parcella
