// CRC-32 (crc32.h) on the processor's carry-less multiplication: 64 bytes are
// folded into the running remainder per step, about ten times the speed of
// the tables, which matters since a PAR2 set takes the CRC of every slice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace parcella {

// Continues the CRC register (only where HasCarrylessMultiply(),
// cpu_features.h, says so) `state` (the complemented CRC) over `size`
// bytes, a multiple of 16 and at least 64.
std::uint32_t Crc32Folded(const std::byte* data, std::size_t size, std::uint32_t state) noexcept;

}  // namespace parcella
