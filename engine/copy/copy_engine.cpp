#include "engine/copy/copy_engine.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/work/worker_team.h"
#include "engine/io/run_output.h"
#include "engine/copy/segment_feed.h"

namespace parcella {
namespace {

std::unique_ptr<std::byte[]> CopyBuffer() {
  return std::make_unique_for_overwrite<std::byte[]>(CopyBlockSize);
}

// A segment file, created exclusively: whatever is at the name (a stale
// file, a link planted there, dangling or not) goes first and is never
// followed. When it cannot go, the exclusive create fails.
File CreateSegment(FileSystem& fs, const std::wstring& path) {
  fs.Delete(path);
  return fs.Open(path, OpenMode::CreateNew);
}

// Whether the source is no longer the file the split found: another program
// has grown, shrunk or written it. Every write moves its change time (the
// ctime; on Windows the last write time).
bool Changed(const FileFacts& found, const FileFacts& now) {
  return now.size != found.size || now.id.changed != found.id.changed;
}

}  // namespace

SplitWritten SplitFile(const CutPlan& plan, ProgressView& view, FileSystem& fs) {
  File& in = *plan.in;
  const FileFacts& facts = plan.facts;
  const std::int32_t segment_size = plan.segment_size;
  const std::wstring& folder = plan.folder;
  const std::span<SplitCompanion* const> companions = plan.companions;
  if (segment_size < 1) throw std::invalid_argument("segment size out of range");
  const std::wstring& source = in.path();
  const std::wstring name = FileNameOf(source);
  const std::int64_t size = facts.size;
  const std::int64_t count = SegmentCount(size, segment_size);
  if (count > kMaxSegments) throw std::invalid_argument("more than 99 segments");

  view.ClearList();
  view.SetMax(size);
  const auto buffer = CopyBuffer();
  const std::span<std::byte> block(buffer.get(), CopyBlockSize);
  std::int64_t done = 0;
  // Declared before the companions and the segments, so that on a failure
  // the companions' workers let go of the segments and the segments are
  // closed before the guard deletes them (Windows keeps an open file).
  RunOutput written(fs);
  SplitWritten made;
  made.companion_wrote.assign(companions.size(), false);
  // Every segment stays open until the set is complete; the first one
  // under its temporary name.
  std::vector<File> segments;
  segments.reserve(static_cast<std::size_t>(count));
  FileId first_id;  // the first segment's, under either of its names
  // The companions that need the segments' bytes get them from one read of
  // each finished segment, on workers that let go of the segments before
  // they are closed or removed.
  std::vector<SplitCompanion*> takers;
  for (SplitCompanion* companion : companions) {
    if (companion->TakesBytes()) takers.push_back(companion);
  }
  std::optional<SegmentFeed> feed;
  if (!takers.empty() && count > 0) {
    feed.emplace(std::move(takers), static_cast<std::size_t>(count), fs, WorkerCount());
  }
  try {
    for (std::int64_t i = 1; i <= count; ++i) {
      const std::wstring segment_name = name + SegmentExtension(static_cast<std::int32_t>(i));
      File out = i == 1 ? CreateTemporary(fs, folder, name, TemporaryKind::FirstSegment)
                        : CreateSegment(fs, folder + segment_name);
      const std::wstring out_path = out.path();
      const FileId out_id = written.Add(out);
      if (i == 1) first_id = out_id;
      out.SetPermissions(facts.permissions);
      // Only the size the split found is read, so a source that grows
      // meanwhile adds nothing to the last segment; one that ends before
      // it has shrunk.
      for (auto left = static_cast<std::int32_t>(std::min<std::int64_t>(segment_size, size - done)); left > 0;) {
        const std::int32_t ask = std::min(left, CopyBlockSize);
        const std::int32_t got = in.CopyTo(out, block, ask);
        done += got;
        if (got < ask) throw SourceChanged(source);
        ShowPositionOrCancel(view, done);
        left -= got;
      }
      segments.push_back(std::move(out));
      // The first segment is handed over under its temporary name but
      // named as it will be at the end.
      for (SplitCompanion* companion : companions) companion->SegmentDone(out_path, segment_name);
      if (feed) feed->Add(out_path);
      made.segments.push_back(folder + segment_name);
      view.AddToList(segment_name);
    }
    if (feed) feed->Finish(view);
    // Written before .001 appears: the set never looks complete without them.
    for (std::size_t k = 0; k < companions.size(); ++k) made.companion_wrote[k] = companions[k]->Finish(view, written);
    const bool vouched = std::find(made.companion_wrote.begin(), made.companion_wrote.end(), true) !=
                         made.companion_wrote.end();
    // Against a power cut: a companion that vouches for the bytes is on the
    // device before .001 appears, and a segment that lost bytes fails its
    // check, so the merge refuses such a set. Without one every segment
    // must be on the device first.
    for (File& segment : segments) {
      if (!vouched) segment.Flush();
      if (&segment != &segments.front()) segment.Close();
    }
    // A source that changed while it was read gives a set that restores
    // neither the file as it was nor as it is; it is found out here, as
    // late as possible but before the set looks complete.
    if (Changed(facts, in.Facts())) throw SourceChanged(source);
    in.Close();
    if (!segments.empty()) {
      const std::wstring final_name = folder + name + SegmentExtension(1);
      written.Add(final_name, first_id);
      segments.front().RenameTo(final_name, Replace::Plain);
    }
  } catch (const IoError& error) {
    RaiseUnderFinalName(error, folder, name, TemporaryKind::FirstSegment, folder + name + SegmentExtension(1));
  }
  written.Keep();
  view.SetPosition(0);
  return made;
}

void MergeSegments(const std::wstring& target, const SegmentSet& set, ProgressView& view, MergeCheck* check,
                   FileSystem& fs, MergeTarget kind, const std::optional<FileTime>& modified) {
  for (const std::wstring& entry : set) {
    const auto found = fs.LookUp(entry);
    if (found && found->kind != EntryKind::File) {
      throw IoError::NotARegularFile(entry, found->kind == EntryKind::Folder);
    }
  }
  // Read-only, locked, a folder or no file at all: fail before anything is written.
  std::optional<FileFacts> replaced;
  try {
    File existing = fs.Open(target, OpenMode::Write);
    replaced = existing.Facts();
    existing.Close();
  } catch (const IoError& error) {
    if (!error.missing()) throw;
  }

  view.SetMax(TotalSize(set, fs));
  const std::wstring folder = FolderOf(target);
  RemoveLeftovers(fs, folder, FileNameOf(target));
  std::int64_t done = 0;
  const auto buffer = CopyBuffer();
  const std::span<std::byte> block(buffer.get(), CopyBlockSize);
  RunOutput written(fs);
  try {
    File out = CreateTemporary(fs, folder, FileNameOf(target), TemporaryKind::Merge);
    written.Add(out);
    std::uint32_t permissions = replaced ? replaced->permissions : 0;
    for (const std::wstring& entry : set) {
      File in = fs.Open(entry, OpenMode::Read);
      if (!replaced && &entry == &set.front()) permissions = in.Facts().permissions;
      std::int32_t got = 0;
      do {
        got = in.CopyTo(out, block, CopyBlockSize);
        done += got;
        if (check != nullptr) check->AfterBlock();
        ShowPositionOrCancel(view, done);
      } while (got == CopyBlockSize);
      in.Close();
      if (kind == MergeTarget::Kept) out.StartFlush();
    }
    if (permissions != 0) out.SetPermissions(permissions);
    // After the last write, which would move the time again, and before the
    // flush, which puts it on the disk with the rest. The checks still to
    // come only read; a refusal removes the file with its time. A time the
    // file system will not take (a FAT medium's range, a share that
    // refuses) is no reason to lose the merge.
    if (modified) {
      try {
        out.SetModified(*modified);
      } catch (const IoError&) {
      }
    }
    // While the device takes the rest, the workers finish their digests.
    // The flush can take long on a slow device, as can the wait for the
    // check; a cancel that came meanwhile still counts, up to the moment
    // the target is replaced (an unattended merge would delete the set
    // next).
    if (kind == MergeTarget::Kept) out.Flush();
    PumpOrCancel(view);
    if (check != nullptr) {
      check->BeforeReplace(view);
      PumpOrCancel(view);
    }
    out.RenameTo(target, Replace::KeepAttributes);
  } catch (const IoError& error) {
    RaiseUnderFinalName(error, folder, FileNameOf(target), TemporaryKind::Merge, target);
  }
  written.Keep();
  view.SetPosition(0);
}

}  // namespace parcella
