// The set that a Par2Repair works on, as its PAR2 files describe it: put
// together from the packets read (AssembleSet), completed by the
// verification (which slices are intact), used by the rebuild. Not for
// callers outside engine/par2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/hash/md5.h"
#include "engine/par2/par2_packets.h"
#include "engine/par2/par2_repair.h"

namespace parcella {

struct Par2Repair::Set {
  struct Input {
    Md5Digest id{};
    std::wstring name;
    std::int64_t length = 0;
    Md5Digest md5{};
    // MD5 and CRC-32 of each slice; empty when the IFSC packet was lost.
    std::vector<std::pair<Md5Digest, std::uint32_t>> slice_checks;
    std::int32_t first_slice = 0;  // the number of its first input slice
    std::int32_t slices = 0;
    // Found by the verification:
    std::vector<bool> intact;  // by slice
    bool present = false;
  };
  struct Recovery {
    std::wstring path;
    std::int64_t data_at = 0;  // where the slice's data lies in its file
    std::uint32_t exponent = 0;
  };
  Md5Digest id{};
  std::int64_t slice_size = 0;
  std::vector<Input> inputs;         // in the main packet's order
  std::vector<Recovery> recovery;    // by exponent, each once
  std::vector<std::size_t> by_name;  // verdict order -> inputs
};

namespace par2 {

// The set that the packets describe, or nothing when some vital part is
// missing: the main packet, a file's description, a sane shape. The set
// of the index's main packet is tried first.
std::unique_ptr<Par2Repair::Set> AssembleSet(const FoundPackets& found);

}  // namespace par2
}  // namespace parcella
