#include "engine/par2/par2.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "engine/hash/crc32.h"
#include "engine/par2/gf16.h"
#include "engine/set/segment_set.h"
#include "engine/io/text.h"

namespace parcella {
namespace {

// --- The format --------------------------------------------------------------

constexpr std::string_view kMagic("PAR2\0PKT", 8);
constexpr std::string_view kMainType("PAR 2.0\0Main\0\0\0\0", 16);
constexpr std::string_view kFileDescType("PAR 2.0\0FileDesc", 16);
constexpr std::string_view kIfscType("PAR 2.0\0IFSC\0\0\0\0", 16);
constexpr std::string_view kRecoveryType("PAR 2.0\0RecvSlic", 16);
constexpr std::string_view kCreatorType("PAR 2.0\0Creator\0", 16);
constexpr std::string_view kCreator("Created by Parcella.");

constexpr std::size_t kHeaderBytes = 64;
// A recovery slice packet: the header, the exponent, the data.
constexpr std::size_t kRecoveryLead = kHeaderBytes + 4;
// Packets other than recovery slices are read whole; the largest a valid
// set has (the main packet or an IFSC packet for 32768 slices) is far
// below this.
constexpr std::int64_t kMaxSmallPacket = 4 << 20;
// Reads and region operations go in pieces of this size: large enough for
// the disk, small enough that a piece of the input stays in the cache
// while it is multiplied into every recovery slice.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kCacheChunk = 32 << 10;
// Blocks side by side go through each recovery slice in pieces of this
// size: the pieces of eight blocks and of one slice fit the first-level
// cache together.
constexpr std::size_t kLaneChunk = 2 << 10;
// Files checked side by side are read in pieces of this size each.
constexpr std::size_t kVerifyPiece = 64 << 10;
constexpr std::size_t kLanes = Par2Writer::kLanes;
// A rebuild reads this much of each of kLanes slices at a time.
constexpr std::size_t kRebuildPiece = 256 << 10;

std::span<const std::byte> AsBytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

void AppendLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint64_t LoadLe(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return value;
}

void Append(std::string& out, const Md5Digest& digest) {
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

Md5Digest LoadDigest(std::string_view in, std::size_t at) {
  Md5Digest digest{};
  std::memcpy(digest.data(), in.data() + at, digest.size());
  return digest;
}

void PadTo4(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
}

// The main packet lists file IDs sorted as 16-byte little-endian numbers,
// which is how PAR2 tools compare them.
bool IdLess(const Md5Digest& a, const Md5Digest& b) {
  for (int i = 15; i >= 0; --i) {
    if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) {
      return a[static_cast<std::size_t>(i)] < b[static_cast<std::size_t>(i)];
    }
  }
  return false;
}

// The 64-byte header of a packet whose body is `body`, or of a body yet to
// come when `md5` already holds the set ID, the type and the body.
std::string Header(const Md5Digest& set_id, std::string_view type, std::uint64_t body_size,
                   const Md5Digest& md5) {
  std::string header(kMagic);
  AppendLe(header, kHeaderBytes + body_size, 8);
  Append(header, md5);
  Append(header, set_id);
  header += type;
  return header;
}

Md5 PacketMd5Start(const Md5Digest& set_id, std::string_view type) {
  Md5 md5;
  md5.Update(std::as_bytes(std::span(set_id)));
  md5.Update(AsBytes(type));
  return md5;
}

std::string Packet(const Md5Digest& set_id, std::string_view type, std::string_view body) {
  Md5 md5 = PacketMd5Start(set_id, type);
  md5.Update(AsBytes(body));
  return Header(set_id, type, body.size(), md5.Finish()) + std::string(body);
}

Md5Digest FileIdOf(const Md5Digest& head_md5, std::int64_t length, std::string_view name) {
  std::string text;
  Append(text, head_md5);
  AppendLe(text, static_cast<std::uint64_t>(length), 8);
  text += name;
  return Md5Of(AsBytes(text));
}

std::string VolumeDigits(std::int32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

// dst ^= factor * src for `src` starting at an even place of its slice;
// `dst` has room for an odd last byte's whole word (the slice's padding).
void AddProduct(std::byte* dst, std::span<const std::byte> src, const gf16::Multiplier& m) {
  const std::size_t even = src.size() & ~std::size_t{1};
  m.MultiplyAdd(std::span(dst, even), src.first(even));
  if (even < src.size()) {
    const gf16::Word product = gf16::Multiply(m.factor(), std::to_integer<gf16::Word>(src[even]));
    dst[even] ^= static_cast<std::byte>(product & 0xFF);
    dst[even + 1] ^= static_cast<std::byte>(product >> 8);
  }
}

// A buffer for the bytes in flight, which need not be zeroed first.
std::unique_ptr<std::byte[]> Buffer(std::size_t size) {
  return std::make_unique_for_overwrite<std::byte[]>(size);
}

// Pieces of up to kLanes regions that lie at the same place of their
// slices, each at most kLaneChunk bytes, to be multiplied into many
// destinations: made ready for the products once where the code does that
// (gf16::Prepare), and small enough that they stay in the processor's cache
// with a destination's piece while every destination takes them.
class ReadyPieces {
 public:
  ReadyPieces() : prepared_(gf16::Prepares() ? Buffer(kLanes * kPreparedChunk) : nullptr) {}

  // Takes the pieces (empty ones count as regions that have ended).
  void Take(std::span<const std::span<const std::byte>> pieces) {
    count_ = std::min(pieces.size(), kLanes);
    for (std::size_t i = 0; i < count_; ++i) {
      pieces_[i] = pieces[i].first(std::min(pieces[i].size(), kLaneChunk));
      ready_[i] = prepared_ ? pieces_[i].size() / 64 * 64 : 0;
      if (ready_[i] > 0) gf16::Prepare(pieces_[i].first(ready_[i]), Made(i));
    }
  }
  // dst ^= factor(i) * piece i for every piece i; `dst` has room for the
  // whole word of an odd last byte, as AddProduct needs.
  template <class Factor>
  void AddTo(std::byte* dst, const Factor& factor) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (pieces_[i].empty()) continue;
      const gf16::Multiplier& m = factor(i);
      if (ready_[i] > 0) m.MultiplyAddPrepared(std::span(dst, ready_[i]), Made(i));
      AddProduct(dst + ready_[i], pieces_[i].subspan(ready_[i]), m);
    }
  }

 private:
  static constexpr std::size_t kPreparedChunk = kLaneChunk * gf16::kPreparedPerByte;
  std::span<std::byte> Made(std::size_t i) {
    return std::span(prepared_.get() + i * kPreparedChunk, ready_[i] * gf16::kPreparedPerByte);
  }

  std::unique_ptr<std::byte[]> prepared_;
  std::array<std::span<const std::byte>, kLanes> pieces_{};
  std::array<std::size_t, kLanes> ready_{};  // bytes at the start of each piece made ready
  std::size_t count_ = 0;
};

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(File& in, std::int64_t offset, std::byte* into, std::size_t size) {
  in.Seek(offset);
  std::size_t done = 0;
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<std::size_t>(size - done, kChunk));
    const std::int32_t got = in.Read(std::span(into + done, want));
    done += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < want) break;
  }
  return done;
}

