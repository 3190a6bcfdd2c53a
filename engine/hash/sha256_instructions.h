// SHA-256 on the processor's own SHA instructions (the x86 SHA extensions),
// for a platform whose library computes the digest without them: Wine's CNG
// hashes about 240 MB/s in plain C, a seventh of what these instructions do
// on the same core, and the split hashes every byte it writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/hash/sha256.h"

namespace parcella {

// One running digest, like Sha256 but never failing; only where
// HasShaInstructions() (cpu_features.h) says so.
class Sha256Fast {
 public:
  Sha256Fast();
  void Update(std::span<const std::byte> data);
  // The digest of everything given so far. The object is spent afterwards.
  Sha256Digest Finish();

 private:
  std::array<std::uint32_t, 8> state_;
  std::array<std::byte, 64> pending_{};  // the start of an unfinished block
  std::size_t pending_size_ = 0;
  std::uint64_t length_ = 0;  // bytes given so far
};

}  // namespace parcella
