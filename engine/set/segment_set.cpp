#include "engine/set/segment_set.h"

#include <algorithm>
#include <optional>
#include <span>

#include "engine/io/file_system.h"

namespace parcella {

std::wstring SegmentExtension(std::int32_t n) {
  const std::wstring digits = L"000" + std::to_wstring(n);
  return L"." + digits.substr(digits.size() - 3);
}

bool IsSegmentOf(const std::wstring& name, const std::wstring& base) {
  if (name.size() != base.size() + 4 || !SameFileName(name.substr(0, base.size()), base)) return false;
  const std::wstring extension = name.substr(base.size());
  for (std::int32_t n = 1; n <= kMaxSegments; ++n) {
    if (extension == SegmentExtension(n)) return true;
  }
  return false;
}

std::int64_t FileSize64(const std::wstring& path, FileSystem& fs) {
  const auto entry = fs.LookUp(path);
  return entry ? entry->size : 0;
}

void FindSegments(const std::wstring& path, const std::wstring& target_folder, SegmentSet& list,
                  FileSystem& fs) {
  const std::wstring extension = ExtensionOf(path);
  const std::wstring folder = target_folder.empty() ? FolderOf(path) : target_folder;
  list.clear();
  std::wstring base = FileNameOf(path);
  base.resize(base.size() - std::min(base.size(), extension.size()));

  const std::wstring prefix = base + L".0";
  std::vector<DirEntry> entries = fs.List(folder, prefix + L"??");
  // Windows also lets a trailing "?" match nothing and matches short 8.3
  // names; keep only names of exactly the pattern's length that begin with
  // the base as the file system compares names, so that a file such as
  // name.01 is never taken for a segment (and never deleted).
  std::erase_if(entries, [&prefix](const DirEntry& entry) {
    return entry.name.size() != prefix.size() + 2 ||
           !SameFileName(std::wstring_view(entry.name).substr(0, prefix.size()), prefix);
  });
  // Listings come back in the file system's order (creation order on FAT).
  // The names of one set differ only in their last two characters, so these
  // put the set in ascending segment order.
  std::sort(entries.begin(), entries.end(), [&prefix](const DirEntry& a, const DirEntry& b) {
    return a.name.compare(prefix.size(), 2, b.name, prefix.size(), 2) < 0;
  });
  list.reserve(entries.size());
  for (const DirEntry& entry : entries) list.push_back(folder + entry.name);
}

bool CheckSequence(const SegmentSet& list) {
  if (list.empty()) return false;
  std::int64_t expected = 1;
  for (const std::wstring& entry : list) {
    const std::wstring extension = ExtensionOf(entry);
    if (extension.size() < 3) return false;
    int number = 0;
    for (std::size_t i = extension.size() - 3; i < extension.size(); ++i) {
      const wchar_t c = extension[i];
      if (c < L'0' || c > L'9') return false;
      number = number * 10 + (c - L'0');
    }
    if (number != expected) return false;
    ++expected;
  }
  return true;
}

bool CheckSizes(const SegmentSet& list, FileSystem& fs) {
  if (list.size() < 2) return true;
  const std::int64_t first = FileSize64(list[0], fs);
  for (std::size_t i = 1; i + 1 < list.size(); ++i) {
    if (FileSize64(list[i], fs) != first) return false;
  }
  return FileSize64(list.back(), fs) <= first;
}

std::wstring DeleteSegments(const std::wstring& source, const std::wstring& target_folder,
                            SegmentSet& list, FileSystem& fs) {
  std::wstring failed;
  FindSegments(source + L".000", target_folder, list, fs);
  for (const std::wstring& entry : list) {
    if (!fs.Delete(entry)) {
      failed += FileNameOf(entry);
      // The lowest segment stays: the rest of its set stays with it, or
      // the set would restore a shorter file.
      if (&entry == &list.front()) break;
    }
  }
  return failed;
}

SegmentSet UndeletedSegments(const SegmentSet& list, FileSystem& fs) {
  SegmentSet left;
  for (const std::wstring& entry : list) {
    if (!fs.LookUp(entry)) continue;
    left.push_back(entry);
    if (&entry == &list.front()) break;
  }
  return left;
}

std::vector<std::wstring> DeleteMergedSet(const SegmentSet& set, const std::vector<FileId>& checked,
                                          const std::vector<std::wstring>& companion_files, FileSystem& fs) {
  std::vector<std::wstring> left;
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (fs.DeleteIfSame(set[i], checked[i])) continue;
    left.push_back(set[i]);
    // The first segment stays, so the set stays whole with it. (A set
    // whose first segment was missing from the start, the merge having
    // used a rebuilt copy of it, never looks whole again.)
    if (i == 0 && ExtensionOf(set[0]) == SegmentExtension(1)) return left;
  }
  if (!left.empty()) return left;
  for (const std::wstring& file : companion_files) {
    if (!fs.Delete(file) && fs.LookUp(file)) left.push_back(file);
  }
  return left;
}