// Runs body(begin, end) over [0, count) cut into `threads` parts, one on
// this thread and the others on threads of their own. The body must not
// raise.
template <class Body>
void InParallel(unsigned threads, std::size_t count, const Body& body) {
  const std::size_t parts = std::min<std::size_t>(std::max(threads, 1u), count);
  if (parts <= 1) {
    body(std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> others;
  for (std::size_t p = 1; p < parts; ++p) {
    others.emplace_back([&, p] { body(count * p / parts, count * (p + 1) / parts); });
  }
  body(std::size_t{0}, count / parts);
  for (std::thread& thread : others) thread.join();
}

// Temporary files of one operation, removed unless they were handed over.
class Temporaries {
 public:
  explicit Temporaries(FileSystem& fs) : fs_(fs) {}
  ~Temporaries() {
    for (auto& [file, path] : files_) {
      if (file) file->Abandon();
      fs_.Delete(path);
    }
  }
  // A temporary file in `folder` named for `name`, which becomes
  // `final_path`: an error in making it names that.
  File& Create(const std::wstring& folder, const std::wstring& name, TemporaryKind kind,
               const std::wstring& final_path) {
    std::optional<File> file;
    try {
      file.emplace(CreateTemporary(fs_, folder, name, kind));
    } catch (const IoError& error) {
      throw IoError(error.code_value(), final_path);
    }
    std::wstring path = file->path();
    files_.emplace_back(std::make_unique<File>(std::move(*file)), std::move(path));
    return *files_.back().first;
  }
  // Hands the files over: they stay.
  std::vector<File> Release() {
    std::vector<File> out;
    for (auto& [file, path] : files_) out.push_back(std::move(*file));
    files_.clear();
    return out;
  }

 private:
  FileSystem& fs_;
  std::vector<std::pair<std::unique_ptr<File>, std::wstring>> files_;
};

}  // namespace

// --- Layout ------------------------------------------------------------------

std::int32_t Par2Layout::segment_count() const {
  if (source_size <= 0 || segment_size <= 0) return 0;
  return static_cast<std::int32_t>((source_size + segment_size - 1) / segment_size);
}

std::int64_t Par2Layout::segment_length(std::int32_t index) const {
  return std::min<std::int64_t>(segment_size,
                                source_size - static_cast<std::int64_t>(index) * segment_size);
}

std::int32_t Par2Layout::slices_of(std::int32_t index) const {
  return static_cast<std::int32_t>((segment_length(index) + slice_size - 1) / slice_size);
}

std::int32_t Par2Layout::input_slices() const {
  const std::int32_t count = segment_count();
  if (count == 0) return 0;
  return (count - 1) * slices_of(0) + slices_of(count - 1);
}

Par2Layout PlanPar2(std::int64_t source_size, std::int32_t segment_size,
                    std::int32_t recovery_segments) {
  if (source_size < 1 || segment_size < 1 || recovery_segments < 0 ||
      (source_size + segment_size - 1) / segment_size > kMaxSegments) {
    throw std::invalid_argument("no segment set of that shape");
  }
  Par2Layout layout;
  layout.source_size = source_size;
  layout.segment_size = segment_size;
  const std::int64_t per_slice =
      (std::int64_t{segment_size} + kPar2SlicesPerSegment - 1) / kPar2SlicesPerSegment;
  layout.slice_size = std::max<std::int64_t>(kPar2MinSliceSize, (per_slice + 63) / 64 * 64);
  // 99 segments of at most 16 slices stay far below PAR2's 32768.
  const std::int32_t whole = std::min(recovery_segments, layout.segment_count());
  layout.recovery_slices = std::min(whole * layout.slices_per_segment(), layout.input_slices());
  return layout;
}

std::wstring Par2IndexName(const std::wstring& name) {
  return name + kPar2Extension;
}

std::wstring Par2VolumeName(const std::wstring& name, std::int32_t recovery_slices) {
  const std::string count = std::to_string(recovery_slices);
  return name + L".vol" + FromUtf8(VolumeDigits(0, count.size())) + L"+" + FromUtf8(count) +
         kPar2Extension;
}

std::vector<std::wstring> FindPar2Files(FileSystem& fs, const std::wstring& folder,
                                        const std::wstring& name) {
  std::vector<std::wstring> found;
  const std::wstring index = Par2IndexName(name);
  const std::wstring volume_start = name + L".vol";
  for (const DirEntry& entry : fs.List(folder, name + L"*")) {
    if (entry.kind != EntryKind::File) continue;
    const std::wstring& n = entry.name;
    const bool is_index = SameFileName(n, index);
    const bool is_volume = n.size() > volume_start.size() + 5 &&
                           SameFileName(n.substr(0, volume_start.size()), volume_start) &&
                           SameFileName(n.substr(n.size() - 5), kPar2Extension);
    if (is_index || is_volume) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> ReadSegmentHeads(FileSystem& fs, const std::wstring& source,
                                          const Par2Layout& layout) {
  std::vector<std::string> heads;
  File in = fs.Open(source, OpenMode::Read);
  for (std::int32_t k = 0; k < layout.segment_count(); ++k) {
    std::string head(
        static_cast<std::size_t>(std::min<std::int64_t>(kPar2HeadBytes, layout.segment_length(k))),
        '\0');
    const std::size_t got = ReadAt(in, static_cast<std::int64_t>(k) * layout.segment_size,
                                   reinterpret_cast<std::byte*>(head.data()), head.size());
    if (got != head.size()) throw Par2Error("the source is shorter than the layout");
    heads.push_back(std::move(head));
  }
  in.Close();
  return heads;
}

// --- Writing -----------------------------------------------------------------

namespace {

// The packets that describe the set: the main packet, then each file's
// description and slice checksums, in the main packet's order.
struct Description {
  Md5Digest set_id{};
  std::string packets;
};

Description Describe(std::int64_t slice_size, const std::vector<Par2Writer::FileEntry>& files,
                     const std::vector<std::int32_t>& order) {
  std::string main;
  AppendLe(main, static_cast<std::uint64_t>(slice_size), 8);
  AppendLe(main, files.size(), 4);
  for (const std::int32_t k : order) Append(main, files[static_cast<std::size_t>(k)].id);
  Description d;
  d.set_id = Md5Of(AsBytes(main));
  d.packets = Packet(d.set_id, kMainType, main);
  for (const std::int32_t k : order) {
    const Par2Writer::FileEntry& f = files[static_cast<std::size_t>(k)];
    std::string desc;
    Append(desc, f.id);
    Append(desc, f.md5);
    Append(desc, f.head_md5);
    AppendLe(desc, static_cast<std::uint64_t>(f.length), 8);
    desc += f.name;
    PadTo4(desc);
    d.packets += Packet(d.set_id, kFileDescType, desc);
    std::string ifsc;
    Append(ifsc, f.id);
    for (const auto& [md5, crc] : f.slices) {
      Append(ifsc, md5);
      AppendLe(ifsc, crc, 4);
    }
    d.packets += Packet(d.set_id, kIfscType, ifsc);
  }
  return d;
}

std::string CreatorPacket(const Md5Digest& set_id) {
  std::string body(kCreator);
  PadTo4(body);
  return Packet(set_id, kCreatorType, body);
}

// Raises `error` again, naming the final file when it is about one of the
// temporary files (`renamed` maps their paths to the final ones): the user
// knows the files by the names they get when the run completes.
[[noreturn]] void RaiseUnderFinalName(
    const IoError& error, const std::vector<std::pair<std::wstring, std::wstring>>& renamed) {
  for (const auto& [temporary, final_path] : renamed) {
    if (error.path() == temporary) throw IoError(error.code_value(), final_path);
  }
  throw error;
}

}  // namespace

Par2Writer::Par2Writer(std::wstring name, const Par2Layout& layout, std::vector<std::string> heads,
                       std::size_t memory)
    : name_(std::move(name)), layout_(layout) {
  const std::int32_t count = layout.segment_count();
  if (count < 1 || layout.slice_size < 64 || layout.slice_size % 64 != 0 ||
      layout.input_slices() > static_cast<std::int32_t>(gf16::kMaxInputSlices) ||
      layout.recovery_slices < 0 ||
      layout.recovery_slices > static_cast<std::int32_t>(gf16::kMaxInputSlices) ||
      heads.size() != static_cast<std::size_t>(count)) {
    throw std::invalid_argument("not a PAR2 layout for a segment set");
  }
  files_.resize(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    FileEntry& f = files_[static_cast<std::size_t>(k)];
    f.name = ToNativeName(name_ + SegmentExtension(k + 1));
    f.length = layout.segment_length(k);
    const std::string& head = heads[static_cast<std::size_t>(k)];
    if (head.size() != static_cast<std::size_t>(std::min<std::int64_t>(kPar2HeadBytes, f.length))) {
      throw std::invalid_argument("a segment head of the wrong size");
    }
    f.head_md5 = Md5Of(AsBytes(head));
    f.id = FileIdOf(f.head_md5, f.length, f.name);
  }
  // Input slices are numbered in the main packet's order of the files.
  std::vector<std::int32_t> order(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) order[static_cast<std::size_t>(k)] = k;
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return IdLess(files_[static_cast<std::size_t>(a)].id, files_[static_cast<std::size_t>(b)].id);
  });
  first_.resize(static_cast<std::size_t>(count));
  std::int32_t next = 0;
  for (const std::int32_t k : order) {
    first_[static_cast<std::size_t>(k)] = next;
    next += layout.slices_of(k);
  }
  // As much of each recovery slice as the memory holds, in whole 64 bytes.
  if (layout.recovery_slices > 0) {
    const std::size_t per_slice =
        memory / static_cast<std::size_t>(layout.recovery_slices) / 64 * 64;
    stripe_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(per_slice), 64, layout.slice_size);
  } else {
    stripe_ = layout.slice_size;
  }
  recovery_.assign(
      static_cast<std::size_t>(stripe_) * static_cast<std::size_t>(layout.recovery_slices),
      std::byte{0});
  regions_ = (stripe_ + kLockRegion - 1) / kLockRegion;
  locks_ = std::vector<std::mutex>(static_cast<std::size_t>(layout.recovery_slices) *
                                   static_cast<std::size_t>(regions_));
}

void Par2Writer::AddChecksums(std::int64_t offset, std::span<const std::byte> block) {
  if (offset < 0 || static_cast<std::int64_t>(block.size()) > layout_.source_size - offset) {
    throw Par2Error("bytes beyond the segments");
  }
  const std::int64_t slice = layout_.slice_size;
  while (!block.empty()) {
    const auto k = static_cast<std::int32_t>(offset / layout_.segment_size);
    FileEntry& f = files_[static_cast<std::size_t>(k)];
    const std::int64_t at = offset - static_cast<std::int64_t>(k) * layout_.segment_size;
    if (at != f.fed) throw Par2Error("a segment's bytes out of order");
    const std::int64_t in_slice = at % slice;
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
        {static_cast<std::int64_t>(block.size()), slice - in_slice, f.length - at}));
    const std::span<const std::byte> piece = block.first(take);
    if (at < static_cast<std::int64_t>(kPar2HeadBytes)) {
      f.running_head.Update(
          piece.first(std::min<std::size_t>(take, kPar2HeadBytes - static_cast<std::size_t>(at))));
    }
    Md5::UpdateBoth(f.running_md5, f.slice_md5, piece);
    f.slice_crc = Crc32(piece, f.slice_crc);
    offset += static_cast<std::int64_t>(take);
    block = block.subspan(take);
    Advance(f, static_cast<std::int64_t>(take));
  }
}

