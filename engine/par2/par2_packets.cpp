#include "engine/par2/par2_packets.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/par2/par2_internal.h"

namespace parcella::par2 {
namespace {

constexpr std::string_view kCreator("Created by Parcella.");
// Packets other than recovery slices are read whole; the largest a valid
// set has (the main packet or an IFSC packet for 32768 slices) is far
// below this.
constexpr std::int64_t kMaxSmallPacket = 4 << 20;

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

// The place of the next packet's magic at or after `from`; `size` when
// there is none.
std::int64_t FindMagic(File& in, std::int64_t from, std::int64_t size, std::byte* buffer) {
  while (from + static_cast<std::int64_t>(kMagic.size()) <= size) {
    const std::size_t got = ReadAt(in, from, buffer, kIoPiece);
    const std::string_view text(reinterpret_cast<const char*>(buffer), got);
    const std::size_t at = text.find(kMagic);
    if (at != std::string_view::npos) return from + static_cast<std::int64_t>(at);
    if (got < kMagic.size()) break;
    from += static_cast<std::int64_t>(got - kMagic.size() + 1);
  }
  return size;
}

// What a packet's header says, once its magic and length make sense.
struct PacketHeader {
  std::int64_t length = 0;  // of the whole packet
  Md5Digest md5{};          // of what follows the MD5 itself
  Md5Digest set_id{};
  std::string type;
  std::int64_t body_size() const { return length - static_cast<std::int64_t>(kHeaderBytes); }
};

std::optional<PacketHeader> ReadHeader(File& in, std::int64_t at, std::int64_t size) {
  std::string header(kHeaderBytes, '\0');
  ReadAt(in, at, reinterpret_cast<std::byte*>(header.data()), kHeaderBytes);
  const auto length = static_cast<std::int64_t>(LoadLe(header, 8, 8));
  if (std::string_view(header).substr(0, 8) != kMagic || length < static_cast<std::int64_t>(kHeaderBytes) ||
      length % 4 != 0 || length > size - at) {
    return std::nullopt;
  }
  return PacketHeader{length, LoadDigest(header, 16), LoadDigest(header, 32), header.substr(48, 16)};
}

// The checksum of a packet starts with its set ID and type.
Md5 ChecksumOfHeader(const PacketHeader& header) {
  return PacketMd5Start(header.set_id, header.type);
}

// A recovery slice at `at`, its data checksummed in pieces through
// `buffer` (kIoPiece bytes) and left on the disk; false when it is not
// intact.
bool ReadRecoverySlice(File& in, std::int64_t at, const PacketHeader& header, const std::wstring& path,
                       std::byte* buffer, FoundPackets& found) {
  Md5 md5 = ChecksumOfHeader(header);
  in.Seek(at + static_cast<std::int64_t>(kHeaderBytes));
  std::uint32_t exponent = 0;
  for (std::int64_t done = 0; done < header.body_size();) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kIoPiece), header.body_size() - done));
    const std::int32_t got = in.Read(std::span(buffer, want));
    if (static_cast<std::size_t>(got) != want) break;
    if (done == 0) exponent = static_cast<std::uint32_t>(LoadLe(std::string_view(reinterpret_cast<const char*>(buffer), 4), 0, 4));
    md5.Update(std::span(buffer, want));
    done += got;
  }
  if (md5.Finish() != header.md5) return false;
  found.slices.push_back({header.set_id, path, at + static_cast<std::int64_t>(kRecoveryLead),
                          header.body_size() - 4, exponent});
  return true;
}

// Any other packet, read whole; false when it is not intact.
bool ReadSmallPacket(File& in, std::int64_t at, const PacketHeader& header, bool is_index,
                     FoundPackets& found) {
  std::string body(static_cast<std::size_t>(header.body_size()), '\0');
  if (ReadAt(in, at + static_cast<std::int64_t>(kHeaderBytes), reinterpret_cast<std::byte*>(body.data()),
             body.size()) != body.size()) {
    return false;
  }
  Md5 md5 = ChecksumOfHeader(header);
  md5.Update(AsBytes(body));
  if (md5.Finish() != header.md5) return false;
  if (header.type == kMainType) {
    if (is_index) {
      found.main_set_ids.insert(found.main_set_ids.begin(), header.set_id);
    } else {
      found.main_set_ids.push_back(header.set_id);
    }
  }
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

void ReadPackets(FileSystem& fs, const std::wstring& path, bool is_index, FoundPackets& found) {
  File in = fs.Open(path, OpenMode::Read);
  const std::int64_t size = in.Facts().size;
  const auto buffer = Buffer(kIoPiece);
  std::int64_t at = FindMagic(in, 0, size, buffer.get());
  while (at + static_cast<std::int64_t>(kHeaderBytes) <= size) {
    const std::optional<PacketHeader> header = ReadHeader(in, at, size);
    bool intact = false;
    if (header && header->type == kRecoveryType && header->body_size() >= 4) {
      intact = ReadRecoverySlice(in, at, *header, path, buffer.get(), found);
    } else if (header && header->body_size() <= kMaxSmallPacket) {
      intact = ReadSmallPacket(in, at, *header, is_index, found);
    }
    at = intact ? at + header->length : FindMagic(in, at + 1, size, buffer.get());
  }
  in.Close();
}

}  // namespace parcella::par2
