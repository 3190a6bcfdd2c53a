// The PAR2 packet format: building the packets of a set, and finding and
// reading the intact packets of a PAR2 file. Every packet is a 64-byte
// header (magic, length, the MD5 of what follows the MD5 itself, the set
// ID, the type) and a body; numbers are little-endian. Not for callers
// outside engine/par2.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The intact packets found in a set's PAR2 files.
struct FoundPackets {
  struct Small {  // any packet but a recovery slice, read whole
    Md5Digest set_id;
    std::string type;
    std::string body;
  };
  std::vector<Small> small;
  struct Slice {  // a recovery slice, left on the disk
    Md5Digest set_id;
    std::wstring path;
    std::int64_t data_at;
    std::int64_t data_size;
    std::uint32_t exponent;
  };
  std::vector<Slice> slices;
  // The set IDs of main packets in the index file, then in the volumes:
  // the set the index describes is tried first.
  std::vector<Md5Digest> main_set_ids;
};

// Adds every intact packet of the PAR2 file `path` to `found`. A packet
// whose checksum fails, that is cut short or whose length makes no sense
// is passed over, and the search goes on at the next magic.
void ReadPackets(FileSystem& fs, const std::wstring& path, bool is_index, FoundPackets& found);

}  // namespace parcella::par2