void Par2Writer::Advance(FileEntry& f, std::int64_t bytes) {
  const std::int64_t slice = layout_.slice_size;
  f.fed += bytes;
  if (f.fed % slice == 0 || f.fed == f.length) {
    // The last slice of a file counts as padded with zeros.
    const std::int64_t padding = (slice - f.fed % slice) % slice;
    f.slice_md5.UpdateZeros(static_cast<std::uint64_t>(padding));
    f.slices.emplace_back(f.slice_md5.Finish(),
                          Crc32Zeros(static_cast<std::uint64_t>(padding), f.slice_crc));
    f.slice_md5 = Md5();
    f.slice_crc = 0;
  }
  if (f.fed == f.length) {
    f.md5 = f.running_md5.Finish();
    if (f.running_head.Finish() != f.head_md5) throw Par2Error("a segment's first bytes changed");
  }
}

std::mutex& Par2Writer::LockOf(std::int32_t recovery_slice, std::int64_t in_stripe) {
  return locks_[static_cast<std::size_t>(recovery_slice) * static_cast<std::size_t>(regions_) +
                static_cast<std::size_t>(in_stripe / kLockRegion)];
}

void Par2Writer::Accumulate(std::int64_t slice, std::int64_t at, std::span<const std::byte> data,
                            const Par2Share& share, std::int64_t stripe_begin) {
  if (share.end <= share.first || data.empty()) return;
  const gf16::Word constant = gf16::InputConstant(static_cast<std::uint32_t>(slice));
  std::vector<gf16::Multiplier> factors;
  factors.reserve(static_cast<std::size_t>(share.end - share.first));
  for (std::int32_t r = share.first; r < share.end; ++r) {
    factors.emplace_back(gf16::Power(constant, static_cast<std::uint32_t>(r)));
  }
  const auto dst_at = [&](std::int32_t r, std::int64_t offset) {
    return recovery_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stripe_) +
           static_cast<std::size_t>(offset - stripe_begin);
  };
  // The region of each recovery slice that a piece falls in is locked while
  // the piece is added to it, so that any number of threads may feed at
  // once. Pieces of different input slices start at different recovery
  // slices, so that two threads seldom wait for the same one.
  const auto count = static_cast<std::size_t>(share.end - share.first);
  const auto start = static_cast<std::size_t>(slice) % count;
  const auto each = [&](std::int64_t offset, auto&& add) {
    for (std::size_t q = 0; q < count; ++q) {
      const std::size_t i = (start + q) % count;
      const std::int32_t r = share.first + static_cast<std::int32_t>(i);
      const std::lock_guard lock(LockOf(r, offset - stripe_begin));
      add(r, factors[i]);
    }
  };
  if (at % 2 != 0) {
    // The high byte of a word whose low byte came in an earlier block.
    const gf16::Word word = static_cast<gf16::Word>(std::to_integer<gf16::Word>(data[0]) << 8);
    each(at - 1, [&](std::int32_t r, const gf16::Multiplier& m) {
      const gf16::Word product = gf16::Multiply(m.factor(), word);
      std::byte* dst = dst_at(r, at - 1);
      dst[0] ^= static_cast<std::byte>(product & 0xFF);
      dst[1] ^= static_cast<std::byte>(product >> 8);
    });
    data = data.subspan(1);
    ++at;
  }
  // Pieces end where a region ends (an even place, so that an odd last
  // byte's word lies in the same region).
  for (std::size_t done = 0; done < data.size();) {
    const std::int64_t offset = at + static_cast<std::int64_t>(done);
    const std::int64_t region_end = ((offset - stripe_begin) / kLockRegion + 1) * kLockRegion + stripe_begin;
    const std::span<const std::byte> piece = data.subspan(
        done, std::min({kCacheChunk, data.size() - done, static_cast<std::size_t>(region_end - offset)}));
    each(offset, [&](std::int32_t r, const gf16::Multiplier& m) { AddProduct(dst_at(r, offset), piece, m); });
    done += piece.size();
  }
}

void Par2Writer::AddRecovery(std::int64_t offset, std::span<const std::byte> block,
                             const Par2Share& share) {
  if (offset < 0 || static_cast<std::int64_t>(block.size()) > layout_.source_size - offset) {
    throw Par2Error("bytes beyond the segments");
  }
  const std::int64_t slice = layout_.slice_size;
  while (!block.empty()) {
    const auto k = static_cast<std::int32_t>(offset / layout_.segment_size);
    const std::int64_t in_segment = offset - static_cast<std::int64_t>(k) * layout_.segment_size;
    const std::int64_t j = in_segment / slice;
    const std::int64_t in_slice = in_segment - j * slice;
    const auto take = static_cast<std::size_t>(
        std::min<std::int64_t>({static_cast<std::int64_t>(block.size()), slice - in_slice,
                                layout_.segment_length(k) - in_segment}));
    // Only the first stripe is kept while feeding.
    if (in_slice < stripe_) {
      const auto kept = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(take), stripe_ - in_slice));
      Accumulate(first_[static_cast<std::size_t>(k)] + j, in_slice, block.first(kept), share, 0);
    }
    offset += static_cast<std::int64_t>(take);
    block = block.subspan(take);
  }
}

void Par2Writer::Add(std::span<const std::byte> block) {
  AddChecksums(fed_, block);
  AddRecovery(fed_, block, all());
  fed_ += static_cast<std::int64_t>(block.size());
}

void Par2Writer::AddSegments(std::span<const Block> blocks) {
  const std::int32_t count = layout_.segment_count();
  bool together = blocks.size() > 1 && blocks.size() <= kLanes && blocks[0].offset % 64 == 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (b.segment < 0 || b.segment >= count || b.offset < 0 ||
        static_cast<std::int64_t>(b.bytes.size()) > layout_.segment_length(b.segment) - b.offset) {
      throw Par2Error("bytes beyond the segments");
    }
    const bool ends = b.offset + static_cast<std::int64_t>(b.bytes.size()) == layout_.segment_length(b.segment);
    together = together && b.offset == blocks[0].offset && (b.bytes.size() % 2 == 0 || ends);
    for (std::size_t k = 0; k < i; ++k) together = together && blocks[k].segment != b.segment;
  }
  if (!together) {
    for (const Block& b : blocks) {
      const std::int64_t at = static_cast<std::int64_t>(b.segment) * layout_.segment_size + b.offset;
      AddChecksums(at, b.bytes);
      AddRecovery(at, b.bytes, all());
    }
    return;
  }
  for (const Block& b : blocks) {
    if (files_[static_cast<std::size_t>(b.segment)].fed != b.offset) throw Par2Error("a segment's bytes out of order");
  }
  LaneRecovery(blocks);
  LaneChecksums(blocks);
}

void Par2Writer::LaneChecksums(std::span<const Block> blocks) {
  const std::int64_t slice = layout_.slice_size;
  const std::int64_t offset = blocks[0].offset;
  const std::size_t n = blocks.size();
  for (const Block& b : blocks) {
    if (offset < static_cast<std::int64_t>(kPar2HeadBytes)) {
      files_[static_cast<std::size_t>(b.segment)].running_head.Update(b.bytes.first(
          std::min<std::size_t>(b.bytes.size(), kPar2HeadBytes - static_cast<std::size_t>(offset))));
    }
  }
  // Every block that still has bytes stands at `pos`, a multiple of 64 from
  // the start of its segment, so its digests stand at a block boundary.
  std::array<bool, kLanes> ended{};
  Md5 spare[kLanes];  // lanes of blocks that have ended
  for (std::int64_t pos = 0;;) {
    std::int64_t len = slice - (offset + pos) % slice;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      const auto left = static_cast<std::int64_t>(blocks[i].bytes.size()) - pos;
      if (left <= 0) ended[i] = true;
      if (ended[i]) continue;
      any = true;
      len = std::min(len, left);
    }
    if (!any) return;
    const std::int64_t whole = len / 64 * 64;
    if (whole > 0) {
      // Lane i: block i's file digest; lane 8 + i: its slice digest.
      Md5* digests[2 * kLanes];
      const std::byte* data[2 * kLanes];
      const std::byte* first = nullptr;
      for (std::size_t i = 0; i < n; ++i) {
        if (!ended[i]) first = blocks[i].bytes.data() + pos;
      }
      for (std::size_t i = 0; i < kLanes; ++i) {
        const bool live = i < n && !ended[i];
        FileEntry* f = live ? &files_[static_cast<std::size_t>(blocks[i].segment)] : nullptr;
        data[i] = data[kLanes + i] = live ? blocks[i].bytes.data() + pos : first;
        digests[i] = live ? &f->running_md5 : &spare[i];
        digests[kLanes + i] = live ? &f->slice_md5 : &spare[i];
      }
      Md5::UpdateLanes(std::span(digests), std::span(data), static_cast<std::size_t>(whole));
      for (std::size_t i = 0; i < n; ++i) {
        if (ended[i]) continue;
        FileEntry& f = files_[static_cast<std::size_t>(blocks[i].segment)];
        f.slice_crc = Crc32(blocks[i].bytes.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(whole)),
                            f.slice_crc);
      }
    }
    // A block that ends short of a multiple of 64 takes its last bytes on
    // its own; the others go on from `whole`.
    for (std::size_t i = 0; i < n; ++i) {
      if (ended[i]) continue;
      FileEntry& f = files_[static_cast<std::size_t>(blocks[i].segment)];
      const auto left = static_cast<std::int64_t>(blocks[i].bytes.size()) - pos;
      if (left == len && len > whole) {
        const auto tail = blocks[i].bytes.subspan(static_cast<std::size_t>(pos + whole));
        Md5::UpdateBoth(f.running_md5, f.slice_md5, tail);
        f.slice_crc = Crc32(tail, f.slice_crc);
        Advance(f, len);
        ended[i] = true;
      } else {
        Advance(f, whole);
      }
    }
    pos += whole;
  }
}

