#include "engine/par2/par2_packets.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/par2/gf16.h"
#include "engine/par2/par2_internal.h"

namespace parcella::par2 {
namespace {

constexpr std::string_view kCreator("Created by Parcella.");

void Append(std::string& out, const Md5Digest& digest) {
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

void PadTo4(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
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

std::string FileDescriptionBody(const DescribedFile& file) {
  std::string body;
  Append(body, file.id);
  Append(body, file.md5);
  Append(body, file.head_md5);
  AppendLe(body, static_cast<std::uint64_t>(file.length), 8);
  body += file.name;
  PadTo4(body);
  return body;
}

std::string SliceChecksumsBody(const DescribedFile& file) {
  std::string body;
  Append(body, file.id);
  for (const auto& [md5, crc] : file.slices) {
    Append(body, md5);
    AppendLe(body, crc, 4);
  }
  return body;
}

// A kept packet's entry in FoundPackets costs about this much beside its
// body; it counts towards kMaxKeptPacketBytes too, so that many tiny
// packets cannot take more than a few large ones.
constexpr std::size_t kKeptPacketOverhead = 128;
// Once the packets of a file that failed their checksum have taken this
// many times the file's size (and a little more) to check, the rest of it
// is not searched. An honest damaged file fails a packet or two; a file of
// false starts, each claiming the rest of the file, would make the search
// read it again from every one.
constexpr std::int64_t kFailedReadsPerByte = 4;
constexpr std::int64_t kFailedReadsExtra = std::int64_t{64} << 20;
// The search for a magic goes through a window of this size.
constexpr std::size_t kWindow = 64 << 10;

// The longest body of each type that is kept an honest set has: the main
// packet lists at most 32768 files of the recovery set and as many others,
// a description holds a file name, a slice checksum packet 20 bytes for
// each slice of a file. Nothing for the types that are not kept.
std::optional<std::int64_t> KeptBodyLimit(std::string_view type) {
  constexpr std::int64_t slices = gf16::kMaxInputSlices;
  if (type == kMainType) return 12 + 16 * 2 * slices;
  if (type == kFileDescType) return 56 + (64 << 10);
  if (type == kIfscType) return 16 + 20 * slices;
  return std::nullopt;
}

// What a packet's header says, once its magic and length make sense.
struct PacketHeader {
  std::int64_t length = 0;  // of the whole packet
  Md5Digest md5{};          // of what follows the MD5 itself
  Md5Digest set_id{};
  std::string type;
  std::int64_t body_size() const { return length - static_cast<std::int64_t>(kHeaderBytes); }
};

// One PAR2 file read front to back: a window for the search of magics and
// headers, a buffer for bodies, and the pump after every kIoPiece bytes.
class PacketReader {
 public:
  PacketReader(File& in, const std::function<void()>& pump)
      : in_(in), size_(in.Facts().size), pump_(pump), window_(Buffer(kWindow)), buffer_(Buffer(kIoPiece)) {}

  std::int64_t size() const { return size_; }

  // The place of the next packet's magic at or after `from`; size() when
  // there is none.
  std::int64_t FindMagic(std::int64_t from) {
    while (from + static_cast<std::int64_t>(kMagic.size()) <= size_) {
      const std::string_view text = Look(from, kWindow);
      const std::size_t at = text.find(kMagic);
      if (at != std::string_view::npos) return from + static_cast<std::int64_t>(at);
      if (text.size() < kMagic.size()) break;
      from += static_cast<std::int64_t>(text.size() - kMagic.size() + 1);
    }
    return size_;
  }

  std::optional<PacketHeader> ReadHeader(std::int64_t at) {
    const std::string_view header = Look(at, kHeaderBytes);
    if (header.size() < kHeaderBytes) return std::nullopt;
    const auto length = LoadLe(header, 8, 8);
    if (header.substr(0, 8) != kMagic || length < kHeaderBytes || length % 4 != 0 ||
        length > static_cast<std::uint64_t>(kMaxPacketLength) ||
        static_cast<std::int64_t>(length) > size_ - at) {
      return std::nullopt;
    }
    return PacketHeader{static_cast<std::int64_t>(length), LoadDigest(header, 16), LoadDigest(header, 32),
                        std::string(header.substr(48, 16))};
  }

  // The body of the packet at `at` through `take(piece, done)`, piece by
  // piece; false when it is cut short.
  template <class Take>
  bool ReadBody(std::int64_t at, std::int64_t size, const Take& take) {
    in_.Seek(at + static_cast<std::int64_t>(kHeaderBytes));
    for (std::int64_t done = 0; done < size;) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kIoPiece), size - done));
      const std::int32_t got = in_.Read(std::span(buffer_.get(), want));
      Count(static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) != want) return false;
      take(std::span<const std::byte>(buffer_.get(), want), done);
      done += got;
    }
    return true;
  }

  void CountPacket() {
    if (++packets_ % 4096 == 0) pump_();
  }

 private:
  // Up to `size` (at most kWindow) bytes at `at`, from the window, which
  // is read anew from `at` when it does not hold them.
  std::string_view Look(std::int64_t at, std::size_t size) {
    const std::int64_t end = std::min(at + static_cast<std::int64_t>(size), size_);
    if (at < window_at_ || end > window_at_ + static_cast<std::int64_t>(window_size_)) {
      window_size_ = ReadAt(in_, at, window_.get(), kWindow);
      window_at_ = at;
      Count(window_size_);
    }
    const auto from = static_cast<std::size_t>(at - window_at_);
    const std::size_t available = window_size_ > from ? window_size_ - from : 0;
    return {reinterpret_cast<const char*>(window_.get()) + from, std::min(size, available)};
  }

  void Count(std::size_t bytes) {
    read_ += bytes;
    if (read_ >= kIoPiece) {
      read_ = 0;
      pump_();
    }
  }

  File& in_;
  std::int64_t size_;
  const std::function<void()>& pump_;
  std::unique_ptr<std::byte[]> window_, buffer_;
  std::int64_t window_at_ = 0;
  std::size_t window_size_ = 0;
  std::size_t read_ = 0;  // since the last pump
  std::size_t packets_ = 0;
};

