// The PAR2 packet format: building the packets of a set, and finding and
// reading the intact packets of a PAR2 file. Every packet is a 64-byte
// header (magic, length, the MD5 of what follows the MD5 itself, the set
// ID, the type) and a body; numbers are little-endian. Not for callers
// outside engine/par2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/hash/md5.h"
#include "engine/io/file_system.h"

namespace parcella::par2 {

inline constexpr std::string_view kMagic("PAR2\0PKT", 8);
inline constexpr std::string_view kMainType("PAR 2.0\0Main\0\0\0\0", 16);
inline constexpr std::string_view kFileDescType("PAR 2.0\0FileDesc", 16);
inline constexpr std::string_view kIfscType("PAR 2.0\0IFSC\0\0\0\0", 16);
inline constexpr std::string_view kRecoveryType("PAR 2.0\0RecvSlic", 16);
inline constexpr std::string_view kCreatorType("PAR 2.0\0Creator\0", 16);

inline constexpr std::size_t kHeaderBytes = 64;
// A recovery slice packet: the header, the exponent, the data.
inline constexpr std::size_t kRecoveryLead = kHeaderBytes + 4;

void AppendLe(std::string& out, std::uint64_t value, int bytes);
std::uint64_t LoadLe(std::string_view in, std::size_t at, int bytes);
Md5Digest LoadDigest(std::string_view in, std::size_t at);

// The main packet lists file IDs sorted as 16-byte little-endian numbers,
// which is how PAR2 tools compare them.
bool IdLess(const Md5Digest& a, const Md5Digest& b);

// A file's ID: the MD5 of its head's MD5, its length and its name.
Md5Digest FileIdOf(const Md5Digest& head_md5, std::int64_t length, std::string_view name);

// --- Building ----------------------------------------------------------------

// What the description packets say of one file.
struct DescribedFile {
  Md5Digest id{}, md5{}, head_md5{};
  std::int64_t length = 0;
  std::string_view name;                                        // the file system's bytes
  std::span<const std::pair<Md5Digest, std::uint32_t>> slices;  // MD5 and CRC-32 of each
};

// The packets that describe a set: the main packet, then each file's
// description and slice checksums, in the main packet's order; and the
// creator packet that closes each file.
struct SetDescription {
  Md5Digest set_id{};
  std::string packets;
  std::string creator;
};

// `files` in the main packet's order (IdLess).
SetDescription DescribeSet(std::int64_t slice_size, std::span<const DescribedFile> files);

// The checksum of a recovery slice packet before its data.
Md5 RecoverySliceMd5Start(const Md5Digest& set_id, std::uint32_t exponent);
// A recovery slice packet's first kRecoveryLead bytes: the header (`md5`
// the packet's checksum) and the exponent.
std::string RecoverySliceLead(const Md5Digest& set_id, std::int64_t slice_size, const Md5Digest& md5,
                              std::uint32_t exponent);

// --- Reading -----------------------------------------------------------------

// What a reader keeps of the PAR2 files of one set, whatever they hold: a
// hostile or garbled file can fill the disk with intact packets, but not
// the memory. The packets that describe a set (main packet, file
// descriptions, slice checksums) are kept once each, up to
// kMaxKeptPacketBytes of them in all; the places of at most
// kMaxFoundSlices recovery slices, each set ID and exponent once. An
// honest set, of any PAR2 tool, needs far less: at most 32768 input
// slices (under 1.2 MiB of descriptions) and 65535 recovery slices.
inline constexpr std::size_t kMaxKeptPacketBytes = 32u << 20;
inline constexpr std::size_t kMaxFoundSlices = 1u << 18;
// The largest slice a segment set can have: a slice never exceeds the
// largest file it describes, and no segment exceeds 2147483647 bytes.
inline constexpr std::int64_t kMaxSliceSize = std::int64_t{1} << 31;
// No packet of a set is longer than a recovery slice packet of the
// largest slice; a length field that claims more is not a packet's.
inline constexpr std::int64_t kMaxPacketLength = static_cast<std::int64_t>(kRecoveryLead) + kMaxSliceSize;

// The intact packets found in a set's PAR2 files.
struct FoundPackets {
  struct Small {  // a packet that describes a set, read whole
    Md5Digest set_id;
    std::string type;
    std::string body;
  };
  std::vector<Small> small;
  std::size_t small_bytes = 0;      // of their bodies together
  std::vector<Md5Digest> checksums;  // of the packets in `small`, sorted: each is kept once
  struct Slice {  // a recovery slice, left on the disk
    Md5Digest set_id;
    std::uint32_t file;  // into `files`
    std::int64_t data_at;
    std::int64_t data_size;
    std::uint32_t exponent;
  };
  std::vector<Slice> slices;
  std::vector<std::wstring> files;  // the paths the slices lie in
  // The set IDs of main packets in the index file, then in the volumes,
  // each once: the set the index describes is tried first.
  std::vector<Md5Digest> main_set_ids;
};

// Adds every intact packet of the PAR2 file `path` to `found`, as far as
// FoundPackets keeps them. A packet whose checksum fails, that is cut short
// or whose length makes no sense is passed over, and the search goes on at
// the next magic; a file whose failed packets have taken a few times its
// size to check is given up there (a file of false starts would otherwise
// be read again from each one). Calls `pump` after every kIoPiece bytes
// read and every few thousand packets; whatever it raises ends the read.
void ReadPackets(FileSystem& fs, const std::wstring& path, bool is_index, FoundPackets& found,
                 const std::function<void()>& pump);

}  // namespace parcella::par2
