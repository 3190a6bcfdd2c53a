/*
 * Builds on the FileSystem port the parts that are the same on every platform: errors that carry a
 * path, the File handle that owns what it opened, and the names of temporary files. A temporary
 * name is computed from the final file name alone, so a later run can find the leftovers of an
 * earlier one without any record. CreateTemporary and RemoveLeftovers depend on TemporaryName and
 * TemporaryKindOf agreeing on that layout, so a change to one needs the same change in the other.
 */
#include "engine/io/file_system.h"

#include "engine/io/text.h"
#include "texts/texts.h"

namespace parcella {
namespace {

// TemporaryName writes two digits, so slot 100 would come out as "00" again.
constexpr int kTemporarySlots = 100;

// FNV-1a over the name with ASCII letters folded, so that the names a
// case-insensitive file system holds as one get one temporary name.
std::uint32_t NameHash(const std::wstring& name) {
  std::uint32_t hash = 2166136261u;
  for (wchar_t c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    const auto unit = static_cast<std::uint32_t>(c);
    // Four bytes are taken from each character, lowest first, whatever the width of wchar_t; a
    // 16-bit one adds two zero bytes.
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (unit >> shift) & 0xFF;
      hash *= 16777619u;
    }
  }
  return hash;
}

std::wstring Hex8(std::uint32_t value) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text(8, L'0');
  // Filled from the right, so leading zeros stay and the length is fixed: 0x1a2b gives "00001a2b".
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

std::wstring TemporaryPrefix(const std::wstring& file_name) { return L"~pc" + Hex8(NameHash(file_name)); }

}  // namespace

IoError::IoError(int code, std::wstring path)
    : std::system_error(code, std::system_category(), ToUtf8(path)), path_(std::move(path)) {}

IoError IoError::About(std::wstring path) const {
  IoError moved(code_value(), std::move(path));
  // The constructor leaves the flag false, and the code alone cannot tell this error from others
  // that share it.
  moved.not_regular_ = not_regular_;
  return moved;
}

SourceChanged::SourceChanged(std::wstring path)
    : std::runtime_error("changed while it was split: " + ToUtf8(path)), path_(std::move(path)) {}

std::wstring SourceChanged::Describe() const {
  return Format(Tx::SourceChangedDuringSplit, {path_});
}

File FileSystem::Open(const std::wstring& path, OpenMode mode) {
  return File(*this, OpenHandle(path, mode), path);
}

File::File(File&& other) noexcept
    : fs_(other.fs_), handle_(other.handle_), path_(std::move(other.path_)) {
  // The source's destructor then finds nothing to close.
  other.handle_ = FileSystem::kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed before its handle is overwritten; the test above keeps
    // self-assignment from closing the file it should keep.
    Abandon();
    fs_ = other.fs_;
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = FileSystem::kNoHandle;
  }
  return *this;
}

File::~File() { Abandon(); }

void File::Close() {
  const FileSystem::Handle handle = handle_;
  // Cleared before the call, because the handle is gone even when Close raises; the destructor
  // would otherwise abandon it a second time.
  handle_ = FileSystem::kNoHandle;
  if (handle != FileSystem::kNoHandle) fs_->Close(handle, path_);
}

void File::Abandon() noexcept {
  if (handle_ != FileSystem::kNoHandle) fs_->Abandon(handle_);
  handle_ = FileSystem::kNoHandle;
}

void File::RenameTo(const std::wstring& to, Replace how) {
  // Ownership passes to Rename as in Close, but with no test for an empty handle: the file must
  // still be open.
  const FileSystem::Handle handle = handle_;
  handle_ = FileSystem::kNoHandle;
  fs_->Rename(handle, path_, to, how);
}

std::optional<DirEntry> LookUpIfNameFits(FileSystem& fs, const std::wstring& path) {
  try {
    return fs.LookUp(path);
  } catch (const IoError& error) {
    if (!error.too_long()) throw;
    return std::nullopt;
  }
}

bool NameFits(FileSystem& fs, const std::wstring& path) {
  try {
    fs.LookUp(path);
    return true;
  } catch (const IoError& error) {
    if (!error.too_long()) throw;
    return false;
  }
}

std::wstring TemporaryName(const std::wstring& file_name, TemporaryKind kind, int slot) {
  std::wstring name = TemporaryPrefix(file_name);
  // Merge in slot 7 ends in "m07.tmp", 18 characters in all.
  name += static_cast<wchar_t>(kind);
  name += static_cast<wchar_t>(L'0' + slot / 10 % 10);
  name += static_cast<wchar_t>(L'0' + slot % 10);
  return name + L".tmp";
}

File CreateTemporary(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name,
                     TemporaryKind kind) {
  // Leaves only by return or throw: when slot 99 is taken too, that last error goes to the caller.
  for (int slot = 0;; ++slot) {
    const std::wstring path = folder + TemporaryName(file_name, kind, slot);
    try {
      return fs.Open(path, OpenMode::CreateTemporary);
    } catch (const IoError& error) {
      // Another running process holds this slot (or a link sits there);
      // anything else is a real failure (no such folder, no rights, a full
      // disk).
      if (slot + 1 >= kTemporarySlots || !error.taken()) throw;
    }
  }
}

std::optional<TemporaryKind> TemporaryKindOf(const std::wstring& path, const std::wstring& folder,
                                             const std::wstring& file_name) {
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return std::nullopt;
  const std::wstring_view name = std::wstring_view(path).substr(folder.size());
  const std::wstring prefix = TemporaryPrefix(file_name);
  // The 7 are the kind's letter, two digits and ".tmp". The length is tested first, which keeps
  // the later indexing in range.
  if (name.size() != prefix.size() + 7 || name.substr(0, prefix.size()) != prefix ||
      name.substr(prefix.size() + 3) != L".tmp") {
    return std::nullopt;
  }
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  if (!digit(name[prefix.size() + 1]) || !digit(name[prefix.size() + 2])) return std::nullopt;
  // A letter without a case here yields nothing, so a new kind must be listed or RemoveLeftovers
  // will pass over its files.
  switch (const auto kind = static_cast<TemporaryKind>(name[prefix.size()])) {
    case TemporaryKind::FirstSegment:
    case TemporaryKind::Merge:
    case TemporaryKind::Settings:
    case TemporaryKind::Checksums:
    case TemporaryKind::Lock:
    case TemporaryKind::Par2:
    case TemporaryKind::Rebuilt:
      return kind;
  }
  return std::nullopt;
}

void RaiseUnderFinalName(const IoError& error, const std::wstring& folder, const std::wstring& file_name,
                         TemporaryKind kind, const std::wstring& shown) {
  if (TemporaryKindOf(error.path(), folder, file_name) == kind) throw error.About(shown);
  // Raises again what is being handled, so this must be called from inside a catch block.
  throw;
}

void RemoveLeftovers(FileSystem& fs, const std::wstring& folder, const std::wstring& file_name) {
  // Only names this program makes: the listing's wildcards are looser on
  // Windows (short names, a "?" that matches nothing).
  for (const DirEntry& entry : fs.List(folder, TemporaryPrefix(file_name) + L"???.tmp")) {
    const std::wstring path = folder + entry.name;
    // A file that RemoveStale leaves in place is no error; CreateTemporary moves on to another
    // slot.
    if (TemporaryKindOf(path, folder, file_name)) fs.RemoveStale(path);
  }
}

}  // namespace parcella