namespace {

// The segment number of a path ending in ".0nn", 0 when it ends otherwise.
std::int32_t NumberOf(const std::wstring& path) {
  const std::wstring extension = ExtensionOf(path);
  if (extension.size() != 4 || extension[1] != L'0') return 0;
  std::int32_t number = 0;
  for (std::size_t i = 2; i < 4; ++i) {
    if (extension[i] < L'0' || extension[i] > L'9') return 0;
    number = number * 10 + (extension[i] - L'0');
  }
  return number;
}

}  // namespace

bool AreLeftoversOf(const SegmentSet& rest, const std::wstring& target, FileSystem& fs) {
  if (rest.empty()) return false;
  const std::int32_t first = NumberOf(rest.front());
  if (first < 2) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (NumberOf(rest[i]) != first + static_cast<std::int32_t>(i)) return false;
  }
  if (!CheckSizes(rest, fs) || !AllRegularFiles(rest, fs)) return false;
  const std::optional<DirEntry> restored = fs.LookUp(target);
  if (!restored || restored->kind != EntryKind::File) return false;
  // With the last segment alone left, the segments' size is what the
  // restored file says the ones before it held.
  const std::int64_t rest_size = TotalSize(rest, fs);
  std::int64_t segment_size = FileSize64(rest.front(), fs);
  if (rest.size() == 1) {
    const std::int64_t before = restored->size - rest_size;
    if (before <= 0 || before % (first - 1) != 0) return false;
    segment_size = before / (first - 1);
    if (segment_size < rest_size) return false;
  }
  std::int64_t offset = (first - 1) * segment_size;
  if (restored->size != offset + rest_size) return false;

  // The sizes fit; the bytes must too, before anything calls these leftovers.
  File whole = fs.Open(target, OpenMode::Read);
  std::vector<std::byte> skip(1 << 16);
  for (std::int64_t left = offset; left > 0;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(skip.size())));
    const std::int32_t got = whole.Read(std::span(skip).first(want));
    if (got <= 0) return false;
    left -= got;
  }
  std::vector<std::byte> a(1 << 16);
  std::vector<std::byte> b(1 << 16);
  for (const std::wstring& entry : rest) {
    File part = fs.Open(entry, OpenMode::Read);
    for (;;) {
      const std::int32_t got = part.Read(a);
      if (got == 0) break;
      const auto n = static_cast<std::size_t>(got);
      if (whole.Read(std::span(b).first(n)) != got || !std::equal(a.begin(), a.begin() + got, b.begin())) {
        return false;
      }
    }
  }
  return true;
}

bool AllRegularFiles(const SegmentSet& list, FileSystem& fs) {
  return std::all_of(list.begin(), list.end(), [&fs](const std::wstring& entry) {
    const auto found = fs.LookUp(entry);
    return found && found->kind == EntryKind::File;
  });
}

std::int64_t TotalSize(const SegmentSet& list, FileSystem& fs) {
  std::int64_t total = 0;
  for (const std::wstring& entry : list) total += FileSize64(entry, fs);
  return total;
}

std::wstring SetFolderOf(const std::wstring& path, const std::wstring& target_folder) {
  return target_folder.empty() ? FolderOf(path) : target_folder;
}

}  // namespace parcella