// The packet at `at`, its body checksummed piece by piece; kept in
// `found` as FoundPackets says. False when it is not intact.
bool ReadPacket(PacketReader& reader, std::int64_t at, const PacketHeader& header, bool is_index,
                std::uint32_t file, FoundPackets& found) {
  const bool slice = header.type == kRecoveryType;
  if (slice && header.body_size() < 4) return false;
  const std::optional<std::int64_t> limit = KeptBodyLimit(header.type);
  const bool keep = limit && header.body_size() <= *limit &&
                    found.small_bytes + static_cast<std::size_t>(header.body_size()) + kKeptPacketOverhead <=
                        kMaxKeptPacketBytes &&
                    !std::binary_search(found.checksums.begin(), found.checksums.end(), header.md5);
  Md5 md5 = PacketMd5Start(header.set_id, header.type);
  std::string body;
  if (keep) body.reserve(static_cast<std::size_t>(header.body_size()));
  std::uint32_t exponent = 0;
  const bool whole = reader.ReadBody(at, header.body_size(), [&](std::span<const std::byte> piece, std::int64_t done) {
    if (slice && done == 0) {
      exponent = static_cast<std::uint32_t>(LoadLe(std::string_view(reinterpret_cast<const char*>(piece.data()), 4), 0, 4));
    }
    md5.Update(piece);
    if (keep) body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  if (!whole || md5.Finish() != header.md5) return false;
  reader.CountPacket();
  if (slice) {
    if (found.slices.size() < kMaxFoundSlices) {
      found.slices.push_back({header.set_id, file, at + static_cast<std::int64_t>(kRecoveryLead),
                              header.body_size() - 4, exponent});
    }
    return true;
  }
  if (!keep) return true;
  if (header.type == kMainType &&
      std::find(found.main_set_ids.begin(), found.main_set_ids.end(), header.set_id) == found.main_set_ids.end()) {
    if (is_index) {
      found.main_set_ids.insert(found.main_set_ids.begin(), header.set_id);
    } else {
      found.main_set_ids.push_back(header.set_id);
    }
  }
  found.small_bytes += body.size() + kKeptPacketOverhead;
  found.checksums.insert(std::upper_bound(found.checksums.begin(), found.checksums.end(), header.md5), header.md5);
  found.small.push_back({header.set_id, header.type, std::move(body)});
  return true;
}

}  // namespace

void AppendLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint64_t LoadLe(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  return value;
}

Md5Digest LoadDigest(std::string_view in, std::size_t at) {
  Md5Digest digest{};
  std::memcpy(digest.data(), in.data() + at, digest.size());
  return digest;
}

bool IdLess(const Md5Digest& a, const Md5Digest& b) {
  for (int i = 15; i >= 0; --i) {
    if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) {
      return a[static_cast<std::size_t>(i)] < b[static_cast<std::size_t>(i)];
    }
  }
  return false;
}

