#include "engine/par2/par2_owner.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/hash/md5.h"
#include "engine/io/text.h"
#include "engine/par2/par2_internal.h"
#include "engine/par2/par2_layout.h"
#include "engine/par2/par2_packets.h"

namespace parcella {
namespace {

using par2::kHeaderBytes;
using par2::kMagic;

// A description packet names one file (a long name at most) or lists the
// files of a set: small. A larger packet is a recovery slice or not one
// the question needs.
constexpr std::int64_t kMaxDescription = 64 * 1024;

// What the intact packets of one file say.
struct Described {
  std::vector<std::string> names;    // of the files its description packets describe
  std::vector<Md5Digest> set_ids;    // of all its intact packets
};

std::int64_t FindMagic(File& in, std::int64_t from, std::int64_t size, std::byte* buffer) {
  while (from + static_cast<std::int64_t>(kMagic.size()) <= size) {
    const std::size_t got = par2::ReadAt(in, from, buffer, par2::kIoPiece);
    const std::string_view text(reinterpret_cast<const char*>(buffer), got);
    const std::size_t at = text.find(kMagic);
    if (at != std::string_view::npos) return from + static_cast<std::int64_t>(at);
    if (got < kMagic.size()) break;
    from += static_cast<std::int64_t>(got - kMagic.size() + 1);
  }
  return size;
}

// Whether the packet at `at` of `length` bytes is intact: the MD5 of all
// that follows the MD5 in its header, read a piece at a time.
bool Intact(File& in, std::int64_t at, std::int64_t length, const Md5Digest& md5, std::byte* buffer) {
  Md5 sum;
  for (std::int64_t done = 32; done < length;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, par2::kIoPiece));
    const std::size_t got = par2::ReadAt(in, at + done, buffer, want);
    if (got != want) return false;
    sum.Update(std::span(buffer, got));
    done += static_cast<std::int64_t>(got);
  }
  return sum.Finish() == md5;
}

// Reads what the file at `path` describes. Packets larger than a
// description are checked only with `check_large` (their bytes are read
// then); otherwise they are stepped over.
Described Describe(FileSystem& fs, const std::wstring& path, bool check_large) {
  Described found;
  File in = fs.Open(path, OpenMode::Read);
  const std::int64_t size = in.Facts().size;
  const auto buffer = par2::Buffer(par2::kIoPiece);
  std::string header(kHeaderBytes, '\0');
  std::int64_t at = FindMagic(in, 0, size, buffer.get());
  while (at + static_cast<std::int64_t>(kHeaderBytes) <= size) {
    par2::ReadAt(in, at, reinterpret_cast<std::byte*>(header.data()), kHeaderBytes);
    const auto length = static_cast<std::int64_t>(par2::LoadLe(header, 8, 8));
    const bool sane = std::string_view(header).substr(0, 8) == kMagic && length >= static_cast<std::int64_t>(kHeaderBytes) &&
                      length % 4 == 0 && length <= size - at;
    if (!sane) {
      at = FindMagic(in, at + 1, size, buffer.get());
      continue;
    }
    const Md5Digest md5 = par2::LoadDigest(header, 16);
    const Md5Digest set_id = par2::LoadDigest(header, 32);
    const std::string_view type = std::string_view(header).substr(48, 16);
    if (length > static_cast<std::int64_t>(kHeaderBytes) + kMaxDescription) {
      if (!check_large) {
        at += length;
        continue;
      }
      if (!Intact(in, at, length, md5, buffer.get())) {
        at = FindMagic(in, at + 1, size, buffer.get());
        continue;
      }
      found.set_ids.push_back(set_id);
      at += length;
      continue;
    }
    std::string packet(static_cast<std::size_t>(length), '\0');
    const std::size_t got = par2::ReadAt(in, at, reinterpret_cast<std::byte*>(packet.data()), packet.size());
    Md5 sum;
    sum.Update(par2::AsBytes(std::string_view(packet).substr(32, got > 32 ? got - 32 : 0)));
    if (got != packet.size() || sum.Finish() != md5) {
      at = FindMagic(in, at + 1, size, buffer.get());
      continue;
    }
    found.set_ids.push_back(set_id);
    // A file's description: its ID, MD5, the MD5 of its head, its length,
    // then its name, padded with zeros.
    constexpr std::size_t kNameAt = kHeaderBytes + 56;
    if (type == par2::kFileDescType && packet.size() >= kNameAt) {
      std::string name = packet.substr(kNameAt);
      while (!name.empty() && name.back() == '\0') name.pop_back();
      found.names.push_back(std::move(name));
    }
    at += length;
  }
  return found;
}

// True when `name` (as a PAR2 file gives it) is a segment of the set of
// `file_name`: the whole file's name, ".0" and two digits.
bool IsSegmentOf(const std::string& name, const std::wstring& file_name) {
  const std::wstring wide = FromNativeName(name);
  if (wide.size() != file_name.size() + 4 || !SameFileName(wide.substr(0, file_name.size()), file_name)) {
    return false;
  }
  const std::wstring_view number = std::wstring_view(wide).substr(file_name.size());
  return number[0] == L'.' && number[1] == L'0' && number[2] >= L'0' && number[2] <= L'9' && number[3] >= L'0' &&
         number[3] <= L'9';
}

bool Contains(const std::vector<Md5Digest>& ids, const Md5Digest& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

Par2Owners SortPar2Files(FileSystem& fs, const std::wstring& folder, const std::wstring& name) {
  Par2Owners sorted;
  std::vector<std::wstring> undescribed;  // no intact description: judged by their set IDs
  std::vector<Md5Digest> own_sets;
  for (const std::wstring& file : FindPar2Files(fs, folder, name)) {
    std::optional<Described> found;
    try {
      found = Describe(fs, folder + file, false);
    } catch (const IoError& error) {
      if (error.missing()) continue;  // gone since it was listed
      // One that may not be read, or is no regular file, cannot be shown
      // to be the set's; any other failure is the disk's and ends the run.
      if (!error.denied() && !error.not_regular()) throw;
      sorted.other.push_back(file);
      continue;
    }
    if (found->names.empty()) {
      undescribed.push_back(file);
      continue;
    }
    const bool own = std::all_of(found->names.begin(), found->names.end(),
                                 [&](const std::string& n) { return IsSegmentOf(n, name); });
    (own ? sorted.own : sorted.other).push_back(file);
    if (own) own_sets.insert(own_sets.end(), found->set_ids.begin(), found->set_ids.end());
  }
  for (const std::wstring& file : undescribed) {
    bool own = false;
    if (!own_sets.empty()) {
      try {
        const Described found = Describe(fs, folder + file, true);
        own = !found.set_ids.empty() && std::all_of(found.set_ids.begin(), found.set_ids.end(),
                                                    [&](const Md5Digest& id) { return Contains(own_sets, id); });
      } catch (const IoError& error) {
        if (error.missing()) continue;
        if (!error.denied() && !error.not_regular()) throw;
      }
    }
    (own ? sorted.own : sorted.other).push_back(file);
  }
  std::sort(sorted.own.begin(), sorted.own.end());
  std::sort(sorted.other.begin(), sorted.other.end());
  return sorted;
}

}  // namespace parcella