void Par2Writer::LaneRecovery(std::span<const Block> blocks) {
  static_assert(kLockRegion % static_cast<std::int64_t>(kLaneChunk) == 0);
  const std::int64_t slice = layout_.slice_size;
  const std::int32_t total = layout_.recovery_slices;
  const std::int64_t offset = blocks[0].offset;
  const std::size_t n = blocks.size();
  std::int64_t longest = 0;
  for (const Block& b : blocks) longest = std::max(longest, static_cast<std::int64_t>(b.bytes.size()));
  // The products of each block's input slice with a group of recovery
  // slices; a group at a time keeps them few.
  constexpr std::int32_t kGroup = 16;
  std::vector<gf16::Multiplier> factors(n * static_cast<std::size_t>(std::min(total, kGroup)));
  std::vector<std::int32_t> busy;
  ReadyPieces ready;
  for (std::int64_t pos = 0; pos < longest;) {
    const std::int64_t in_slice = (offset + pos) % slice;
    const std::int64_t len = std::min(slice - in_slice, longest - pos);
    // Only the first stripe is kept while feeding.
    const std::int64_t kept = std::min(len, stripe_ - in_slice);
    const std::int64_t j = (offset + pos) / slice;
    std::array<std::span<const std::byte>, kLanes> src{};
    std::array<gf16::Word, kLanes> constants{};
    for (std::size_t i = 0; i < n && kept > 0; ++i) {
      const auto size = static_cast<std::int64_t>(blocks[i].bytes.size());
      if (size <= pos) continue;
      src[i] = blocks[i].bytes.subspan(static_cast<std::size_t>(pos),
                                       static_cast<std::size_t>(std::min(kept, size - pos)));
      constants[i] = gf16::InputConstant(
          static_cast<std::uint32_t>(first_[static_cast<std::size_t>(blocks[i].segment)] + j));
    }
    for (std::int32_t group = 0; group < total && kept > 0; group += kGroup) {
      const std::int32_t size = std::min(kGroup, total - group);
      for (std::size_t i = 0; i < n; ++i) {
        if (src[i].empty()) continue;
        for (std::int32_t r = 0; r < size; ++r) {
          factors[i * static_cast<std::size_t>(size) + static_cast<std::size_t>(r)] =
              gf16::Multiplier(gf16::Power(constants[i], static_cast<std::uint32_t>(group + r)));
        }
      }
      // A piece of each recovery slice at a time takes the blocks' pieces,
      // so that it stays in the cache while it does, and they while every
      // recovery slice of the group takes them. A recovery slice that
      // another thread holds is passed over and taken last.
      const auto add = [&](std::int32_t r, std::int64_t c) {
        std::byte* dst = recovery_.data() + static_cast<std::size_t>(group + r) * static_cast<std::size_t>(stripe_) +
                         static_cast<std::size_t>(in_slice + c);
        ready.AddTo(dst, [&](std::size_t i) -> const gf16::Multiplier& {
          return factors[i * static_cast<std::size_t>(size) + static_cast<std::size_t>(r)];
        });
      };
      // Threads that feed other segments start at other slices.
      const auto start = static_cast<std::int32_t>(constants[0] % static_cast<gf16::Word>(size));
      // Pieces end where kLaneChunk divides the place in the slice, so that
      // each lies in one region of the recovery slices.
      const auto chunk = static_cast<std::int64_t>(kLaneChunk);
      for (std::int64_t c = 0, next = 0; c < kept; c = next) {
        next = std::min(kept, c + chunk - (in_slice + c) % chunk);
        std::array<std::span<const std::byte>, kLanes> pieces{};
        for (std::size_t i = 0; i < n; ++i) {
          const auto at = static_cast<std::size_t>(c);
          const auto length = static_cast<std::size_t>(next - c);
          if (src[i].size() > at) pieces[i] = src[i].subspan(at, std::min(length, src[i].size() - at));
        }
        ready.Take(std::span(pieces).first(n));
        busy.clear();
        for (std::int32_t q = 0; q < size; ++q) {
          const std::int32_t r = (start + q) % size;
          std::unique_lock lock(LockOf(group + r, in_slice + c), std::try_to_lock);
          if (lock.owns_lock()) {
            add(r, c);
          } else {
            busy.push_back(r);
          }
        }
        for (const std::int32_t r : busy) {
          const std::lock_guard lock(LockOf(group + r, in_slice + c));
          add(r, c);
        }
      }
    }
    pos += len;
  }
}

std::vector<Par2Share> Par2Writer::Shares(unsigned count, bool first_with_checksums) const {
  const std::int32_t total = layout_.recovery_slices;
  const auto parts =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 1, std::max(total, 1)));
  // The checksums count as slices that the first share already has.
  const std::int32_t lead = first_with_checksums && parts > 1 ? kChecksumsInSlices : 0;
  std::vector<Par2Share> shares;
  for (std::int32_t p = 0; p < parts; ++p) {
    const auto edge = [&](std::int32_t q) {
      return std::clamp((total + lead) * q / parts - lead, 0, total);
    };
    shares.push_back({p == 0 ? 0 : edge(p), p + 1 == parts ? total : edge(p + 1)});
  }
  return shares;
}

// --- The striped pass ----------------------------------------------------------

namespace {

// How long Write's thread waits for the threads of a pass before it calls
// the pass's progress again.
constexpr std::chrono::milliseconds kPassPump(50);
// Pieces of a pass in flight at once: the threads work on the others while
// Write's thread reads one.
constexpr std::size_t kPassSlots = 4;

}  // namespace

// The threads of a striped pass. Each adds every piece to its own share of
// the recovery slices; Write's thread reads the pieces into a ring of
// buffers, and a buffer is read into again once every thread is done with
// it.
class Par2Writer::StripeTeam {
 public:
  using Job = std::function<void(const Par2Share&)>;
  struct Piece {
    std::int64_t slice = 0;  // the input slice's number
    std::int64_t at = 0;     // where in the slice the piece begins
    std::size_t size = 0;
    const Job* job = nullptr;  // instead: work on each thread's share
  };

  StripeTeam(Par2Writer& writer, std::vector<Par2Share> shares,
             std::function<void(std::int64_t)> progress)
      : writer_(writer),
        shares_(std::move(shares)),
        progress_(std::move(progress)),
        next_(shares_.size(), 0) {
    for (auto& buffer : buffers_) buffer = Buffer(kChunk);
    try {
      for (std::size_t w = 0; w < shares_.size(); ++w) threads_.emplace_back([this, w] { Work(w); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~StripeTeam() { Stop(); }
  StripeTeam(const StripeTeam&) = delete;
  StripeTeam& operator=(const StripeTeam&) = delete;

  // The stripe that the next pieces belong to; only while none is in flight.
  void Begin(std::int64_t stripe_begin) {
    const std::lock_guard lock(mutex_);
    begin_ = stripe_begin;
  }
  // A buffer of kChunk bytes for the next piece, once one is free.
  std::byte* Next() {
    Wait(kPassSlots - 1);
    Pump();
    const std::lock_guard lock(mutex_);
    return buffers_[published_ % kPassSlots].get();
  }
  // The buffer Next gave holds `piece`.
  void Publish(const Piece& piece) {
    {
      const std::lock_guard lock(mutex_);
      pieces_[published_ % kPassSlots] = piece;
      ++published_;
    }
    changed_.notify_all();
  }
  // Runs `job` on every thread with its share, after the pieces before.
  void ForEachShare(const Job& job) {
    Wait(kPassSlots - 1);
    Publish({0, 0, 0, &job});
    Drain();
  }
  // Waits until every piece is added.
  void Drain() {
    Wait(0);
    Pump();
  }
  void Pump() {
    if (progress_) progress_(done_);
  }

 private:
  void Work(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || next_[worker] < published_; });
      if (stop_) return;
      const std::size_t slot = next_[worker] % kPassSlots;
      const Piece piece = pieces_[slot];
      const std::int64_t begin = begin_;
      lock.unlock();
      try {
        if (piece.job != nullptr) {
          (*piece.job)(shares_[worker]);
        } else {
          writer_.Accumulate(piece.slice, piece.at, std::span(buffers_[slot].get(), piece.size),
                             shares_[worker], begin);
        }
      } catch (...) {
        lock.lock();
        if (!error_) error_ = std::current_exception();
        stop_ = true;
        changed_.notify_all();
        return;
      }
      lock.lock();
      ++next_[worker];
      changed_.notify_all();
    }
  }

  // Waits until at most `in_flight` pieces are not yet added by every
  // thread, pumping meanwhile; raises what a thread raised.
  void Wait(std::uint64_t in_flight) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (error_) std::rethrow_exception(error_);
      const std::uint64_t finished = *std::min_element(next_.begin(), next_.end());
      for (; counted_ < finished; ++counted_)
        done_ += static_cast<std::int64_t>(pieces_[counted_ % kPassSlots].size);
      if (published_ - finished <= in_flight) return;
      const bool moved = changed_.wait_for(lock, kPassPump, [&] {
        return error_ || *std::min_element(next_.begin(), next_.end()) > finished;
      });
      if (!moved) {
        lock.unlock();
        Pump();
        lock.lock();
      }
    }
  }

  void Stop() noexcept {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Par2Writer& writer_;
  std::vector<Par2Share> shares_;  // one per thread
  std::function<void(std::int64_t)> progress_;
  std::array<std::unique_ptr<std::byte[]>, kPassSlots> buffers_;
  std::array<Piece, kPassSlots> pieces_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t published_ = 0;      // pieces handed to the threads
  std::vector<std::uint64_t> next_;  // each thread's next piece
  std::uint64_t counted_ = 0;        // pieces counted in done_
  std::int64_t done_ = 0;            // their bytes
  std::int64_t begin_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

std::int64_t Par2Writer::StripeBytes(std::int64_t begin, std::int64_t end) const {
  std::int64_t total = 0;
  for (std::int32_t k = 0; k < layout_.segment_count(); ++k) {
    const std::int64_t length = layout_.segment_length(k);
    for (std::int32_t j = 0; j < layout_.slices_of(k); ++j) {
      const std::int64_t at = j * layout_.slice_size;
      total += std::max<std::int64_t>(0, std::min(at + end, length) - (at + begin));
    }
  }
  return total;
}

std::int64_t Par2Writer::pass_bytes() const {
  if (single_pass()) return 0;
  return StripeBytes(first_stripe_kept_ ? stripe_ : 0, layout_.slice_size);
}

void Par2Writer::ComputeStripe(FileSystem& fs, const Par2Pass& pass, StripeTeam& team,
                               std::int64_t begin, std::int64_t end) {
  std::fill(recovery_.begin(), recovery_.end(), std::byte{0});
  team.Begin(begin);
  for (std::int32_t k = 0; k < layout_.segment_count(); ++k) {
    const FileEntry& f = files_[static_cast<std::size_t>(k)];
    File in = fs.Open(pass.segments[static_cast<std::size_t>(k)], OpenMode::Read);
    if (in.Facts().size != f.length) throw Par2Error("a segment changed since it was written");
    for (std::int32_t j = 0; j < layout_.slices_of(k); ++j) {
      const std::int64_t start = j * layout_.slice_size + begin;
      const std::int64_t stop = std::min(j * layout_.slice_size + end, f.length);
      for (std::int64_t at = start; at < stop; at += static_cast<std::int64_t>(kChunk)) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), stop - at));
        std::byte* buffer = team.Next();
        if (ReadAt(in, at, buffer, want) != want)
          throw Par2Error("a segment changed since it was written");
        team.Publish({first_[static_cast<std::size_t>(k)] + j, at - j * layout_.slice_size, want});
      }
    }
    in.Close();
  }
  team.Drain();
}

