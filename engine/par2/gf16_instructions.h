// The region operation of gf16.h on the processor's byte shuffles and
// affine transforms. Each function handles the whole multiples of its
// width (64 bytes for AVX2, AVX-512 and GFNI, 32 for SSSE3) at the start of
// the region and returns how many bytes it handled; the caller does the
// rest in portable code. Call them only where the processor has the
// instructions (cpu_features.h).
#pragma once

#include <cstddef>

#include "engine/par2/gf16.h"

namespace parcella::gf16 {

std::size_t MultiplyAddSsse3(std::byte* dst, const std::byte* src, std::size_t bytes,
                             const Multiplier::NibbleTables& tables) noexcept;
std::size_t MultiplyAddAvx2(std::byte* dst, const std::byte* src, std::size_t bytes,
                            const Multiplier::NibbleTables& tables) noexcept;
std::size_t MultiplyAddAvx512(std::byte* dst, const std::byte* src, std::size_t bytes,
                              const Multiplier::NibbleTables& tables) noexcept;
std::size_t MultiplyAddGfni(std::byte* dst, const std::byte* src, std::size_t bytes,
                            const Multiplier::AffineMatrices& matrices) noexcept;
// Prepare and MultiplyAddPrepared (gf16.h) for `bytes` bytes of region, a
// multiple of 64.
void PrepareAvx2(const std::byte* src, std::size_t bytes, std::byte* prepared) noexcept;
void MultiplyAddPreparedAvx2(std::byte* dst, const std::byte* prepared, std::size_t bytes,
                             const Multiplier::NibbleTables& tables) noexcept;
// MultiplyAddPreparedSum (gf16.h): `count` prepared regions of at least
// `bytes` bytes each into dst.
std::size_t MultiplyAddPreparedSumAvx2(std::byte* dst, std::size_t bytes, const std::byte* const* prepared,
                                       const Multiplier::NibbleTables* const* tables, std::size_t count) noexcept;
std::size_t MultiplyAddPreparedSumAvx512(std::byte* dst, std::size_t bytes, const std::byte* const* prepared,
                                         const Multiplier::NibbleTables* const* tables,
                                         std::size_t count) noexcept;
void PrepareAvx512(const std::byte* src, std::size_t bytes, std::byte* prepared) noexcept;
void MultiplyAddPreparedAvx512(std::byte* dst, const std::byte* prepared, std::size_t bytes,
                               const Multiplier::NibbleTables& tables) noexcept;

}  // namespace parcella::gf16
