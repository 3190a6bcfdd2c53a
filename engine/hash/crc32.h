// The CRC-32 of zlib and Ethernet (reflected polynomial 0xEDB88320), which
// PAR2 files take of every slice. Portable code, on the processor's
// carry-less multiplication where it has it, for any number of threads at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace parcella {

// The CRC-32 of `data`, continuing from `crc` (the CRC of the bytes before
// it; 0 to start).
std::uint32_t Crc32(std::span<const std::byte> data, std::uint32_t crc = 0) noexcept;
// The CRC-32 continued over `count` zero bytes.
std::uint32_t Crc32Zeros(std::uint64_t count, std::uint32_t crc) noexcept;

}  // namespace parcella