void Par2Writer::Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions,
                       const std::wstring& segment_folder) {
  Par2Pass pass;
  for (const FileEntry& f : files_) pass.segments.push_back(segment_folder + FromNativeName(f.name));
  Write(fs, folder, permissions, pass);
}

void Par2Writer::Write(FileSystem& fs, const std::wstring& folder, std::uint32_t permissions,
                       const Par2Pass& given) {
  if (std::any_of(files_.begin(), files_.end(),
                  [](const FileEntry& f) { return f.fed != f.length; })) {
    throw Par2Error("not every byte of the segments was given");
  }
  std::vector<std::int32_t> order(files_.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::int32_t>(k);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return first_[static_cast<std::size_t>(a)] < first_[static_cast<std::size_t>(b)];
  });
  const Description d = Describe(layout_.slice_size, files_, order);
  const std::string creator = CreatorPacket(d.set_id);
  const std::wstring index_name = Par2IndexName(name_);
  const std::int32_t count = layout_.recovery_slices;
  const std::wstring volume_name = Par2VolumeName(name_, count);
  const auto slice = static_cast<std::size_t>(layout_.slice_size);
  Par2Pass pass = given;
  if (pass.segments.empty()) {
    for (const FileEntry& f : files_) pass.segments.push_back(folder + FromNativeName(f.name));
  }
  if (pass.segments.size() != files_.size()) throw std::invalid_argument("a path for each segment");

  // The temporary files are named for the source, in two slots, so that
  // the next run for the same file removes what a killed run left
  // (RemoveLeftovers).
  Temporaries temporaries(fs);
  std::vector<std::pair<std::wstring, std::wstring>> renamed;
  bool volume_named = false;
  try {
    File& index = temporaries.Create(folder, name_, TemporaryKind::Par2, folder + index_name);
    renamed.emplace_back(index.path(), folder + index_name);
    index.Write(AsBytes(d.packets + creator));
    File* volume = nullptr;
    if (count > 0) {
      volume = &temporaries.Create(folder, name_, TemporaryKind::Par2, folder + volume_name);
      renamed.emplace_back(volume->path(), folder + volume_name);
      // The description first, so that a tool reading a volume that was cut
      // short still finds it, then the slices, then the description again.
      volume->Write(AsBytes(d.packets));
      const auto packet_at = [&](std::int32_t r) {
        return static_cast<std::int64_t>(d.packets.size() +
                                         static_cast<std::size_t>(r) * (kRecoveryLead + slice));
      };
      std::vector<Md5> md5(static_cast<std::size_t>(count),
                           PacketMd5Start(d.set_id, kRecoveryType));
      std::vector<std::string> exponents;
      for (std::int32_t r = 0; r < count; ++r) {
        std::string exponent;
        AppendLe(exponent, static_cast<std::uint32_t>(r), 4);
        md5[static_cast<std::size_t>(r)].Update(AsBytes(exponent));
        exponents.push_back(exponent);
      }
      std::optional<StripeTeam> team;
      if (!single_pass()) team.emplace(*this, Shares(std::max(pass.threads, 1u)), pass.progress);
      for (std::int64_t begin = 0; begin < layout_.slice_size; begin += stripe_) {
        const std::int64_t end = std::min(begin + stripe_, layout_.slice_size);
        // The first stripe is the one fed; once later stripes took its
        // place (a Write that failed), it comes from the disk too.
        if (begin > 0 || !first_stripe_kept_) {
          first_stripe_kept_ = false;
          ComputeStripe(fs, pass, *team, begin, end);
        }
        const auto stripe_of = [&](std::int32_t r) {
          return std::span<const std::byte>(
              recovery_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stripe_),
              static_cast<std::size_t>(end - begin));
        };
        // The packets' checksums: in a pass as much work as the arithmetic
        // for one segment's worth, so each thread takes its own slices.
        const auto digest = [&](const Par2Share& share) {
          std::int32_t r = share.first;
          for (; r + 1 < share.end; r += 2) {
            Md5::UpdateTwo(md5[static_cast<std::size_t>(r)], stripe_of(r),
                           md5[static_cast<std::size_t>(r + 1)], stripe_of(r + 1));
          }
          if (r < share.end) md5[static_cast<std::size_t>(r)].Update(stripe_of(r));
        };
        if (team) {
          team->ForEachShare(digest);
        } else {
          digest(all());
        }
        for (std::int32_t r = 0; r < count; ++r) {
          const std::span<const std::byte> data = stripe_of(r);
          if (single_pass()) {
            volume->Write(AsBytes(Header(d.set_id, kRecoveryType, 4 + slice,
                                         md5[static_cast<std::size_t>(r)].Finish()) +
                                  exponents[static_cast<std::size_t>(r)]));
          } else {
            volume->Seek(packet_at(r) + static_cast<std::int64_t>(kRecoveryLead) + begin);
          }
          volume->Write(data);
          if (team) team->Pump();
        }
      }
      if (!single_pass()) {
        // Each packet's checksum is known once its last stripe is.
        for (std::int32_t r = 0; r < count; ++r) {
          volume->Seek(packet_at(r));
          volume->Write(AsBytes(Header(d.set_id, kRecoveryType, 4 + slice,
                                       md5[static_cast<std::size_t>(r)].Finish()) +
                                exponents[static_cast<std::size_t>(r)]));
        }
        volume->Seek(packet_at(count));
      }
      volume->Write(AsBytes(d.packets + creator));
    }
    if (permissions != 0) {
      index.SetPermissions(permissions);
      if (volume) volume->SetPermissions(permissions);
    }
    index.Flush();
    if (volume) {
      volume->Flush();
      volume->RenameTo(folder + volume_name, Replace::Plain);
      volume_named = true;
    }
    index.RenameTo(folder + index_name, Replace::Plain);
    temporaries.Release();
  } catch (const IoError& error) {
    if (volume_named) fs.Delete(folder + volume_name);
    RaiseUnderFinalName(error, renamed);
  } catch (...) {
    if (volume_named) fs.Delete(folder + volume_name);
    throw;
  }
}

// --- Reading and repairing ------------------------------------------------------

std::int32_t Par2Verdict::damaged_files() const {
  return static_cast<std::int32_t>(
      std::count_if(files.begin(), files.end(),
                    [](const Par2FileReport& f) { return f.state != Par2FileState::Intact; }));
}

std::int32_t Par2Verdict::restorable_files() const {
  if (!found) return 0;
  if (repairable()) return damaged_files();
  return static_cast<std::int32_t>(
      std::count_if(files.begin(), files.end(), [](const Par2FileReport& f) {
        return f.state == Par2FileState::Damaged && f.damaged_slices == 0;
      }));
}

struct Par2Repair::Set {
  struct Input {
    Md5Digest id{};
    std::wstring name;
    std::int64_t length = 0;
    Md5Digest md5{};
    std::vector<std::pair<Md5Digest, std::uint32_t>> checks;  // empty when the IFSC packet was lost
    std::int32_t first = 0;                                   // the number of its first input slice
    std::int32_t slices = 0;
    std::vector<bool> intact;
    bool present = false;
  };
  struct Recovery {
    std::wstring path;
    std::int64_t data_at = 0;
    std::uint32_t exponent = 0;
  };
  Md5Digest id{};
  std::int64_t slice_size = 0;
  std::vector<Input> inputs;         // in the main packet's order
  std::vector<Recovery> recovery;    // by exponent, each once
  std::vector<std::size_t> by_name;  // verdict order -> inputs
};