Md5Digest FileIdOf(const Md5Digest& head_md5, std::int64_t length, std::string_view name) {
  std::string text;
  Append(text, head_md5);
  AppendLe(text, static_cast<std::uint64_t>(length), 8);
  text += name;
  return Md5Of(AsBytes(text));
}

SetDescription DescribeSet(std::int64_t slice_size, std::span<const DescribedFile> files) {
  std::string main;
  AppendLe(main, static_cast<std::uint64_t>(slice_size), 8);
  AppendLe(main, files.size(), 4);
  for (const DescribedFile& file : files) Append(main, file.id);
  SetDescription set;
  set.set_id = Md5Of(AsBytes(main));
  set.packets = Packet(set.set_id, kMainType, main);
  for (const DescribedFile& file : files) {
    set.packets += Packet(set.set_id, kFileDescType, FileDescriptionBody(file));
    set.packets += Packet(set.set_id, kIfscType, SliceChecksumsBody(file));
  }
  std::string creator(kCreator);
  PadTo4(creator);
  set.creator = Packet(set.set_id, kCreatorType, creator);
  return set;
}

Md5 RecoverySliceMd5Start(const Md5Digest& set_id, std::uint32_t exponent) {
  Md5 md5 = PacketMd5Start(set_id, kRecoveryType);
  std::string bytes;
  AppendLe(bytes, exponent, 4);
  md5.Update(AsBytes(bytes));
  return md5;
}

std::string RecoverySliceLead(const Md5Digest& set_id, std::int64_t slice_size, const Md5Digest& md5,
                              std::uint32_t exponent) {
  std::string lead = Header(set_id, kRecoveryType, 4 + static_cast<std::uint64_t>(slice_size), md5);
  AppendLe(lead, exponent, 4);
  return lead;
}

void ReadPackets(FileSystem& fs, const std::wstring& path, bool is_index, FoundPackets& found,
                 const std::function<void()>& pump) {
  File in = fs.Open(path, OpenMode::Read);
  PacketReader reader(in, pump);
  const std::int64_t size = reader.size();
  const auto file = static_cast<std::uint32_t>(found.files.size());
  found.files.push_back(path);
  std::int64_t failed_budget = std::min(size, std::int64_t{1} << 56) * kFailedReadsPerByte + kFailedReadsExtra;
  std::int64_t at = reader.FindMagic(0);
  while (at + static_cast<std::int64_t>(kHeaderBytes) <= size) {
    const std::optional<PacketHeader> header = reader.ReadHeader(at);
    const bool intact = header && ReadPacket(reader, at, *header, is_index, file, found);
    if (header && !intact) {
      failed_budget -= header->length;
      if (failed_budget < 0) break;
    }
    at = intact ? at + header->length : reader.FindMagic(at + 1);
  }
  in.Close();
}

}  // namespace parcella::par2
