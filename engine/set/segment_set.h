// How segments are named, found again, checked and removed. A segment is
// the source's whole file name plus ".001" ... ".099", a raw slice of the
// source with no header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/file_system.h"
#include "engine/io/path.h"

namespace parcella {

// Full paths of one file's segments, in ascending order of their names.
using SegmentSet = std::vector<std::wstring>;

// "." and the last three characters of "000" + n: 1 -> ".001", 1234 -> ".234".
std::wstring SegmentExtension(std::int32_t n);

// True when the file name `name` is `base` (the whole file's name)
// followed by a segment extension .001 ... .099: a segment of base's set.
bool IsSegmentOf(const std::wstring& name, const std::wstring& base);

// Size from the folder listing, without opening the file; 0 for a folder or
// a path that matches nothing.
std::int64_t FileSize64(const std::wstring& path, FileSystem& fs);

// Refills `list` with the set that `path` belongs to: the matches of
// base + ".0??" in `target_folder` when it is set, else beside `path`. The
// base is the file name of `path` without its extension, so a segment path
// finds its own set and source + ".000" finds the source's set. A folder
// that exists but cannot be listed raises IoError.
void FindSegments(const std::wstring& path, const std::wstring& target_folder, SegmentSet& list,
                  FileSystem& fs);

// True when the list reads .001, .002, ... without gap, repeat or stray entry.
bool CheckSequence(const SegmentSet& list);
// True when all but the last entry have one size and the last is not larger.
bool CheckSizes(const SegmentSet& list, FileSystem& fs);

// Deletes the existing segments of `source` (found into `list`), lowest
// first. Returns the file names of those that could not be deleted, joined;
// empty when all went. When the lowest one cannot be deleted, the others
// are kept, so that what is left never restores into a shorter file. A
// folder that cannot be listed raises IoError.
std::wstring DeleteSegments(const std::wstring& source, const std::wstring& target_folder,
                            SegmentSet& list, FileSystem& fs);

// After a DeleteSegments on `list` that failed: the entries it could not
// delete (the lowest alone when that one stayed, since it keeps the rest).
SegmentSet UndeletedSegments(const SegmentSet& list, FileSystem& fs);

// After a merge: deletes the set that was merged, each segment only when
// it still is the file `checked` says was merged (same index). The order
// never leaves anything that looks like a whole set: the first segment goes
// first, and when it stays, so does everything else (a set that lacks .001
// tries every segment); then the others; the
// files that travel with the set (`companion_files`: the checksum file)
// last, and only once every segment is gone. Returns what stayed, in that
// order; empty when all went.
std::vector<std::wstring> DeleteMergedSet(const SegmentSet& set, const std::vector<FileId>& checked,
                                          const std::vector<std::wstring>& companion_files, FileSystem& fs);

// True when `rest` (a set that lacks its first segments, numbered on
// without a gap from some segment above .001) holds exactly the last bytes
// of `target`: what a merge that was stopped while it deleted its segments
// leaves beside the file it had restored.
bool AreLeftoversOf(const SegmentSet& rest, const std::wstring& target, FileSystem& fs);

// True when every entry is a regular file (or a link to one): a FIFO,
// device, socket or folder never takes part in a merge.
bool AllRegularFiles(const SegmentSet& list, FileSystem& fs);

std::int64_t TotalSize(const SegmentSet& list, FileSystem& fs);

// The highest segment number a set can hold: the search pattern only finds
// .0??, so .100 and above would be lost.
inline constexpr std::int64_t kMaxSegments = 99;

// Segments needed for `size` bytes in segments of `segment_size` bytes.
constexpr std::int64_t SegmentCount(std::int64_t size, std::int64_t segment_size) noexcept {
  return size / segment_size + (size % segment_size != 0 ? 1 : 0);
}

// The folder that holds the set of `path` (a file to split, or one of the
// set's segments): `target_folder` when it is set, else the folder of `path`.
std::wstring SetFolderOf(const std::wstring& path, const std::wstring& target_folder);

}  // namespace parcella