namespace {

struct Packets {
  struct Small {
    Md5Digest set_id;
    std::string type;
    std::string body;
  };
  std::vector<Small> small;
  struct Slice {
    Md5Digest set_id;
    std::wstring path;
    std::int64_t data_at;
    std::int64_t data_size;
    std::uint32_t exponent;
  };
  std::vector<Slice> slices;
  // The set IDs of main packets in the index file, then in the volumes.
  std::vector<Md5Digest> preferred;
};

// The place of the next packet's magic at or after `from`; `size` when
// there is none.
std::int64_t FindMagic(File& in, std::int64_t from, std::int64_t size, std::byte* buffer) {
  while (from + static_cast<std::int64_t>(kMagic.size()) <= size) {
    const std::size_t got = ReadAt(in, from, buffer, kChunk);
    const std::string_view text(reinterpret_cast<const char*>(buffer), got);
    const std::size_t at = text.find(kMagic);
    if (at != std::string_view::npos) return from + static_cast<std::int64_t>(at);
    if (got < kMagic.size()) break;
    from += static_cast<std::int64_t>(got - kMagic.size() + 1);
  }
  return size;
}

// Every intact packet of one PAR2 file. A packet whose checksum fails, that
// is cut short or whose length makes no sense is passed over, and the
// search goes on at the next magic.
void ReadPackets(FileSystem& fs, const std::wstring& path, bool index, Packets& packets) {
  File in = fs.Open(path, OpenMode::Read);
  const std::int64_t size = in.Facts().size;
  const auto buffer = Buffer(kChunk);
  std::int64_t at = FindMagic(in, 0, size, buffer.get());
  while (at + static_cast<std::int64_t>(kHeaderBytes) <= size) {
    std::string header(kHeaderBytes, '\0');
    ReadAt(in, at, reinterpret_cast<std::byte*>(header.data()), kHeaderBytes);
    const auto length = static_cast<std::int64_t>(LoadLe(header, 8, 8));
    bool good = false;
    if (std::string_view(header).substr(0, 8) == kMagic &&
        length >= static_cast<std::int64_t>(kHeaderBytes) && length % 4 == 0 &&
        length <= size - at) {
      const Md5Digest expected = LoadDigest(header, 16);
      const Md5Digest set_id = LoadDigest(header, 32);
      const std::string type = header.substr(48, 16);
      Md5 md5;
      md5.Update(AsBytes(std::string_view(header).substr(32)));
      const std::int64_t body_size = length - static_cast<std::int64_t>(kHeaderBytes);
      if (type == kRecoveryType && body_size >= 4) {
        in.Seek(at + static_cast<std::int64_t>(kHeaderBytes));
        std::uint32_t exponent = 0;
        for (std::int64_t done = 0; done < body_size;) {
          const auto want = static_cast<std::size_t>(
              std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), body_size - done));
          const std::int32_t got = in.Read(std::span(buffer.get(), want));
          if (static_cast<std::size_t>(got) != want) break;
          if (done == 0)
            exponent = static_cast<std::uint32_t>(
                LoadLe(std::string_view(reinterpret_cast<const char*>(buffer.get()), 4), 0, 4));
          md5.Update(std::span(buffer.get(), want));
          done += got;
        }
        if (md5.Finish() == expected) {
          packets.slices.push_back({set_id, path, at + static_cast<std::int64_t>(kRecoveryLead),
                                    body_size - 4, exponent});
          good = true;
        }
      } else if (body_size <= kMaxSmallPacket) {
        std::string body(static_cast<std::size_t>(body_size), '\0');
        if (ReadAt(in, at + static_cast<std::int64_t>(kHeaderBytes),
                   reinterpret_cast<std::byte*>(body.data()), body.size()) == body.size()) {
          md5.Update(AsBytes(body));
          if (md5.Finish() == expected) {
            if (type == kMainType && index)
              packets.preferred.insert(packets.preferred.begin(), set_id);
            if (type == kMainType && !index) packets.preferred.push_back(set_id);
            packets.small.push_back({set_id, type, std::move(body)});
            good = true;
          }
        }
      }
    }
    at = good ? at + length : FindMagic(in, at + 1, size, buffer.get());
  }
  in.Close();
}

bool IsPlainName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return std::none_of(name.begin(), name.end(),
                      [](wchar_t c) { return c == L'\0' || c == L'/' || IsSeparator(c); });
}

// The set that the packets describe, or nothing when some vital part is
// missing: the main packet, a file's description, a sane shape.
std::unique_ptr<Par2Repair::Set> Assemble(const Packets& packets) {
  using Set = Par2Repair::Set;
  for (const Md5Digest& set_id : packets.preferred) {
    const Packets::Small* main = nullptr;
    std::map<Md5Digest, const Packets::Small*> descs, ifscs;
    for (const Packets::Small& p : packets.small) {
      if (p.set_id != set_id) continue;
      if (p.type == kMainType && !main) main = &p;
      if (p.type == kFileDescType && p.body.size() >= 56) descs.emplace(LoadDigest(p.body, 0), &p);
      if (p.type == kIfscType && p.body.size() >= 16) ifscs.emplace(LoadDigest(p.body, 0), &p);
    }
    if (!main || main->body.size() < 12) continue;
    auto set = std::make_unique<Set>();
    set->id = set_id;
    set->slice_size = static_cast<std::int64_t>(LoadLe(main->body, 0, 8));
    const std::uint64_t count = LoadLe(main->body, 8, 4);
    if (set->slice_size <= 0 || set->slice_size % 4 != 0 ||
        set->slice_size > (std::int64_t{1} << 40) || count == 0 || count > gf16::kMaxInputSlices ||
        main->body.size() < 12 + 16 * count) {
      continue;
    }
    std::int64_t slices = 0;
    bool whole = true;
    for (std::uint64_t i = 0; i < count && whole; ++i) {
      Set::Input input;
      input.id = LoadDigest(main->body, 12 + 16 * i);
      const auto desc = descs.find(input.id);
      if (desc == descs.end()) {
        whole = false;
        break;
      }
      const std::string& body = desc->second->body;
      input.md5 = LoadDigest(body, 16);
      input.length = static_cast<std::int64_t>(LoadLe(body, 48, 8));
      std::string name = body.substr(56);
      name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
      input.name = FromNativeName(name);
      if (!IsPlainName(input.name) || input.length < 0 || input.length > (std::int64_t{1} << 50)) {
        whole = false;
        break;
      }
      input.slices = static_cast<std::int32_t>(std::min<std::int64_t>(
          (input.length + set->slice_size - 1) / set->slice_size, gf16::kMaxInputSlices + 1));
      input.first =
          static_cast<std::int32_t>(std::min<std::int64_t>(slices, gf16::kMaxInputSlices + 1));
      slices += input.slices;
      const auto ifsc = ifscs.find(input.id);
      if (ifsc != ifscs.end() &&
          ifsc->second->body.size() == 16 + 20 * static_cast<std::size_t>(input.slices)) {
        const std::string& checks = ifsc->second->body;
        for (std::int32_t j = 0; j < input.slices; ++j) {
          const std::size_t at = 16 + 20 * static_cast<std::size_t>(j);
          input.checks.emplace_back(LoadDigest(checks, at),
                                    static_cast<std::uint32_t>(LoadLe(checks, at + 16, 4)));
        }
      }
      set->inputs.push_back(std::move(input));
    }
    if (!whole || slices > static_cast<std::int64_t>(gf16::kMaxInputSlices)) continue;
    for (const Packets::Slice& s : packets.slices) {
      if (s.set_id != set_id || s.data_size != set->slice_size || s.exponent >= gf16::kOrder)
        continue;
      const bool seen =
          std::any_of(set->recovery.begin(), set->recovery.end(),
                      [&](const Set::Recovery& r) { return r.exponent == s.exponent; });
      if (!seen) set->recovery.push_back({s.path, s.data_at, s.exponent});
    }
    std::sort(
        set->recovery.begin(), set->recovery.end(),
        [](const Set::Recovery& a, const Set::Recovery& b) { return a.exponent < b.exponent; });
    return set;
  }
  return nullptr;
}

// Inverts the square matrix `m` (rows of `n`) in place by Gauss-Jordan
// elimination; false when it is singular.
bool Invert(std::vector<gf16::Word>& m, std::size_t n) {
  std::vector<gf16::Word> inverse(n * n, 0);
  for (std::size_t i = 0; i < n; ++i) inverse[i * n + i] = 1;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    while (pivot < n && m[pivot * n + col] == 0) ++pivot;
    if (pivot == n) return false;
    if (pivot != col) {
      for (std::size_t k = 0; k < n; ++k) {
        std::swap(m[pivot * n + k], m[col * n + k]);
        std::swap(inverse[pivot * n + k], inverse[col * n + k]);
      }
    }
    const gf16::Word scale = gf16::Inverse(m[col * n + col]);
    for (std::size_t k = 0; k < n; ++k) {
      m[col * n + k] = gf16::Multiply(m[col * n + k], scale);
      inverse[col * n + k] = gf16::Multiply(inverse[col * n + k], scale);
    }
    for (std::size_t row = 0; row < n; ++row) {
      const gf16::Word factor = m[row * n + col];
      if (row == col || factor == 0) continue;
      for (std::size_t k = 0; k < n; ++k) {
        m[row * n + k] ^= gf16::Multiply(factor, m[col * n + k]);
        inverse[row * n + k] ^= gf16::Multiply(factor, inverse[col * n + k]);
      }
    }
  }
  m = std::move(inverse);
  return true;
}

}  // namespace

Par2Repair::Par2Repair(FileSystem& fs, std::wstring par2_folder, std::wstring name,
                       std::wstring segment_folder, unsigned threads, std::size_t memory)
    : fs_(fs),
      par2_folder_(std::move(par2_folder)),
      name_(std::move(name)),
      segment_folder_(std::move(segment_folder)),
      threads_(std::max(threads, 1u)),
      memory_(std::max<std::size_t>(memory, 1 << 16)) {}

Par2Repair::~Par2Repair() = default;

const Par2Verdict& Par2Repair::Verify() {
  verdict_ = Par2Verdict();
  set_.reset();
  Packets packets;
  const std::wstring index = Par2IndexName(name_);
  for (const std::wstring& file : FindPar2Files(fs_, par2_folder_, name_)) {
    try {
      ReadPackets(fs_, par2_folder_ + file, SameFileName(file, index), packets);
    } catch (const IoError& error) {
      if (!error.missing()) throw;  // gone since it was listed: as if it was never there
    }
  }
  set_ = Assemble(packets);
  if (!set_) return verdict_;
  Set& set = *set_;
  verdict_.found = true;
  verdict_.recovery_slices = static_cast<std::int64_t>(set.recovery.size());

  const std::int64_t slice = set.slice_size;
  // Opens a file of the set, or reports it missing.
  const auto open = [&](Set::Input& input, Par2FileReport& report) {
    report.name = input.name;
    report.length = input.length;
    report.slices = input.slices;
    input.intact.assign(static_cast<std::size_t>(input.slices), false);
    std::optional<File> in;
    try {
      in.emplace(fs_.Open(segment_folder_ + input.name, OpenMode::Read));
    } catch (const IoError& error) {
      if (!error.missing()) throw;
    }
    input.present = in.has_value();
    if (!in) {
      report.state = Par2FileState::Missing;
      report.damaged_slices = input.slices;
    }
    return in;
  };
  // A file that was read to its end: whole when it has its length and not
  // a byte more, and every slice is intact; a file without slice checksums
  // (its IFSC packet was lost) is whole when it gives its MD5, and entirely
  // in doubt when it does not.
  const auto settle = [&](Set::Input& input, Par2FileReport& report, File& in, std::int64_t read,
                          bool short_read, const std::optional<Md5Digest>& whole) {
    std::byte extra[1];
    const bool too_long = !short_read && in.Read(std::span(extra)) > 0;
    in.Close();
    bool same = read == input.length && !too_long;
    if (input.checks.empty()) {
      same = same && whole == input.md5;
      input.intact.assign(input.intact.size(), same);
    } else {
      same = same && std::find(input.intact.begin(), input.intact.end(), false) == input.intact.end();
    }
    report.state = same ? Par2FileState::Intact : Par2FileState::Damaged;
    report.damaged_slices =
        static_cast<std::int32_t>(std::count(input.intact.begin(), input.intact.end(), false));
  };
  // A file without slice checksums: its MD5, front to back.
  const auto check_whole = [&](Set::Input& input, Par2FileReport& report) {
    std::optional<File> in = open(input, report);
    if (!in) return;
    const auto buffer = Buffer(kChunk);
    Md5 md5;
    std::int64_t read = 0;
    for (;;) {
      const std::int32_t got = in->Read(std::span(buffer.get(), kChunk));
      md5.Update(std::span(buffer.get(), static_cast<std::size_t>(got)));
      read += got;
      if (static_cast<std::size_t>(got) < kChunk) break;
    }
    settle(input, report, *in, read, true, md5.Finish());
  };
  // Files with slice checksums, up to kLanes of them side by side: a piece
  // of each file's slice j, then the next piece, their digests in vector
  // lanes (Md5::UpdateLanes) where the pieces are alike. A slice whose MD5
  // matches is intact: the CRC-32 adds nothing to that.
  struct Lane {
    Lane(Set::Input& i, Par2FileReport& r, File f, std::byte* b)
        : input(&i), report(&r), in(std::move(f)), buffer(b) {}
    Set::Input* input;
    Par2FileReport* report;
    File in;
    std::byte* buffer;
    std::int64_t read = 0;  // bytes of the file so far
    bool short_read = false;
    Md5 md5;                // of the current slice
    std::int64_t got = 0;   // of it so far
  };
  constexpr auto kPiece = static_cast<std::int64_t>(kVerifyPiece);
  const auto check_lanes = [&](std::span<const std::size_t> group) {
    const auto buffer = Buffer(group.size() * kVerifyPiece);
    std::vector<Lane> lanes;
    std::int32_t most = 0;
    for (const std::size_t i : group) {
      std::optional<File> in = open(set.inputs[i], verdict_.files[i]);
      if (!in) continue;
      lanes.emplace_back(set.inputs[i], verdict_.files[i], std::move(*in),
                         buffer.get() + lanes.size() * kVerifyPiece);
      most = std::max(most, set.inputs[i].slices);
    }
    for (std::int32_t j = 0; j < most; ++j) {
      const auto expected = [&](const Lane& lane) {
        return j < lane.input->slices ? std::min(slice, lane.input->length - j * slice) : std::int64_t{0};
      };
      for (Lane& lane : lanes) {
        lane.md5 = Md5();
        lane.got = 0;
      }
      for (std::int64_t t = 0; t < slice; t += kPiece) {
        Lane* reading[kLanes];
        Md5* digests[kLanes];
        const std::byte* data[kLanes];
        std::size_t live = 0;
        std::int64_t alike = -1;  // the size of every piece, while they are alike
        for (Lane& lane : lanes) {
          const std::int64_t want =
              lane.short_read ? 0 : std::clamp<std::int64_t>(expected(lane) - t, 0, kPiece);
          if (want == 0) continue;
          const std::int32_t got = lane.in.Read(std::span(lane.buffer, static_cast<std::size_t>(want)));
          if (got < want) lane.short_read = true;
          if (got == 0) continue;
          lane.got += got;
          alike = live == 0 || alike == got ? got : -2;
          reading[live] = &lane;
          digests[live] = &lane.md5;
          data[live++] = lane.buffer;
        }
        if (live == 0) break;
        // Alike pieces go through the lanes in whole 64 bytes; a piece's
        // rest (only at the end of a slice or a file) and pieces of
        // different sizes go on their own.
        const std::size_t lanes_took = alike > 0 && live > 1 ? static_cast<std::size_t>(alike) / 64 * 64 : 0;
        Md5::UpdateLanes(std::span(digests, live), std::span(data, live), lanes_took);
        for (std::size_t k = 0; k < live; ++k) {
          const auto size = static_cast<std::size_t>(reading[k]->got - t);
          digests[k]->Update(std::span(data[k] + lanes_took, size - lanes_took));
        }
      }
      for (Lane& lane : lanes) {
        if (j >= lane.input->slices) continue;
        lane.read += lane.got;
        if (lane.got < expected(lane)) continue;
        lane.md5.UpdateZeros(static_cast<std::uint64_t>(slice - lane.got));
        lane.input->intact[static_cast<std::size_t>(j)] =
            lane.md5.Finish() == lane.input->checks[static_cast<std::size_t>(j)].first;
      }
    }
    for (Lane& lane : lanes) settle(*lane.input, *lane.report, lane.in, lane.read, lane.short_read, std::nullopt);
  };
  verdict_.files.resize(set.inputs.size());
  // The files with slice checksums in groups of kLanes, the others alone.
  std::vector<std::vector<std::size_t>> jobs;
  for (std::size_t i = 0; i < set.inputs.size(); ++i) {
    if (set.inputs[i].checks.empty()) {
      jobs.push_back({i});
    } else {
      if (jobs.empty() || set.inputs[jobs.back().front()].checks.empty() || jobs.back().size() == kLanes) jobs.emplace_back();
      jobs.back().push_back(i);
    }
  }
  std::vector<std::exception_ptr> errors(jobs.size());
  InParallel(threads_, jobs.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      try {
        if (set.inputs[jobs[i].front()].checks.empty()) {
          check_whole(set.inputs[jobs[i].front()], verdict_.files[jobs[i].front()]);
        } else {
          check_lanes(jobs[i]);
        }
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& error : errors) {
    if (error) {
      verdict_ = Par2Verdict();
      set_.reset();
      std::rethrow_exception(error);
    }
  }
  for (const Par2FileReport& report : verdict_.files)
    verdict_.damaged_slices += report.damaged_slices;
  // Reported by name, which for segments is their order.
  set.by_name.resize(set.inputs.size());
  for (std::size_t i = 0; i < set.by_name.size(); ++i) set.by_name[i] = i;
  std::sort(set.by_name.begin(), set.by_name.end(),
            [&](std::size_t a, std::size_t b) { return set.inputs[a].name < set.inputs[b].name; });
  std::vector<Par2FileReport> sorted;
  for (const std::size_t i : set.by_name) sorted.push_back(verdict_.files[i]);
  verdict_.files = std::move(sorted);
  return verdict_;
}

std::vector<File> Par2Repair::Rebuild(std::span<const std::size_t> files,
                                      const std::wstring& folder) {
  if (!set_) throw Par2Error("the set cannot be repaired");
  Set& set = *set_;
  std::vector<std::size_t> targets;
  for (const std::size_t f : files) targets.push_back(set.by_name.at(f));
  // A file whose slices are all intact (one that is only too long) is
  // copied; any other needs the whole set to be repairable.
  const bool solve = std::any_of(targets.begin(), targets.end(), [&](std::size_t t) {
    const std::vector<bool>& intact = set.inputs[t].intact;
    return std::find(intact.begin(), intact.end(), false) != intact.end();
  });
  if (solve && !verdict_.repairable()) throw Par2Error("the set cannot be repaired");

  // Every damaged slice of the set is an unknown; as many recovery slices
  // give as many equations.
  struct Unknown {
    std::size_t input;
    std::int32_t slice;
  };
  std::vector<Unknown> unknowns;
  for (std::size_t i = 0; i < set.inputs.size() && solve; ++i) {
    for (std::int32_t j = 0; j < set.inputs[i].slices; ++j) {
      if (!set.inputs[i].intact[static_cast<std::size_t>(j)]) unknowns.push_back({i, j});
    }
  }
  const std::size_t n = unknowns.size();
  std::vector<gf16::Word> matrix(n * n);
  for (std::size_t e = 0; e < n; ++e) {
    for (std::size_t u = 0; u < n; ++u) {
      const Set::Input& input = set.inputs[unknowns[u].input];
      matrix[e * n + u] = gf16::Power(
          gf16::InputConstant(static_cast<std::uint32_t>(input.first + unknowns[u].slice)),
          set.recovery[e].exponent);
    }
  }
  if (!Invert(matrix, n)) throw Par2Error("the recovery slices at hand do not solve this damage");

  // The unknowns of the targets, each a sum of the recovery slices and the
  // intact input slices times coefficients.
  struct Row {
    std::size_t unknown;
    std::size_t target;
  };
  std::vector<Row> rows;
  for (std::size_t u = 0; u < n; ++u) {
    const auto t = std::find(targets.begin(), targets.end(), unknowns[u].input);
    if (t != targets.end()) rows.push_back({u, static_cast<std::size_t>(t - targets.begin())});
  }
  // coefficient of intact slice i in row r: the sum over recovery slices e
  // of inverse[u][e] * constant_i ^ exponent_e.
  const auto coefficient = [&](std::size_t u, gf16::Word constant) {
    gf16::Word sum = 0;
    for (std::size_t e = 0; e < n; ++e) {
      sum ^= gf16::Multiply(matrix[u * n + e], gf16::Power(constant, set.recovery[e].exponent));
    }
    return sum;
  };

  const auto slice = set.slice_size;
  const std::int64_t stripe =
      rows.empty()
          ? slice
          : std::clamp<std::int64_t>(static_cast<std::int64_t>(memory_ / rows.size() / 64 * 64), 64,
                                     (slice + 63) / 64 * 64);
  std::vector<std::byte> rebuilt(rows.size() * static_cast<std::size_t>(stripe));
  const auto row_at = [&](std::size_t r) {
    return rebuilt.data() + r * static_cast<std::size_t>(stripe);
  };
  const auto buffer = Buffer(kChunk);

  // Named for the set, like the merge's own temporary file, so that the
  // next run for it removes what a killed run left (RemoveLeftovers).
  Temporaries temporaries(fs_);
  std::vector<std::pair<std::wstring, std::wstring>> renamed;
  std::vector<File*> outputs;
  try {
    for (const std::size_t t : targets) {
      outputs.push_back(
          &temporaries.Create(folder, name_, TemporaryKind::Rebuilt, folder + set.inputs[t].name));
      renamed.emplace_back(outputs.back()->path(), folder + set.inputs[t].name);
    }

    for (std::int64_t begin = 0; begin < slice; begin += stripe) {
      const std::int64_t end = std::min(begin + stripe, slice);
      std::fill(rebuilt.begin(), rebuilt.end(), std::byte{0});
      if (!rows.empty()) {
        // What goes into the rows: each recovery slice and each intact
        // input slice, times a factor for each row.
        struct Source {
          std::wstring path;
          std::int64_t data_at = 0;  // where the slice's first byte lies in its file
          std::int64_t length = 0;   // of its bytes (a file's last slice may be short)
          std::size_t equation = 0;  // its recovery slice, or n for an input slice
          gf16::Word constant = 0;   // an input slice's
        };
        std::vector<Source> sources;
        for (std::size_t e = 0; e < n; ++e)
          sources.push_back({set.recovery[e].path, set.recovery[e].data_at, slice, e, 0});
        for (const Set::Input& input : set.inputs) {
          if (!input.present) continue;
          for (std::int32_t j = 0; j < input.slices; ++j) {
            if (!input.intact[static_cast<std::size_t>(j)]) continue;
            sources.push_back({segment_folder_ + input.name, j * slice,
                               std::min(slice, input.length - j * slice), n,
                               gf16::InputConstant(static_cast<std::uint32_t>(input.first + j))});
          }
        }
        // Up to kLanes sources side by side, a piece of each from the same
        // place of its slice; the threads take different parts of the
        // pieces into every row, so that no two write the same bytes.
        const auto pieces = Buffer(kLanes * kRebuildPiece);
        std::vector<gf16::Multiplier> factors(kLanes * rows.size());
        for (std::size_t first = 0; first < sources.size(); first += kLanes) {
          const std::size_t count = std::min(kLanes, sources.size() - first);
          std::vector<File> open;
          for (std::size_t i = 0; i < count; ++i) {
            const Source& source = sources[first + i];
            open.push_back(fs_.Open(source.path, OpenMode::Read));
            for (std::size_t r = 0; r < rows.size(); ++r) {
              factors[i * rows.size() + r] =
                  gf16::Multiplier(source.equation < n ? matrix[rows[r].unknown * n + source.equation]
                                                       : coefficient(rows[r].unknown, source.constant));
            }
          }
          for (std::int64_t at = begin; at < end; at += static_cast<std::int64_t>(kRebuildPiece)) {
            std::array<std::size_t, kLanes> size{};
            std::size_t longest = 0;
            for (std::size_t i = 0; i < count; ++i) {
              const Source& source = sources[first + i];
              const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(
                  std::min(end, source.length) - at, 0, static_cast<std::int64_t>(kRebuildPiece)));
              if (want > 0 &&
                  ReadAt(open[i], source.data_at + at, pieces.get() + i * kRebuildPiece, want) != want) {
                throw Par2Error(source.equation < n ? "a recovery file changed since it was checked"
                                                    : "a segment changed since it was checked");
              }
              size[i] = want;
              longest = std::max(longest, want);
            }
            InParallel(threads_, (longest + kLaneChunk - 1) / kLaneChunk, [&](std::size_t from, std::size_t to) {
              ReadyPieces ready;
              for (std::size_t part = from; part < to; ++part) {
                const std::size_t c = part * kLaneChunk;
                std::array<std::span<const std::byte>, kLanes> parts{};
                for (std::size_t i = 0; i < count; ++i) {
                  if (size[i] > c) parts[i] = std::span(pieces.get() + i * kRebuildPiece + c, std::min(kLaneChunk, size[i] - c));
                }
                ready.Take(std::span(parts).first(count));
                for (std::size_t r = 0; r < rows.size(); ++r) {
                  ready.AddTo(row_at(r) + static_cast<std::size_t>(at - begin) + c,
                              [&](std::size_t i) -> const gf16::Multiplier& { return factors[i * rows.size() + r]; });
                }
              }
            });
          }
          for (File& file : open) file.Close();
        }
      }
      // This stripe of every slice of the targets: rebuilt, or copied.
      for (std::size_t t = 0; t < targets.size(); ++t) {
        const Set::Input& input = set.inputs[targets[t]];
        std::optional<File> original;
        if (input.present) original.emplace(fs_.Open(segment_folder_ + input.name, OpenMode::Read));
        for (std::int32_t j = 0; j < input.slices; ++j) {
          const std::int64_t stop = std::min(end, input.length - j * slice);
          if (stop <= begin) continue;
          outputs[t]->Seek(j * slice + begin);
          if (!input.intact[static_cast<std::size_t>(j)]) {
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
              return unknowns[r.unknown].input == targets[t] && unknowns[r.unknown].slice == j;
            });
            outputs[t]->Write(std::span(row_at(static_cast<std::size_t>(row - rows.begin())),
                                        static_cast<std::size_t>(stop - begin)));
            continue;
          }
          for (std::int64_t at = begin; at < stop; at += static_cast<std::int64_t>(kChunk)) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), stop - at));
            if (ReadAt(*original, j * slice + at, buffer.get(), want) != want) {
              throw Par2Error("a segment changed since it was checked");
            }
            outputs[t]->Seek(j * slice + at);
            outputs[t]->Write(std::span(buffer.get(), want));
          }
        }
        if (original) original->Close();
      }
    }
    // Only a file that gives its MD5 read back from the disk is handed over.
    for (std::size_t t = 0; t < targets.size(); ++t) {
      const Set::Input& input = set.inputs[targets[t]];
      outputs[t]->Flush();
      File back = fs_.Open(outputs[t]->path(), OpenMode::Read);
      Md5 md5;
      std::int64_t total = 0;
      for (;;) {
        const std::int32_t got = back.Read(std::span(buffer.get(), kChunk));
        md5.Update(std::span(buffer.get(), static_cast<std::size_t>(got)));
        total += got;
        if (static_cast<std::size_t>(got) < kChunk) break;
      }
      back.Close();
      if (total != input.length || md5.Finish() != input.md5)
        throw Par2Error("a rebuilt file does not match its MD5");
    }
  } catch (const IoError& error) {
    RaiseUnderFinalName(error, renamed);
  }
  return temporaries.Release();
}

}  // namespace parcella
